/*
 * Feeds script lines from a descriptor through a growing buffer: readLine() cuts lines from the
 * buffer and calls fill() when no complete one is left. fill() waits in poll() on the script and
 * on a wake pipe, which interrupt() writes to from another thread. open() has to succeed first, as
 * readLine() gives nothing without a descriptor.
 */
#include "ScriptReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

ScriptReader::ScriptReader()
{
    // Without a pipe, fill() polls the script alone and interrupt() does nothing.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

ScriptReader::~ScriptReader()
{
    for (int fd : {m_fd, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ScriptReader::open(const std::string& path)
{
    // Non-blocking, so opening a FIFO does not wait for its writer; poll() does the waiting.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        m_error = std::strerror(errno);
    return m_fd >= 0;
}

void ScriptReader::interrupt()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        // The byte is never read back, so the pipe stays readable and each later fill() fails too.
        [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    }
}

bool ScriptReader::fill()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[1].revents & POLLIN))
            return false;
        char chunk[4096];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
        if (got == 0) {
            m_eof = true;
            return false;
        }
        // Nothing to read after all: go back to poll().
        if (errno != EAGAIN && errno != EINTR)
            return false;
    }
}

bool ScriptReader::readLine(std::string& line)
{
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (m_eof || m_fd < 0 || !fill()) {
            // Text without a line end is returned only at the end of the script, not after an
            // interrupt or a read error.
            if (!m_eof || m_buffer.empty())
                return false;
            // The last line may lack its line end.
            line.swap(m_buffer);
            m_buffer.clear();
            return true;
        }
    }
}
