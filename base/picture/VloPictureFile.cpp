/*
 * Reads one file front to back through a single descriptor, held from open until the destructor.
 * open judges type and size before it reads the head, and readNext carries on from the offset the
 * head left, with m_total counting both. A failure leaves its text in m_error, and flags set apart
 * the size limit and a passing shortage.
 */
#include "VloPictureFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tooLarge()
{
    return QStringLiteral("a file of more than %1 MB").arg(VloPictureFile::kMaxBytes / (1024 * 1024));
}

} // namespace

VloPictureFile::VloPictureFile(const QString& path) : m_path(path) {}

VloPictureFile::~VloPictureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool VloPictureFile::open()
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_byChance = errno == EMFILE || errno == ENFILE || errno == ENOMEM;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info
    {
    };
    // Asked of the descriptor, not the path, so type, size and identity belong to the very file
    // that is read.
    if (::fstat(m_fd, &info) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_identity = VloFileIdentity(info);
    if (!S_ISREG(info.st_mode)) {
        m_error = QStringLiteral("no regular file");
        return false;
    }
    // Exactly 67108864 bytes still pass; one more is refused before anything is read.
    if (info.st_size > kMaxBytes) {
        m_error = tooLarge();
        m_refusal = true;
        return false;
    }
    m_head.resize(kHeadBytes);
    qint64 got = 0;
    // read may deliver less than asked, so it is repeated until the head is full or 0 marks the
    // end.
    for (;;) {
        const qint64 n = readSome(m_head.data() + got, kHeadBytes - got);
        if (n < 0)
            return false;
        got += n;
        if (n == 0 || got == kHeadBytes)
            break;
    }
    // A file of exactly 262144 bytes fills the head and is not called whole; the following
    // readNext finds the end.
    m_whole = got < kHeadBytes;
    m_head.truncate(int(got));
    m_total = got;
    return true;
}

qint64 VloPictureFile::readNext(char* data, qint64 max)
{
    if (m_whole)
        return 0;
    const qint64 n = readSome(data, max);
    if (n > 0) {
        // Counted after the read: the piece that crosses the limit is already in `data`, but -1
        // tells the caller not to use it.
        m_total += n;
        // The file grew after it was measured.
        if (m_total > kMaxBytes) {
            m_error = tooLarge();
            m_refusal = true;
            return -1;
        }
    }
    return n;
}

qint64 VloPictureFile::readSome(char* data, qint64 max)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(max));
        if (n >= 0)
            return n;
        // A signal that interrupts the read is no error; the read is simply tried again.
        if (errno != EINTR) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
    }
}
