// Pens that write at a steady rate and hostile connections at full speed, all through the TCP
// pen server into a host that counts what arrives on its thread. The hostile connections send
// random bytes ("random"); or MAC frames and never read the server's reply ("mac"); or connect,
// send 2,000 MAC frames, close 20 ms later and start again ("churn", the pens connecting once the
// churn runs); or connect, send their MAC and about 100 KB of frames of 31 points and close at
// once, over and over ("drain", the pens connecting 0.5 s into the churn; afterwards 60 fresh
// pens connect and the time until all are answered is shown). Prints the host's memory (resident
// set) and its standard error second by second, the growth of both per hostile connection, the
// pens served, the pen points per second that arrive, how long the host works on after the
// senders stop, the host's peak memory (VmHWM) and the most sockets and descriptors of the server
// open at once (sampled from /proc every few ms) beside the task manager's bound.
//   bench_netpen_hostile [hostile=1] [seconds=20] [pens=50] [points per second per pen=200]
//                        [random|mac|churn|drain] [points per second the host takes=0: all]
// The pool serves 60 connections: for 50 MAC peers, 10 pens at most.
// The drain churn as its figures are asked for: 4 30 10 600 drain, and 4 30 10 600 drain 50000;
// memory over a long churn: 4 90 10 600 drain (MALLOC_ARENA_MAX=64 in the environment shows the
// process with an arena for each thread, as glibc has it by default).
#include "RTaskManager.h"
#include "ServerSocketSampler.h"
#include "VellopenNetDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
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
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The process's peak resident set so far.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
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
    const int hostRate = argc > 6 ? std::atoi(argv[6]) : 0;
    // What one point costs a host that takes hostRate a second, spent busy.
    const auto pointCost = std::chrono::nanoseconds(hostRate > 0 ? 1000000000LL / hostRate : 0);

    StandardErrorCounter errors;
    auto device = std::make_unique<VellopenNetDevice>();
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
    std::vector<std::thread> senders;
    // The pens settle before the hostile connections start; churning peers run first, and the
    // pens come while they churn.
    if (!churning && !draining)
        senders.emplace_back(writePens, port, pens, rate, std::cref(stop), std::ref(pointsSent),
                             std::ref(served));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double before = residentMegabytes();
    const long long errorsBefore = errors.bytes();
    for (int h = 0; h < hostile; ++h) {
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
        QElapsedTimer churned;
        churned.start();
        while (churned.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (churning || draining)
        senders.emplace_back(writePens, port, pens, rate, std::cref(stop), std::ref(pointsSent),
                             std::ref(served));

    std::printf("%d pens x %d points/s, %d hostile connection(s) sending %s, %d s; resident %.1f MB before\n",
                pens, rate, hostile,
                macs       ? "MAC frames, never reading"
                : churning ? "2,000 MAC frames a connection, closing after 20 ms"
                : draining ? "a MAC and 100 KB of points a connection, closing at once"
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
        while (clock.elapsed() < second * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    std::printf("hostile bytes taken: %.1f MB\n", double(hostileSent.load()) / (1024.0 * 1024.0));
    std::printf("host taking %s; peak memory (VmHWM) %.1f MB\n",
                hostRate > 0 ? qPrintable(QString("%1 points a second").arg(hostRate)) : "all it can",
                peakMegabytes());
    // Each connection alive holds its socket and a descriptor of its own more; one more may wait for
    // room with its socket alone, and the server listens on one.
    std::printf("server sockets at most %d with %d descriptors at once (bound %d and %d: %d connections, one "
                "waiting, the listening socket)\n",
                sockets.peakSockets(), sockets.peakDescriptors(), RTaskManager::kMaxConnections + 2,
                2 * RTaskManager::kMaxConnections + 2, RTaskManager::kMaxConnections);
    if (draining)
        std::printf(
            "pen points arrived: %.2f %%; 60 fresh pens after the churn: %d answered, the last %lld ms after "
            "they connected\n",
            pointsSent > 0 ? 100.0 * double(penPoints) / double(pointsSent.load()) : 0.0,
            freshAnswered.load(), qint64(freshMs.load()));
    return served == pens && penPoints == pointsSent.load() ? 0 : 1;
}
