#include "RollingLogFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds an exclusive advisory lock on a descriptor for one scope. A failing lock (a file system
// without locks) leaves the write unserialised rather than losing it.
class FileLock
{
public:
    explicit FileLock(int fd) : m_fd(fd)
    {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

} // namespace

RollingLogFile::~RollingLogFile()
{
    closeDescriptor();
}

bool RollingLogFile::open(const QString& path, qint64 maxSize)
{
    close();
    m_path = QFile::encodeName(path);
    m_backupPath = m_path + ".1";
    m_maxSize = maxSize;
    if (!openDescriptor()) {
        close();
        return false;
    }
    return true;
}

void RollingLogFile::close()
{
    closeDescriptor();
    m_path.clear();
    m_backupPath.clear();
}

bool RollingLogFile::openDescriptor()
{
    // Without O_NONBLOCK a FIFO with no reader would block the first log line for good; a FIFO
    // or a device is no log file anyway (it has no size to limit), so only a regular file is kept.
    m_fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (m_fd < 0)
        return false;
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        closeDescriptor();
        return false;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

void RollingLogFile::closeDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RollingLogFile::write(const QByteArray& line)
{
    if (!isOpen())
        return false;
    // At most: follow another writer's move, move the full file aside, append.
    for (int step = 0; step < 4; ++step) {
        if (m_fd < 0 && !openDescriptor())
            return false;
        switch (appendOrMove(line)) {
        case Outcome::Written:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Reopen:
            closeDescriptor();
            break;
        }
    }
    return false;
}

RollingLogFile::Outcome RollingLogFile::appendOrMove(const QByteArray& line)
{
    FileLock lock(m_fd);
    struct stat ours;
    struct stat atPath;
    if (::fstat(m_fd, &ours) != 0)
        return Outcome::Failed;
    // Moved aside or removed by another writer: appending here would grow a file that nobody
    // limits any more.
    if (::stat(m_path.constData(), &atPath) != 0 || atPath.st_dev != ours.st_dev ||
        atPath.st_ino != ours.st_ino)
        return Outcome::Reopen;
    if (ours.st_size > 0 && ours.st_size + line.size() > m_maxSize) {
        // When the move fails the line is not written, so the file stays under its limit.
        if (::rename(m_path.constData(), m_backupPath.constData()) != 0)
            return Outcome::Failed;
        return Outcome::Reopen;
    }
    const ssize_t written = ::write(m_fd, line.constData(), size_t(line.size()));
    if (written == line.size())
        return Outcome::Written;
    // A full disk takes part of a line: cut it off again, so that the next line does not go on
    // behind half a line. Every writer appends under the lock, so the line began at the size seen.
    if (written > 0) {
        while (::ftruncate(m_fd, ours.st_size) != 0 && errno == EINTR) {
        }
    }
    return Outcome::Failed;
}
