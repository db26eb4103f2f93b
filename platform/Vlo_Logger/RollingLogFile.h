#pragma once

#include <QByteArray>
#include <QString>

// A log file kept under a size limit. A line that would take the file past the limit first moves
// the file to "<path>.1", replacing the older one, and starts a new file; lines are never split,
// and a line longer than the limit gets a file of its own.
//
// Other writers (another logger of this process, another program) may append to the same path.
// Each write therefore holds an exclusive lock on the file while it checks, moves and appends,
// and follows the path to the new file when another writer has moved the old one aside.
class RollingLogFile
{
public:
    RollingLogFile() = default;
    ~RollingLogFile();
    RollingLogFile(const RollingLogFile&) = delete;
    RollingLogFile& operator=(const RollingLogFile&) = delete;

    // Opens path for appending; false, and closed, when it cannot be opened or is no regular
    // file (a FIFO, a device, a folder). Never blocks.
    bool open(const QString& path, qint64 maxSize);
    void close();
    bool isOpen() const { return !m_path.isEmpty(); }

    // Appends the whole line; false when it did not reach the file, which then holds no part of it.
    bool write(const QByteArray& line);

private:
    enum class Outcome
    {
        Written,
        Failed,
        Reopen
    };

    // One attempt under the file's lock; the lock is released before any reopening, so it never
    // outlives the descriptor it was taken on.
    Outcome appendOrMove(const QByteArray& line);
    bool openDescriptor();
    void closeDescriptor();

    QByteArray m_path;
    QByteArray m_backupPath;
    qint64 m_maxSize = 0;
    int m_fd = -1;
};
