#include "VloDecoderProcess.h"

#include "VloPictureFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How often a waiting caller looks whether it was cancelled.
constexpr int kLookMs = 50;
constexpr int kChunkBytes = 64 * 1024;

// A sanitizer's shadow memory takes terabytes of address space: its builds run the decoder
// without an address-space limit (CPU and wall-clock limits still hold).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceLimit = false;
#else
constexpr bool kAddressSpaceLimit = true;
#endif
#else
constexpr bool kAddressSpaceLimit = true;
#endif

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool limit(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    return ::prlimit(pid, resource, &value, nullptr) == 0;
}

} // namespace

VloDecoderProcess::VloDecoderProcess(const QString& program, const VloDecoderLimits& limits)
    : m_program(program), m_limits(limits)
{
}

VloDecoderProcess::~VloDecoderProcess()
{
    kill();
}

bool VloDecoderProcess::fail(const QString& why)
{
    kill();
    m_failure = QStringLiteral("not decoded: ") + why;
    return false;
}

bool VloDecoderProcess::run(VloPictureFile& file, const QByteArray& format, const QSize& size,
                            const std::function<bool()>& cancelled)
{
    m_reply = VloPictureReply(size);
    m_deadline = nowMs() + m_limits.wallMs;
    if (!start(format, size) || !exchange(file, cancelled))
        return false;
    const int status = reap();
    if (status < 0)
        return fail(QStringLiteral("the decoder was killed at its wall-clock limit (%1 s)")
                        .arg(m_limits.wallMs / 1000.0));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU || signal == SIGKILL)
            return fail(QStringLiteral("the decoder was killed by signal %1 (%2; CPU-time limit %3 s)")
                            .arg(signal)
                            .arg(QString::fromLocal8Bit(strsignal(signal)))
                            .arg(m_limits.cpuSeconds));
        return fail(QStringLiteral("the decoder ended by signal %1 (%2)")
                        .arg(signal)
                        .arg(QString::fromLocal8Bit(strsignal(signal))));
    }
    if (WEXITSTATUS(status) != 0)
        return fail(QStringLiteral("the decoder ended with exit code %1").arg(WEXITSTATUS(status)));
    if (!m_reply.finish())
        return fail(QStringLiteral("malformed reply: %1").arg(m_reply.fault()));
    if (!m_reply.hasPicture()) {
        // The decoder's own words: "refused: ..." or "not readable: ...".
        m_failure = m_reply.reason();
        return false;
    }
    return true;
}

bool VloDecoderProcess::start(const QByteArray& format, const QSize& size)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return fail(QStringLiteral("no socket: %1").arg(errnoText()));
    m_socket = ends[0];

    // The decoder's standard input and output are its end of the socket; standard error goes
    // nowhere (libpng and libjpeg warn there about every damaged file); nothing else is open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Signals at their defaults (a CPU-time limit must end it) and none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXCPU, SIGSEGV, SIGABRT, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = QFile::encodeName(m_program);
    const QByteArray width = QByteArray::number(size.width());
    const QByteArray height = QByteArray::number(size.height());
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(format.constData()),
                    const_cast<char*>(width.constData()),   const_cast<char*>(height.constData()),
                    const_cast<char*>(parent.constData()),  nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0)
        return fail(QStringLiteral("the decoder %1 did not start: %2")
                        .arg(m_program, QString::fromLocal8Bit(std::strerror(spawned))));
    m_pid = pid;
    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));

    // The limits hold before the decoder gets its first byte: until then it only loads itself.
    const rlim_t cpu = rlim_t(m_limits.cpuSeconds);
    if ((kAddressSpaceLimit &&
         !limit(pid, RLIMIT_AS, rlim_t(m_limits.addressSpaceBytes), rlim_t(m_limits.addressSpaceBytes))) ||
        !limit(pid, RLIMIT_CPU, cpu, cpu + 1) || !limit(pid, RLIMIT_CORE, 0, 0))
        return fail(QStringLiteral("the decoder's limits could not be set: %1").arg(errnoText()));
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    return true;
}

bool VloDecoderProcess::exchange(VloPictureFile& file, const std::function<bool()>& cancelled)
{
    QByteArray pending = file.head();
    qint64 sent = 0;
    bool sending = true;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancelled && cancelled()) {
            kill();
            m_cancelled = true;
            return false;
        }
        const qint64 left = m_deadline - nowMs();
        if (left <= 0)
            return fail(QStringLiteral("the decoder was killed at its wall-clock limit (%1 s)")
                            .arg(m_limits.wallMs / 1000.0));
        if (sending && sent == pending.size()) {
            const qint64 got = file.readNext(chunk.data(), chunk.size());
            if (got < 0) {
                kill();
                m_failure =
                    (file.isRefusal() ? QStringLiteral("refused: ") : QStringLiteral("not readable: ")) +
                    file.errorString();
                return false;
            }
            if (got == 0) {
                // The end of the picture: the decoder reads to the end of its input.
                ::shutdown(m_socket, SHUT_WR);
                sending = false;
            } else {
                pending = QByteArray::fromRawData(chunk.constData(), int(got));
                sent = 0;
            }
        }
        pollfd watched{m_socket, short(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&watched, 1, int(std::min<qint64>(left, kLookMs))) < 0 && errno != EINTR)
            return fail(QStringLiteral("poll: %1").arg(errnoText()));
        if (sending && (watched.revents & POLLOUT)) {
            const ssize_t n =
                ::send(m_socket, pending.constData() + sent, size_t(pending.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The decoder stopped reading (it gave up early): its reply says why.
                sending = false;
            }
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[kChunkBytes];
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n > 0 && !m_reply.take(buffer, n))
                return fail(QStringLiteral("malformed reply: %1").arg(m_reply.fault()));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return true;
        }
    }
}

int VloDecoderProcess::reap()
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            return status;
        }
        const qint64 left = m_deadline - nowMs();
        if (left <= 0 || done < 0) {
            kill();
            return -1;
        }
        // It has closed its output, so it is ending: its pid descriptor says when.
        if (m_pidFd >= 0) {
            pollfd watched{m_pidFd, POLLIN, 0};
            ::poll(&watched, 1, int(std::min<qint64>(left, kLookMs)));
        } else {
            ::usleep(1000);
        }
    }
}

void VloDecoderProcess::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}
