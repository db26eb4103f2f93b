/*
 * Sends replies as UTF-8 bytes, looping until the last byte is written or the descriptor fails,
 * with one process-wide lock held for the whole reply.
 */
#include "VloReplyWriter.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex s_writeMutex;
} // namespace

bool VloReplyWriter::writeReply(const QString& text)
{
    return writeAll(STDOUT_FILENO, text.toUtf8());
}

bool VloReplyWriter::writeAll(int fd, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(s_writeMutex);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            // EPIPE: the parent closed its end; the program goes on without it.
            if (errno != EPIPE)
                qWarning("reply not written: %s", std::strerror(errno));
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
