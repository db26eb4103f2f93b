#pragma once

#include <QFile>

#include <atomic>

// A file that stops giving bytes once a counter has moved on: a reader thread hands it to a
// decoder, and when a newer load (or a blanking) supersedes the picture, the decoder's next read
// fails and the decode ends early instead of holding the reader.
class VloCancellableFile : public QFile
{
    Q_OBJECT

public:
    // Bytes are given while `counter` still holds `expected`.
    VloCancellableFile(const QString& fileName, const std::atomic<int>& counter, int expected);

    bool cancelled() const { return m_counter.load() != m_expected; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    const std::atomic<int>& m_counter;
    const int m_expected;
};
