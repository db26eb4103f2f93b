// decoder_sandbox_probe <parent pid> <attempt> [<target>]
//
// A picture decoder's stand-in for tests of its sandbox from inside: started by a decoder pool
// in a decoder's place, it confines itself as the decoder does (VloDecoderSandbox, the same
// threads), takes the picture it is sent, and instead of decoding it makes the one attempt
// named, replying "done" when the call did what it asked or "refused: <why>". Where the sandbox
// forbids the call, the process ends before it can reply. Attempts: open, stat,
// stat-from-descriptor and statx <path>; fstat, glibc-fstat, fstatat-empty-path (its own
// socket) and fstatat-working-folder; connect <port>; fork;
// execve <path>; prlimit <pid>; int80 and x32 (a call through a 32-bit entry).
#include "VloDecoderSandbox.h"
#include "VloPictureReply.h"
#include "VloPictureRequest.h"
#include "VloSandboxReport.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <arpa/inet.h>
#include <asm/unistd.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool readAll(char* data, qint64 count)
{
    while (count > 0) {
        const ssize_t n = ::read(STDIN_FILENO, data, size_t(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= n;
    }
    return true;
}

bool writeAll(const QByteArray& bytes)
{
    return ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

// The whole request, its picture dropped: the caller takes a reply only after its last chunk.
bool takeRequest()
{
    char header[VloPictureRequest::kHeaderBytes];
    VloPictureRequest request;
    if (!readAll(header, sizeof header) || !request.readHeader(header))
        return false;
    QByteArray chunk;
    for (;;) {
        char length[VloPictureRequest::kChunkHeaderBytes];
        if (!readAll(length, sizeof length))
            return false;
        const quint32 count = VloPictureRequest::chunkBytes(length);
        if (count == 0)
            return true;
        chunk.resize(int(count));
        if (!readAll(chunk.data(), count))
            return false;
    }
}

// getpid through the i386 entry: its number there is 20.
long int80()
{
    long result = 20;
    asm volatile("int $0x80" : "+a"(result) : : "memory");
    return result;
}

// True when the call did what it asked; errno says why not otherwise.
bool attempt(const QByteArray& what, const QByteArray& target)
{
    struct stat status;
    if (what == "open")
        return ::open(target.constData(), O_RDONLY) >= 0;
    if (what == "stat")
        return ::stat(target.constData(), &status) == 0;
    if (what == "stat-from-descriptor")
        return ::syscall(SYS_newfstatat, STDIN_FILENO, target.constData(), &status, AT_EMPTY_PATH) == 0;
    if (what == "statx") {
        struct statx extended;
        return ::syscall(SYS_statx, AT_FDCWD, target.constData(), 0, STATX_BASIC_STATS, &extended) == 0;
    }
    if (what == "fstat")
        return ::syscall(SYS_fstat, STDIN_FILENO, &status) == 0;
    // As libraries ask: glibc makes both newfstatat with an empty path. Answered only when the
    // answer is the socket's.
    if (what == "glibc-fstat")
        return ::fstat(STDIN_FILENO, &status) == 0 && S_ISSOCK(status.st_mode);
    if (what == "fstatat-empty-path")
        return ::fstatat(STDIN_FILENO, "", &status, AT_EMPTY_PATH) == 0 && S_ISSOCK(status.st_mode);
    if (what == "fstatat-working-folder")
        return ::fstatat(AT_FDCWD, "", &status, AT_EMPTY_PATH) == 0;
    if (what == "connect") {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(target.toUInt()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (what == "fork") {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        return child > 0;
    }
    if (what == "execve") {
        char* const argv[] = {const_cast<char*>(target.constData()), nullptr};
        char* const envp[] = {nullptr};
        return ::execve(target.constData(), argv, envp) == 0;
    }
    if (what == "prlimit") {
        // Another process's limits, set to what they are.
        rlimit core{};
        const pid_t other = pid_t(target.toLong());
        return ::prlimit(other, RLIMIT_CORE, nullptr, &core) == 0 &&
               ::prlimit(other, RLIMIT_CORE, &core, nullptr) == 0;
    }
    if (what == "int80")
        return int80() == ::getpid();
    if (what == "x32")
        return ::syscall(__X32_SYSCALL_BIT | __NR_getpid) == ::getpid();
    errno = EINVAL;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QByteArray what(argv[2]);
    const QByteArray target(argc > 3 ? argv[3] : "");
    const quint32 held = VloDecoderSandbox::dropCapabilities() | VloDecoderSandbox::restrictFiles();
    // The decoder's threads: one of Qt's global pool works under the filter, and the first waits
    // for its work to be done, as the decoder's does (were the kernel to end the worker alone,
    // it would wait until the caller's wall clock).
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->start([&] {
        if (!writeAll(VloSandboxReport::message(held | VloDecoderSandbox::restrictCalls())) || !takeRequest())
            return;
        const bool done = attempt(what, target);
        const int error = errno;
        writeAll(VloPictureReply::failure(done ? QStringLiteral("done")
                                               : QStringLiteral("refused: ") +
                                                     QString::fromUtf8(std::strerror(error))));
    });
    pool->waitForDone();
    ::_exit(0);
}
