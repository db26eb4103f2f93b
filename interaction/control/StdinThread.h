#pragma once

#include <QThread>

// Reads the commands the classroom program writes to standard input. Each read of up to 4096
// bytes is one command text, decoded from UTF-8; a read that fills the buffer is joined with
// whatever is already waiting, so a long command is not cut in two. End of input or a read error
// ends the thread for good. The thread waits in poll() beside a wake-up pipe, so it can be
// stopped at any time without being killed.
class StdinThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kReadSize = 4096;

    explicit StdinThread(QObject* parent = nullptr, int fd = 0);
    // Stops the thread and waits for it.
    ~StdinThread() override;

    // Wakes the thread and waits until it has ended.
    void stop();

signals:
    void receivedCommand(const QString& text);

protected:
    void run() override;

private:
    // Appends one read to `bytes`; returns its size, 0 at end of input, below 0 on an error.
    int readOnce(QByteArray& bytes);
    bool woken() const;

    int m_fd;
    int m_wake[2] = {-1, -1};
};
