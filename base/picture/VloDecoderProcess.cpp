#include "VloDecoderProcess.h"

#include "VloDecoderHeapBound.h"
#include "VloDecoderLauncher.h"
#include "VloDecoderSignals.h"
#include "VloPictureFile.h"
#include "VloPictureRequest.h"
#include "VloSandboxReport.h"

#include <QFile>

#include <algorithm>
#include <atomic>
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

namespace {

// How often a waiting caller looks whether it was cancelled.
constexpr int kLookMs = 50;
constexpr int kChunkBytes = 64 * 1024;
constexpr int kSocketBufferBytes = 1024 * 1024;
constexpr int kReadyBytes = VloSandboxReport::kBytes;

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

// The decoder's whole environment: nothing of the caller's (no LD_PRELOAD, no display, no
// home); the image readers need no platform plug-in.
QList<QByteArray> environment(const VloDecoderLimits& limits)
{
    QList<QByteArray> variables{"LANG=C.UTF-8"};
    if (VloDecoderHeapBound::kSanitized) {
        // The heap bound stands in for the address-space limit, so that the whole process stays
        // within the same size: three quarters for the picture's heap, an eighth of that for the
        // sanitizer's shadow of it, the rest for the program and the freed blocks kept back from
        // reuse (a small quarantine). No single allocation may be larger than the bound (one
        // that is gets a null pointer, as under the limit), and no leak check (which would start
        // a thread and read /proc) runs at the end.
        const QByteArray mb = QByteArray::number(limits.addressSpaceBytes * 3 / 4 / (1024 * 1024));
        variables << QByteArray(VloDecoderHeapBound::kVariable) + '=' + mb
                  << "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=" + mb +
                         ":quarantine_size_mb=32:detect_leaks=0:handle_segv=0:handle_abort=0";
    }
    return variables;
}

std::atomic<bool> sandboxLacking{false};

} // namespace

VloDecoderProcess::VloDecoderProcess(const QString& program) : m_program(program) {}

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

bool VloDecoderProcess::failByChance(const QString& why)
{
    m_byChance = true;
    return fail(why);
}

bool VloDecoderProcess::run(VloPictureFile& file, const QByteArray& format, const QSize& size,
                            const VloDecoderLimits& limits, const std::function<bool()>& cancelled)
{
    m_reply = VloPictureReply(size);
    m_failure.clear();
    m_byChance = false;
    m_cancelled = false;
    m_deadline = nowMs() + limits.wallMs;
    // A decoder may have ended while it waited for this picture (a kill from outside, the
    // kernel's OOM killer): it is replaced, and this picture is not charged with its end.
    siginfo_t info{};
    if (m_pid > 0 && ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == m_pid) {
        qWarning("picture decoder: a decoder ended between pictures (%s); a new one takes the next",
                 qPrintable(endCause(info, cpuSeconds())));
        kill();
    }
    // A decoder whose life's CPU time would not cover this picture's share retires now.
    if (m_pid > 0 && (limits.addressSpaceBytes != m_limits.addressSpaceBytes ||
                      limits.lifetimeCpuSeconds != m_limits.lifetimeCpuSeconds ||
                      cpuSeconds() + limits.cpuSeconds + 2 > limits.lifetimeCpuSeconds))
        kill();
    m_limits = limits;
    if (m_pid < 0 && !start(limits))
        return false;
    VloPictureRequest request;
    request.format = format;
    request.size = size;
    request.cpuSeconds = limits.cpuSeconds;
    if (!exchange(file, request.header(), cancelled))
        return false;
    if (!m_reply.finish())
        return fail(QStringLiteral("malformed reply: %1").arg(m_reply.fault()));
    if (!m_reply.hasPicture()) {
        // The decoder's own words: "refused: ..." or "not readable: ...". A picture that did
        // not decode may have taken the decoder over: it does not see the next one.
        m_failure = m_reply.reason();
        kill();
        return false;
    }
    return true;
}

bool VloDecoderProcess::start(const VloDecoderLimits& limits)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return failByChance(QStringLiteral("no socket: %1").arg(errnoText()));
    m_socket = ends[0];
    m_ready.clear();
    // A page's reply is half a megabyte: with room for all of it the decoder writes it in one go
    // instead of waking this thread for every 200 kB (the kernel halves what it grants).
    for (int end : ends)
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);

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
    for (int signal : {SIGPIPE, SIGXCPU, SIGSEGV, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGSYS})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = QFile::encodeName(m_program);
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(parent.constData()), nullptr};
    const QList<QByteArray> variables = environment(limits);
    std::vector<char*> envp;
    for (const QByteArray& variable : variables)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = VloDecoderLauncher::run(
        [&] { return posix_spawn(&pid, program.constData(), &actions, &attributes, argv, envp.data()); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0)
        return failByChance(QStringLiteral("the decoder %1 did not start: %2")
                                .arg(m_program, QString::fromLocal8Bit(std::strerror(spawned))));
    m_pid = pid;
    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));

    // The limits hold before the decoder gets its first byte: until then it only loads itself.
    // The CPU time's soft limit is moved on by the decoder before each picture, within the
    // hard limit for its life.
    const rlim_t as = rlim_t(limits.addressSpaceBytes);
    if ((!VloDecoderHeapBound::kSanitized && !limit(pid, RLIMIT_AS, as, as)) ||
        !limit(pid, RLIMIT_CPU, rlim_t(std::min(limits.cpuSeconds, limits.lifetimeCpuSeconds)),
               rlim_t(limits.lifetimeCpuSeconds)) ||
        !limit(pid, RLIMIT_CORE, 0, 0))
        return failByChance(QStringLiteral("the decoder's limits could not be set: %1").arg(errnoText()));
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    return true;
}

bool VloDecoderProcess::takeReady(const char*& data, qint64& count)
{
    const int step = int(std::min<qint64>(count, kReadyBytes - m_ready.size()));
    m_ready.append(data, step);
    data += step;
    count -= step;
    if (m_ready.size() < kReadyBytes)
        return false;
    quint32 report = 0;
    if (VloSandboxReport::read(m_ready, &report)) {
        const QString warning = VloSandboxReport::warning(report);
        if (!warning.isEmpty() && !sandboxLacking.exchange(true))
            qWarning("%s", qPrintable(warning));
    }
    return true;
}

bool VloDecoderProcess::exchange(VloPictureFile& file, const QByteArray& request,
                                 const std::function<bool()>& cancelled)
{
    QByteArray pending = request + VloPictureRequest::chunkHeader(quint32(file.head().size())) + file.head();
    qint64 sent = 0;
    bool begun = false;
    bool sending = true;
    bool ended = file.head().isEmpty();
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancelled && cancelled()) {
            // A decoder that has not been sent a byte is still fit for the next picture.
            if (begun)
                kill();
            m_cancelled = true;
            return false;
        }
        const qint64 left = m_deadline - nowMs();
        if (left <= 0)
            return failByChance(QStringLiteral("the decoder was killed at its wall-clock limit (%1 s)")
                                    .arg(m_limits.wallMs / 1000.0));
        if (sending && sent == pending.size()) {
            if (ended) {
                sending = false;
            } else {
                const qint64 got = file.readNext(chunk.data(), chunk.size());
                if (got < 0) {
                    // The decoder has part of a picture: it cannot be told to drop it.
                    kill();
                    m_failure =
                        (file.isRefusal() ? QStringLiteral("refused: ") : QStringLiteral("not readable: ")) +
                        file.errorString();
                    return false;
                }
                // The end of the picture is an empty chunk.
                ended = got == 0;
                pending = VloPictureRequest::chunkHeader(quint32(got)) + chunk.left(int(got));
                sent = 0;
            }
        }
        pollfd watched{m_socket, short(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&watched, 1, int(std::min<qint64>(left, kLookMs))) < 0 && errno != EINTR)
            return failByChance(QStringLiteral("poll: %1").arg(errnoText()));
        if (sending && (watched.revents & POLLOUT)) {
            const ssize_t n =
                ::send(m_socket, pending.constData() + sent, size_t(pending.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                begun = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The decoder stopped reading: it has ended, or is ending with a reply.
                sending = false;
            }
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[kChunkBytes];
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return this->ended();
            const char* data = buffer;
            qint64 count = n > 0 ? n : 0;
            if (count > 0 && m_ready.size() < kReadyBytes && !takeReady(data, count))
                continue;
            if (m_ready.size() == kReadyBytes && !VloSandboxReport::read(m_ready))
                return fail(QStringLiteral("malformed reply: no ready message"));
            if (count > 0 && !m_reply.take(data, count))
                return fail(QStringLiteral("malformed reply: %1").arg(m_reply.fault()));
            if (m_reply.complete()) {
                // A decoder replies only after the last chunk; the reply may have come while this
                // thread was between sending that chunk and looking again.
                if (!ended || sent < pending.size())
                    return fail(QStringLiteral("malformed reply: a reply before the whole picture"));
                return true;
            }
        }
    }
}

double VloDecoderProcess::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name (which may hold blanks), from the third on: user and
    // system time are the 14th and 15th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

bool VloDecoderProcess::ended()
{
    // It has closed its output, so it is ending: its pid descriptor says when. It stays a
    // zombie until its CPU time has been read.
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return failByChance(QStringLiteral("the decoder was lost: %1").arg(errnoText()));
        if (info.si_pid == m_pid)
            break;
        const qint64 left = m_deadline - nowMs();
        if (left <= 0)
            return failByChance(QStringLiteral("the decoder was killed at its wall-clock limit (%1 s)")
                                    .arg(m_limits.wallMs / 1000.0));
        pollfd watched{m_pidFd, POLLIN, 0};
        if (m_pidFd < 0 || ::poll(&watched, 1, int(std::min<qint64>(left, kLookMs))) < 0)
            ::usleep(1000);
    }
    const double cpu = cpuSeconds();
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    // It reads the picture only after it has said it is ready: until then it only loads itself,
    // and may end of a signal sent before it could tell who sent it.
    if (m_ready.size() < kReadyBytes)
        return failByChance(
            QStringLiteral("the decoder ended before it was ready (%1)").arg(endCause(info, cpu)));
    return killedFromOutside(info, cpu) ? failByChance(endCause(info, cpu)) : fail(endCause(info, cpu));
}

bool VloDecoderProcess::killedFromOutside(const siginfo_t& info, double cpu) const
{
    // Neither the picture nor its limits nor this side: someone else (a user's kill, the end of a
    // session, the kernel's OOM killer). A signal that can be the decoder's own it tells apart
    // itself, by its exit code.
    if (info.si_code == CLD_EXITED)
        return VloDecoderSignals::sentBy(info.si_status) != 0;
    if (info.si_status == SIGKILL)
        return cpu < m_limits.lifetimeCpuSeconds;
    return !VloDecoderSignals::isOwn(info.si_status);
}

QString VloDecoderProcess::endCause(const siginfo_t& info, double cpu) const
{
    if (info.si_code == CLD_EXITED && VloDecoderHeapBound::kSanitized &&
        info.si_status == VloDecoderHeapBound::kExitCode)
        return QStringLiteral("the decoder's heap passed its bound (%1 MB)")
            .arg(m_limits.addressSpaceBytes * 3 / 4 / (1024 * 1024));
    const int sent = info.si_code == CLD_EXITED ? VloDecoderSignals::sentBy(info.si_status) : 0;
    if (info.si_code == CLD_EXITED && !sent)
        return QStringLiteral("the decoder ended with exit code %1").arg(info.si_status);
    const int signal = sent ? sent : info.si_status;
    const QString name = QString::fromLocal8Bit(strsignal(signal));
    if (killedFromOutside(info, cpu))
        return QStringLiteral("the decoder was killed by signal %1 (%2) from outside").arg(signal).arg(name);
    if (signal == SIGXCPU || signal == SIGKILL)
        return QStringLiteral("the decoder reached its CPU-time limit (%1 s): signal %2 (%3)")
            .arg(signal == SIGXCPU ? m_limits.cpuSeconds : m_limits.lifetimeCpuSeconds)
            .arg(signal)
            .arg(name);
    if (signal == SIGSYS)
        return QStringLiteral("the decoder's sandbox ended it for a forbidden system call: signal %1 (%2)")
            .arg(signal)
            .arg(name);
    return QStringLiteral("the decoder ended by signal %1 (%2)").arg(signal).arg(name);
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
