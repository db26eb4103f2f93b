// Pens that write at a steady rate and hostile connections at full speed, all through the TCP
// pen server into a host that counts what arrives on its thread. The hostile connections send
// random bytes ("random"); or MAC frames and never read the server's reply ("mac"); or connect,
// send 2,000 MAC frames, close 20 ms later and start again ("churn", the pens connecting once the
// churn runs); or connect, send their MAC and about 100 KB of frames of 31 points and close at
// once, over and over ("drain", the pens connecting 0.5 s into the churn; afterwards 60 fresh
// pens connect and the time until all are answered is shown); or hold connections without a MAC,
// each closing after 1.5 to 1.9 s and connecting again at once, as it does when the server closes
// it ("hold", one byte each, from one address, or from as many of 127.1.0.0/16 as the last argument says,
// each coming again only after all the others; the pens join 3 s into it, trying again half a second after
// they are closed unanswered, and the time until each is answered is shown, with the server's thread's CPU
// time and the size of the server's log). Prints the host's memory (resident set) and its standard error
// second by second, the growth of both per hostile connection, the pens served, the pen points per second
// that arrive, how long the host works on after the senders stop, the host's peak memory (VmHWM) and the most
// sockets and descriptors of the server open at once (sampled from /proc every few ms) beside the task
// manager's bound.
//   bench_netpen_hostile [hostile=1] [seconds=20] [pens=50] [points per second per pen=200]
//                        [random|mac|churn|drain|hold] [points per second the host takes=0: all]
//                        [addresses of the holding peers=1]
// The pool serves 60 connections: for 50 MAC peers, 10 pens at most.
// The drain churn as its figures are asked for: 4 30 10 600 drain, and 4 30 10 600 drain 50000;
// memory over a long churn: 4 90 10 600 drain (MALLOC_ARENA_MAX=64 in the environment shows the
// process with an arena for each thread, as glibc has it by default). The holding peers as asked
// for: 60 45 10 100 hold 0 1, and 60 45 10 100 hold 0 1024.
#include "NetPenWaitingRoom.h"
#include "RTaskManager.h"
#include "ServerSocketSampler.h"
#include "VellopenNetDevice.h"
#include "VloProcStat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double residentMegabytes()
{
    return double(VloProcStat::statusKb(QStringLiteral("/proc/self/status"), "VmRSS")) / 1024.0;
}

// The process's peak resident set so far.
double peakMegabytes()
{
    return double(VloProcStat::statusKb(QStringLiteral("/proc/self/status"), "VmHWM")) / 1024.0;
}

// Everything written to standard error from now on is counted, and goes nowhere else.
class StandardErrorCounter
{
public:
    StandardErrorCounter()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        m_reader = std::thread([this, fd = ends[0]] {
            char chunk[65536];
            for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) != 0;) {
                if (n > 0)
                    m_bytes += n;
                else if (errno != EINTR)
                    break;
            }
            ::close(fd);
        });
    }
    ~StandardErrorCounter() { finish(); }

    long long bytes() const { return m_bytes.load(); }
    // Gives standard error back once all written so far is counted.
    void finish()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        m_reader.join();
    }

private:
    int m_saved = -1;
    std::atomic<long long> m_bytes{0};
    std::thread m_reader;
};

// A peer that never reads offers a small window; with a small segment too, the server's kernel
// keeps little of what it cannot send, and the replies stay in the server.
int connectTo(quint16 port, bool smallWindow = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int buffer = 4096;
    const int segment = 536;
    if (fd >= 0 && smallWindow) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof(segment));
    }
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

QByteArray frame(quint16 index, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xAA));
    out.append(char(index & 0xFF));
    out.append(char(index >> 8));
    out.append(char(payload.size()));
    return out + payload;
}

// Sends all of bytes unless stop is set first; true when all went.
bool sendAll(int fd, const char* bytes, size_t size, const std::atomic<bool>& stop)
{
    size_t at = 0;
    while (at < size && !stop) {
        pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const ssize_t n = ::send(fd, bytes + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        at += n > 0 ? size_t(n) : 0;
    }
    return at == size;
}

void sendRandom(quint16 port, quint32 seed, const std::atomic<bool>& stop, std::atomic<long long>& sent)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return;
    QRandomGenerator random(seed);
    QByteArray block(64 * 1024, '\0');
    while (!stop) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (!sendAll(fd, block.constData(), size_t(block.size()), stop))
            break;
        sent += block.size();
    }
    ::close(fd);
}

// MAC frames, two MACs in turn (a repeat goes unanswered), as fast as the connection takes
// them; the replies are never read.
void sendMacs(quint16 port, int peer, const std::atomic<bool>& stop, std::atomic<long long>& sent)
{
    const int fd = connectTo(port, true);
    if (fd < 0)
        return;
    QByteArray block;
    for (int f = 0; f < 4096; ++f)
        block += frame(0, QByteArray("\x4B\x0D\x0D\x0D\x0D", 5) + char(peer) + char(f % 2));
    while (!stop) {
        if (!sendAll(fd, block.constData(), size_t(block.size()), stop))
            break;
        sent += block.size();
    }
    ::close(fd);
}

// Connects, sends 2,000 MAC frames, closes 20 ms later with the replies unread, and again.
void churn(quint16 port, int peer, const std::atomic<bool>& stop, std::atomic<long long>& sent)
{
    QByteArray burst;
    for (int f = 0; f < 2000; ++f)
        burst += frame(0, QByteArray("\x4B\x0C\x0C\x0C\x0C", 5) + char(peer) + char(f % 2));
    while (!stop) {
        const int fd = connectTo(port);
        if (fd < 0)
            continue;
        if (sendAll(fd, burst.constData(), size_t(burst.size()), stop))
            sent += burst.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    }
}

// Connects, sends its MAC and 400 frames of 31 points (about 100 KB) and closes at once, and
// again.
void drainChurn(quint16 port, int peer, const std::atomic<bool>& stop, std::atomic<long long>& sent)
{
    QByteArray records;
    for (int r = 0; r < 31; ++r)
        records += QByteArray("\x02\x01", 2) + char(r) + char(0) + char(peer) + QByteArray(3, '\0');
    QByteArray burst = frame(0, QByteArray("\x4B\x0D\x0D\x0D\x0D\x0D", 6) + char(peer));
    for (int f = 1; f <= 400; ++f)
        burst += frame(quint16(f), records);
    while (!stop) {
        const int fd = connectTo(port);
        if (fd < 0)
            continue;
        if (sendAll(fd, burst.constData(), size_t(burst.size()), stop))
            sent += burst.size();
        ::close(fd);
    }
}

// Runs this thread's event loop for `ms`, asleep while nothing comes: the thread's CPU time is then
// the server's work alone.
void runEventsFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// This thread's CPU time (user and system) so far, in seconds: on the main thread, the server's.
double threadCpuSeconds()
{
    return VloProcStat::cpuSeconds(QStringLiteral("/proc/thread-self/stat"));
}

// The nth of `addresses` source addresses of the holding peers: 127.0.0.1 alone, or of
// 127.1.0.0/16.
in_addr_t holdingAddress(int n, int addresses)
{
    if (addresses <= 1)
        return htonl(INADDR_LOOPBACK);
    const int k = n % addresses;
    return htonl((127u << 24) | (1u << 16) | (quint32(k / 250) << 8) | quint32(1 + k % 250));
}

// Up to a second for a connection under way to be made; false when it fails.
bool waitWritable(int fd)
{
    pollfd ready = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof(error);
    return ::poll(&ready, 1, 1000) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
           error == 0;
}

// `peers` connections that send one byte: each closes 1.5 to 1.9 s after it connected, and connects
// again at once then. One the server closes connects again at once from one address, at its next
// turn from many.
void holdPeers(quint16 port, int peers, int addresses, const std::atomic<bool>& stop,
               std::atomic<long long>& connections)
{
    struct Peer
    {
        int fd = -1;
        std::chrono::steady_clock::time_point reopenAt;
    };
    std::vector<Peer> held(static_cast<size_t>(peers));
    QRandomGenerator random(11);
    int attempts = 0;
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        for (Peer& peer : held) {
            if (peer.fd >= 0 && now >= peer.reopenAt) {
                ::close(peer.fd);
                peer.fd = -1;
            }
            // From many addresses, a peer keeps its rhythm; from one, it comes again at once.
            if (peer.fd >= 0 || (addresses > 1 && now < peer.reopenAt))
                continue;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in from = {};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = holdingAddress(attempts++, addresses);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0)
                continue;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
                (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 && errno != EINPROGRESS)) {
                ::close(fd);
                continue;
            }
            // A byte that forms no frame: a group of lines in the server's log, each time.
            const char garbage = 0;
            if (!waitWritable(fd) || ::send(fd, &garbage, 1, MSG_NOSIGNAL) != 1) {
                ::close(fd);
                continue;
            }
            peer.fd = fd;
            peer.reopenAt = now + std::chrono::milliseconds(1500 + random.bounded(401));
            ++connections;
        }
        std::vector<pollfd> open;
        for (const Peer& peer : held)
            open.push_back({peer.fd, POLLRDHUP, 0});
        if (::poll(open.data(), nfds_t(open.size()), 20) <= 0)
            continue;
        for (size_t n = 0; n < open.size(); ++n) {
            if (open[n].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                ::close(held[n].fd);
                held[n].fd = -1;
            }
        }
    }
    for (const Peer& peer : held) {
        if (peer.fd >= 0)
            ::close(peer.fd);
    }
}

// Takes the server's 6-byte answer to a MAC frame: closing with unread bytes would reset the
// connection, and the server's kernel would drop the pen's last points with it. False when the
// answer does not come (the server refused the pen).
bool takeMacReply(int fd, int waitMs = 5000)
{
    char reply[6];
    for (size_t got = 0; got < sizeof(reply);) {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0)
            return false;
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        got += n > 0 ? size_t(n) : 0;
    }
    return true;
}

// Each pen sends its MAC; those answered send one point every 1000 / rate ms.
void writePens(quint16 port, int pens, int rate, const std::atomic<bool>& stop, std::atomic<long long>& sent,
               std::atomic<int>& served)
{
    std::vector<int> fds;
    for (int n = 0; n < pens; ++n) {
        const int fd = connectTo(port);
        if (fd < 0)
            continue;
        const QByteArray mac = frame(0, QByteArray("\x4B\x0E\x0E\x0E\x0E\x0E", 6) + char(n));
        sendAll(fd, mac.constData(), size_t(mac.size()), stop);
        fds.push_back(fd);
    }
    std::vector<int> answered;
    for (int fd : fds) {
        if (takeMacReply(fd))
            answered.push_back(fd);
        else
            ::close(fd);
    }
    fds = answered;
    served = int(fds.size());
    const auto tick = std::chrono::microseconds(1000000 / rate);
    auto next = std::chrono::steady_clock::now();
    for (quint16 index = 1; !stop; index = quint16(index % 60000 + 1)) {
        QByteArray point(8, '\0');
        point[0] = 2;
        point[1] = 1;
        point[2] = char(index & 0xFF);
        point[3] = char(index >> 8);
        const QByteArray bytes = frame(index, point);
        for (int fd : fds) {
            if (sendAll(fd, bytes.constData(), size_t(bytes.size()), stop))
                ++sent;
        }
        next += tick;
        std::this_thread::sleep_until(next);
    }
    for (int fd : fds)
        ::close(fd);
}

// `pens` pens connect at once and send their MACs; one closed unanswered tries again half a second
// later, for up to 60 s. Those answered then send one point every 1000 / rate ms until stopped.
// The time from their start until the last was answered goes to lastMs.
void joinPens(quint16 port, int pens, int rate, const std::atomic<bool>& stop, std::atomic<long long>& sent,
              std::atomic<int>& served, std::atomic<qint64>& lastMs)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<int> fds(size_t(pens), -1);
    std::vector<bool> done(size_t(pens), false);
    std::vector<qint64> retryAt(size_t(pens), 0);
    for (int left = pens; left > 0 && clock.elapsed() < 60000 && !stop;) {
        for (int n = 0; n < pens; ++n) {
            if (done[size_t(n)] || fds[size_t(n)] >= 0 || clock.elapsed() < retryAt[size_t(n)])
                continue;
            const int fd = connectTo(port);
            const QByteArray mac = frame(0, QByteArray("\x4B\x0E\x0E\x0E\x0E\x0E", 6) + char(n));
            if (fd >= 0 && !sendAll(fd, mac.constData(), size_t(mac.size()), stop)) {
                ::close(fd);
                continue;
            }
            fds[size_t(n)] = fd;
        }
        for (int n = 0; n < pens; ++n) {
            const int fd = fds[size_t(n)];
            if (done[size_t(n)] || fd < 0)
                continue;
            pollfd ready = {fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0)
                continue;
            if (takeMacReply(fd)) {
                done[size_t(n)] = true;
                --left;
                ++served;
                lastMs = clock.elapsed();
            } else {
                ::close(fd);
                fds[size_t(n)] = -1;
                retryAt[size_t(n)] = clock.elapsed() + 500;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<int> answered;
    for (int n = 0; n < pens; ++n) {
        if (done[size_t(n)])
            answered.push_back(fds[size_t(n)]);
        else if (fds[size_t(n)] >= 0)
            ::close(fds[size_t(n)]);
    }
    const auto tick = std::chrono::microseconds(1000000 / rate);
    auto next = std::chrono::steady_clock::now();
    for (quint16 index = 1; !stop; index = quint16(index % 60000 + 1)) {
        QByteArray point(8, '\0');
        point[0] = 2;
        point[1] = 1;
        point[2] = char(index & 0xFF);
        point[3] = char(index >> 8);
        const QByteArray bytes = frame(index, point);
        for (int fd : answered) {
            if (sendAll(fd, bytes.constData(), size_t(bytes.size()), stop))
                ++sent;
        }
        next += tick;
        std::this_thread::sleep_until(next);
    }
    for (int fd : answered)
        ::close(fd);
}

// 60 pens connect at once and send their MACs, and each connects again when its connection is
// closed unanswered, as pens do, for up to 60 s; how many were answered, and when the last was.
void freshPens(quint16 port, std::atomic<int>& answered, std::atomic<qint64>& lastMs)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> never{false};
    std::vector<int> fds(60, -1);
    std::vector<bool> done(60, false);
    for (int left = 60; left > 0 && clock.elapsed() < 60000;) {
        for (int n = 0; n < 60; ++n) {
            if (done[size_t(n)] || fds[size_t(n)] >= 0)
                continue;
            const int fd = connectTo(port);
            const QByteArray mac = frame(0, QByteArray("\x4B\x0E\x0E\x0E\x0E\x0F", 6) + char(n));
            if (fd >= 0 && !sendAll(fd, mac.constData(), size_t(mac.size()), never)) {
                ::close(fd);
                continue;
            }
            fds[size_t(n)] = fd;
        }
        for (int n = 0; n < 60; ++n) {
            const int fd = fds[size_t(n)];
            if (done[size_t(n)] || fd < 0)
                continue;
            pollfd ready = {fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0)
                continue;
            if (takeMacReply(fd)) {
                done[size_t(n)] = true;
                --left;
                ++answered;
                lastMs = clock.elapsed();
            } else {
                ::close(fd);
                fds[size_t(n)] = -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int hostile = argc > 1 ? std::atoi(argv[1]) : 1;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int pens = argc > 3 ? std::atoi(argv[3]) : 50;
    const int rate = argc > 4 ? std::atoi(argv[4]) : 200;
    const bool macs = argc > 5 && std::strcmp(argv[5], "mac") == 0;
    const bool churning = argc > 5 && std::strcmp(argv[5], "churn") == 0;
    const bool draining = argc > 5 && std::strcmp(argv[5], "drain") == 0;
    const bool holding = argc > 5 && std::strcmp(argv[5], "hold") == 0;
    const int hostRate = argc > 6 ? std::atoi(argv[6]) : 0;
    const int addresses = argc > 7 ? std::max(1, std::atoi(argv[7])) : 1;
    // What one point costs a host that takes hostRate a second, spent busy.
    const auto pointCost = std::chrono::nanoseconds(hostRate > 0 ? 1000000000LL / hostRate : 0);

    // The server's log, at its most talkative, into a folder of the run's own.
    QTemporaryDir logDir;
    QFile logConfig(QDir(logDir.path()).filePath(QStringLiteral("log4qt.properties")));
    if (!logDir.isValid() || !logConfig.open(QIODevice::WriteOnly) ||
        logConfig.write("log4j.rootLogger=DEBUG, A\nlog4j.appender.A.File=netpen.log\n") < 0) {
        std::fprintf(stderr, "cannot write the log's configuration\n");
        return 1;
    }
    logConfig.close();
    const QString logPath = QDir(logDir.path()).filePath(QStringLiteral("netpen.log"));
    const auto logBytes = [&logPath] { return QFileInfo(logPath).size(); };

    StandardErrorCounter errors;
    auto device = std::make_unique<VellopenNetDevice>();
    QString configPath = logConfig.fileName();
    device->initLogPath(configPath);
    device->setListenAddress(QHostAddress::LocalHost);
    device->setListenPort(0);
    if (!device->initConnectInfo()) {
        errors.finish();
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const quint16 port = quint16(device->getPort());
    ServerSocketSampler sockets(port, std::chrono::milliseconds(5));
    long long penPoints = 0;
    long long frames = 0;
    int hostileOffLine = 0;
    QObject::connect(device.get(), &VellopenNetDevice::sigRecvDataCoordinate, &app,
                     [&](const QString& id, int, ushort, ushort, ushort) {
                         if (id.startsWith(QLatin1String("0E0E0E0E0E")))
                             ++penPoints;
                         const auto busyUntil = std::chrono::steady_clock::now() + pointCost;
                         while (std::chrono::steady_clock::now() < busyUntil) {
                         }
                     });
    QObject::connect(device.get(), &VellopenNetDevice::sigPacketIndex, &app, [&] { ++frames; });
    QObject::connect(device.get(), &VellopenNetDevice::sigDeviceOffLine, &app, [&](const QString& id) {
        if (!id.startsWith(QLatin1String("0E0E0E0E0E")))
            ++hostileOffLine;
    });

    std::atomic<bool> stop{false};
    std::atomic<long long> pointsSent{0};
    std::atomic<long long> hostileSent{0};
    std::atomic<int> served{0};
    std::atomic<qint64> joinedMs{-1};
    std::vector<std::thread> senders;
    // The pens settle before the hostile connections start; churning peers run first, and the
    // pens come while they churn.
    if (!churning && !draining && !holding)
        senders.emplace_back(writePens, port, pens, rate, std::cref(stop), std::ref(pointsSent),
                             std::ref(served));
    QElapsedTimer clock;
    clock.start();
    runEventsFor(1000);
    const double before = residentMegabytes();
    const long long errorsBefore = errors.bytes();
    const qint64 logBefore = logBytes();
    const double serverCpuBefore = threadCpuSeconds();
    QElapsedTimer run;
    run.start();
    if (holding)
        senders.emplace_back(holdPeers, port, hostile, addresses, std::cref(stop), std::ref(hostileSent));
    for (int h = 0; h < hostile && !holding; ++h) {
        if (macs)
            senders.emplace_back(sendMacs, port, h, std::cref(stop), std::ref(hostileSent));
        else if (churning)
            senders.emplace_back(churn, port, h, std::cref(stop), std::ref(hostileSent));
        else if (draining)
            senders.emplace_back(drainChurn, port, h, std::cref(stop), std::ref(hostileSent));
        else
            senders.emplace_back(sendRandom, port, quint32(1 + h), std::cref(stop), std::ref(hostileSent));
    }
    if (draining) {
        runEventsFor(500);
    }
    if (churning || draining)
        senders.emplace_back(writePens, port, pens, rate, std::cref(stop), std::ref(pointsSent),
                             std::ref(served));
    if (holding) {
        runEventsFor(3000);
        senders.emplace_back(joinPens, port, pens, rate, std::cref(stop), std::ref(pointsSent),
                             std::ref(served), std::ref(joinedMs));
    }

    std::printf(
        "%d pens x %d points/s, %d hostile connection(s) sending %s, %d s; resident %.1f MB before\n", pens,
        rate, hostile,
        macs       ? "MAC frames, never reading"
        : churning ? "2,000 MAC frames a connection, closing after 20 ms"
        : draining ? "a MAC and 100 KB of points a connection, closing at once"
        : holding
            ? qPrintable(QString("one byte, closing after 1.5 to 1.9 s, from %1 address(es)").arg(addresses))
            : "random bytes",
        seconds, before);
    std::printf("%4s %12s %16s %14s %16s %16s\n", "s", "resident MB", "pen points/s", "frames/s",
                "hostile MB/s", "stderr KB");
    double peak = before;
    long long lastPoints = penPoints;
    long long lastFrames = frames;
    long long lastHostile = 0;
    long long pointsAtStart = penPoints;
    clock.restart();
    for (int second = 1; second <= seconds; ++second) {
        runEventsFor(second * 1000 - clock.elapsed());
        const double resident = residentMegabytes();
        peak = std::max(peak, resident);
        const long long sentNow = hostileSent.load();
        std::printf("%4d %12.1f %16lld %14lld %16.1f %16.1f\n", second, resident, penPoints - lastPoints,
                    frames - lastFrames, double(sentNow - lastHostile) / (1024.0 * 1024.0),
                    double(errors.bytes() - errorsBefore) / 1024.0);
        std::fflush(stdout);
        lastPoints = penPoints;
        lastFrames = frames;
        lastHostile = sentNow;
    }
    const double pointRate = double(penPoints - pointsAtStart) / seconds;
    const double runSeconds = double(run.elapsed()) / 1000.0;
    const double serverCpu = threadCpuSeconds() - serverCpuBefore;
    const qint64 logGrowth = logBytes() - logBefore;
    stop = true;
    // The host goes on meanwhile: a sender may wait for the server to read.
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (std::thread& sender : senders)
            sender.join();
        joined = 1;
    });
    while (!joined)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    joiner.join();

    std::atomic<int> freshAnswered{0};
    std::atomic<qint64> freshMs{-1};
    if (draining) {
        std::thread fresh(freshPens, port, std::ref(freshAnswered), std::ref(freshMs));
        std::atomic<int> done{0};
        std::thread waiter([&] {
            fresh.join();
            done = 1;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        waiter.join();
    }

    // The host works through what is queued still: until the pens' last points are in and the
    // hostile connections have gone, their lines on standard error with them.
    clock.restart();
    while ((penPoints < pointsSent.load() || hostileOffLine < hostile) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 drainMs = clock.elapsed();
    sockets.stop();
    // The count of debug lines left out comes last.
    device.reset();
    errors.finish();
    const double errorKilobytes = double(errors.bytes() - errorsBefore) / 1024.0;

    std::printf("resident growth: %.1f MB in all, %.1f MB per hostile connection over %d s\n", peak - before,
                hostile > 0 ? (peak - before) / hostile : 0.0, seconds);
    std::printf("standard error: %.1f KB in all, %.1f KB per hostile connection, their closing included\n",
                errorKilobytes, hostile > 0 ? errorKilobytes / hostile : 0.0);
    std::printf("pens served: %d of %d\n", served.load(), pens);
    std::printf("pen points arriving: %.0f per second (%d x %d sent)\n", pointRate, pens, rate);
    std::printf("pen points sent %lld, arrived %lld; host done %lld ms after the senders stopped\n",
                pointsSent.load(), penPoints, qint64(drainMs));
    if (holding)
        std::printf("holding connections made: %lld; the last pen answered %lld ms after the pens began\n",
                    hostileSent.load(), qint64(joinedMs.load()));
    else
        std::printf("hostile bytes taken: %.1f MB\n", double(hostileSent.load()) / (1024.0 * 1024.0));
    std::printf("server thread CPU: %.2f s in %.1f s of run (%.1f %%); the log grew %.1f KB\n", serverCpu,
                runSeconds, runSeconds > 0 ? 100.0 * serverCpu / runSeconds : 0.0,
                double(logGrowth) / 1024.0);
    std::printf("host taking %s; peak memory (VmHWM) %.1f MB\n",
                hostRate > 0 ? qPrintable(QString("%1 points a second").arg(hostRate)) : "all it can",
                peakMegabytes());
    // Each connection alive holds its socket and a descriptor of its own more; those that wait for
    // room hold their socket alone, and the server listens on one.
    std::printf("server sockets at most %d with %d descriptors at once (bound %d and %d: %d connections, %d "
                "waiting, the listening socket)\n",
                sockets.peakSockets(), sockets.peakDescriptors(),
                RTaskManager::kMaxConnections + NetPenWaitingRoom::kPlaces + 1,
                2 * RTaskManager::kMaxConnections + NetPenWaitingRoom::kPlaces + 1,
                RTaskManager::kMaxConnections, NetPenWaitingRoom::kPlaces);
    if (draining)
        std::printf(
            "pen points arrived: %.2f %%; 60 fresh pens after the churn: %d answered, the last %lld ms after "
            "they connected\n",
            pointsSent > 0 ? 100.0 * double(penPoints) / double(pointsSent.load()) : 0.0,
            freshAnswered.load(), qint64(freshMs.load()));
    return served == pens && penPoints == pointsSent.load() ? 0 : 1;
}
