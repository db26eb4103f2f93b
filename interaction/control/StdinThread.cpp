#include "StdinThread.h"

#include <QTextDecoder>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// How long a read that filled the buffer waits for the rest of the writer's text.
constexpr int kJoinWaitMs = 20;
} // namespace

StdinThread::StdinThread(QObject* parent, int fd) : QThread(parent), m_fd(fd)
{
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

StdinThread::~StdinThread()
{
    stop();
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StdinThread::stop()
{
    if (m_wake[1] >= 0 && isRunning()) {
        const char byte = 1;
        while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    wait();
}

bool StdinThread::woken() const
{
    pollfd wake{m_wake[0], POLLIN, 0};
    return m_wake[0] < 0 || ::poll(&wake, 1, 0) > 0;
}

int StdinThread::readOnce(QByteArray& bytes)
{
    char buffer[kReadSize];
    ssize_t got;
    do {
        got = ::read(m_fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        bytes.append(buffer, int(got));
    return int(got);
}

void StdinThread::run()
{
    if (m_wake[0] < 0)
        return;
    // UTF-8 state survives between reads, so a character cut by a full buffer is not lost.
    QTextDecoder decoder(QTextCodec::codecForName("UTF-8"));
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents || (fds[0].revents & POLLNVAL))
            return;
        if (!fds[0].revents)
            continue;

        QByteArray bytes;
        int got = readOnce(bytes);
        // A full buffer means the writer's text may go on: take what follows it at once.
        while (got == kReadSize) {
            pollfd more{m_fd, POLLIN, 0};
            if (::poll(&more, 1, kJoinWaitMs) <= 0 || woken())
                break;
            got = readOnce(bytes);
        }
        const bool open = got > 0;
        if (!bytes.isEmpty()) {
            const QString text = decoder.toUnicode(bytes);
            if (!text.isEmpty())
                emit receivedCommand(text);
        }
        if (!open)
            return;
    }
}
