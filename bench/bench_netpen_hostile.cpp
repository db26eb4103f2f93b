// Pens that write at a steady rate and connections that send random bytes at full speed, all
// through the TCP pen server into a host that counts what arrives on its thread. Prints the
// host's memory (resident set) second by second, its growth per hostile connection, the pen
// points per second that arrive and how long the host works on after the senders stop.
//   bench_netpen_hostile [hostile=1] [seconds=20] [pens=50] [points per second per pen=200]
#include "VellopenNetDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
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

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

// Takes the server's 6-byte answer to a MAC frame: closing with unread bytes would reset the
// connection, and the server's kernel would drop the pen's last points with it.
void takeMacReply(int fd)
{
    char reply[6];
    for (size_t got = 0; got < sizeof(reply);) {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0)
            return;
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, MSG_DONTWAIT);
        if (n <= 0 && errno != EAGAIN && errno != EINTR)
            return;
        got += n > 0 ? size_t(n) : 0;
    }
}

// Each pen sends its MAC, then one point every 1000 / rate ms.
void writePens(quint16 port, int pens, int rate, const std::atomic<bool>& stop, std::atomic<long long>& sent)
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
    for (int fd : fds)
        takeMacReply(fd);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int hostile = argc > 1 ? std::atoi(argv[1]) : 1;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int pens = argc > 3 ? std::atoi(argv[3]) : 50;
    const int rate = argc > 4 ? std::atoi(argv[4]) : 200;

    VellopenNetDevice device;
    device.setListenAddress(QHostAddress::LocalHost);
    device.setListenPort(0);
    if (!device.initConnectInfo()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const quint16 port = quint16(device.getPort());
    long long penPoints = 0;
    long long frames = 0;
    QObject::connect(&device, &VellopenNetDevice::sigRecvDataCoordinate, &app,
                     [&](const QString& id, int, ushort, ushort, ushort) {
                         if (id.startsWith(QLatin1String("0E0E0E0E0E")))
                             ++penPoints;
                     });
    QObject::connect(&device, &VellopenNetDevice::sigPacketIndex, &app, [&] { ++frames; });

    std::atomic<bool> stop{false};
    std::atomic<long long> pointsSent{0};
    std::atomic<long long> hostileSent{0};
    std::vector<std::thread> senders;
    senders.emplace_back(writePens, port, pens, rate, std::cref(stop), std::ref(pointsSent));
    // The pens settle before the hostile connections start.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double before = residentMegabytes();
    for (int h = 0; h < hostile; ++h)
        senders.emplace_back(sendRandom, port, quint32(1 + h), std::cref(stop), std::ref(hostileSent));

    std::printf("%d pens x %d points/s, %d hostile connection(s), %d s; resident %.1f MB before\n", pens,
                rate, hostile, seconds, before);
    std::printf("%4s %12s %16s %14s %16s\n", "s", "resident MB", "pen points/s", "frames/s", "hostile MB/s");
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
        std::printf("%4d %12.1f %16lld %14lld %16.1f\n", second, resident, penPoints - lastPoints,
                    frames - lastFrames, double(sentNow - lastHostile) / (1024.0 * 1024.0));
        std::fflush(stdout);
        lastPoints = penPoints;
        lastFrames = frames;
        lastHostile = sentNow;
    }
    const double pointRate = double(penPoints - pointsAtStart) / seconds;
    stop = true;
    for (std::thread& sender : senders)
        sender.join();

    // The host works through what is queued still: until the pens' last points are in.
    clock.restart();
    while (penPoints < pointsSent.load() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 drainMs = clock.elapsed();

    std::printf("resident growth: %.1f MB in all, %.1f MB per hostile connection over %d s\n", peak - before,
                hostile > 0 ? (peak - before) / hostile : 0.0, seconds);
    std::printf("pen points arriving: %.0f per second (%d x %d sent)\n", pointRate, pens, rate);
    std::printf("pen points sent %lld, arrived %lld; host done %lld ms after the senders stopped\n",
                pointsSent.load(), penPoints, qint64(drainMs));
    std::printf("hostile bytes taken: %.1f MB\n", double(hostileSent.load()) / (1024.0 * 1024.0));
    return penPoints == pointsSent.load() ? 0 : 1;
}
