// Connections that flood the pen server beside pens that write: the pens' points all arrive, the
// log stays small, the flooding pen is still answered and the host's backlog stays bounded.
#include "NetPenBacklog.h"
#include "NetPenFrame.h"
#include "NetPenHostQueue.h"
#include "NetPenLogLimit.h"
#include "NetPenSignalTally.h"
#include "NetPenTestClient.h"
#include "NetPenTestLog.h"
#include "NetPenWaitingRoom.h"
#include "RClientHandle.h"
#include "RTaskManager.h"
#include "RTcpServer.h"
#include "ServerSocketSampler.h"
#include "VellopenNetDevice.h"
#include "VloProcStat.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace NetPenTest;

namespace {

// Megabytes of frames through the host's thread: long work, on a busy machine longer still.
constexpr int kFloodWaitMs = 3 * VloWait::kWaitMs;

QtMessageHandler g_previousHandler = nullptr;
// The server's debug lines (one per MAC and disconnection) would drown the output.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg)
        g_previousHandler(type, context, text);
}

// Whether the thread of this process named `name` sleeps (waits for an event) now; false when
// there is no such thread.
bool threadSleeps(const QByteArray& name)
{
    const QStringList tasks =
        QDir(VloProcStat::path(::getpid(), "task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QByteArray command;
        const QList<QByteArray> stat =
            VloProcStat::fields(VloProcStat::path(::getpid(), "stat", task.toLongLong()), &command);
        if (command == name)
            return stat.value(0) == "S";
    }
    return false;
}

QString macText(const QByteArray& mac)
{
    return QString::fromLatin1(mac.toHex().toUpper());
}

// While it lives, what the process writes to standard error goes to a file instead, Qt's
// messages too, as Qt's own handler prints them (the text and a line break).
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        m_previous = qInstallMessageHandler(toStandardError);
    }
    ~StandardErrorCapture() { finish(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    bool isCapturing() const { return m_saved >= 0; }
    // Gives standard error back; what was written to it meanwhile.
    QByteArray finish()
    {
        if (m_saved < 0)
            return QByteArray();
        qInstallMessageHandler(m_previous);
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    static void toStandardError(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        const QByteArray line = text.toLocal8Bit() + '\n';
        if (::write(STDERR_FILENO, line.constData(), size_t(line.size())) < 0)
            return;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestNetPenFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(dropDebug); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void floodAmongSixtyPens()
    {
        // An empty frame followed by one garbage byte, over and over: a group of error lines
        // for every five bytes.
        const QByteArray unit = QByteArray::fromHex("AA01000055");
        constexpr int kFloodBytes = 1 << 20;
        const int units = kFloodBytes / unit.size() + 1;
        constexpr int kRounds = 16;
        constexpr int kFramesPerRound = 5;

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString configPath = NetPenTestLog::writeConfig(dir.path(), "DEBUG");
        QVERIFY(!configPath.isEmpty());

        VellopenNetDevice device;
        device.initLogPath(configPath);
        device.setListenAddress(QHostAddress::LocalHost);
        device.setListenPort(0);
        QVERIFY(device.initConnectInfo());
        const quint16 port = quint16(device.getPort());
        const QByteArray floodMac = QByteArray::fromHex("FFEEDDCCBBAA");
        const QString floodId = macText(floodMac);
        QHash<QString, int> points;
        int macs = 0;
        int offline = 0;
        int floodIndexes = 0;
        connect(&device, &VellopenNetDevice::sigRecvDataCoordinate, this,
                [&](QString id, int, ushort, ushort, ushort) { ++points[id]; });
        connect(&device, &VellopenNetDevice::sigRecvDeviceMacAddress, this, [&] { ++macs; });
        connect(&device, &VellopenNetDevice::sigDeviceOffLine, this, [&] { ++offline; });
        connect(&device, &VellopenNetDevice::sigPacketIndex, this,
                [&](QString id, int index) { floodIndexes += id == floodId && index == 1 ? 1 : 0; });

        std::vector<QTcpSocket*> pens;
        for (int n = 0; n < 60; ++n) {
            QTcpSocket* pen = connectPen(port, this);
            QVERIFY(pen);
            pens.push_back(pen);
            send(pen, macFrame(n == 0 ? floodMac : QByteArray(5, '\0') + char(n)));
        }
        QVERIFY(waitFor([&] { return macs == 60; }));
        for (QTcpSocket* pen : pens)
            QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));

        QTcpSocket* flooder = pens[0];
        QByteArray flood;
        flood.reserve(units * unit.size());
        for (int u = 0; u < units; ++u)
            flood += unit;
        QElapsedTimer clock;
        clock.start();
        const int chunk = flood.size() / kRounds + 1;
        for (int round = 0; round < kRounds; ++round) {
            flooder->write(flood.mid(round * chunk, chunk));
            for (int n = 1; n < 60; ++n) {
                for (int f = 0; f < kFramesPerRound; ++f)
                    pens[n]->write(frame(quint16(1 + round * kFramesPerRound + f), point(2, 1, n, round, f)));
            }
            QCoreApplication::processEvents();
        }
        QVERIFY(waitFor([&] { return flooder->bytesToWrite() == 0; }));
        const qint64 floodWrittenMs = clock.elapsed();

        // The server works through the flood: one packet index for every frame of it.
        clock.restart();
        QVERIFY2(waitFor([&] { return floodIndexes == units; }),
                 qPrintable(QString("%1 of %2 frames of the flood after %3 ms")
                                .arg(floodIndexes)
                                .arg(units)
                                .arg(clock.elapsed())));
        const qint64 workedThroughMs = clock.elapsed();
        QVERIFY(waitFor([&] {
            for (int n = 1; n < 60; ++n) {
                if (points.value(macText(QByteArray(5, '\0') + char(n))) != kRounds * kFramesPerRound)
                    return false;
            }
            return true;
        }));

        // Afterwards the flooding pen is served as ever: a frame of it comes through.
        clock.restart();
        send(flooder, frame(1, QByteArray()));
        QVERIFY(waitFor([&] { return floodIndexes == units + 1; }));
        const qint64 answerMs = clock.elapsed();
        qInfo("1 MB flood written in %lld ms, worked through %lld ms later; a frame then taken in %lld ms",
              floodWrittenMs, workedThroughMs, answerMs);
        QCOMPARE(points.value(floodId), 0);

        // The connections close: the count of groups left out is written then.
        for (QTcpSocket* pen : pens)
            delete pen;
        QVERIFY(waitFor([&] { return offline == 60; }));

        // Every dropped byte is one group: either logged or counted as left out, in the server's
        // count of a second, which ends at most a second after the last.
        const auto logText = [&dir] {
            QFile log(dir.filePath("netpen.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        const auto groups = [](const QString& text) {
            int leftOut = 0;
            QRegularExpressionMatchIterator it =
                QRegularExpression("error groups left out = ([0-9]+)\n").globalMatch(text);
            while (it.hasNext())
                leftOut += it.next().captured(1).toInt();
            return text.count("filter size = ") + leftOut;
        };
        QVERIFY(waitFor([&] { return groups(logText()) >= units; }));
        const QString text = logText();
        QVERIFY2(text.size() < 2 * 1024 * 1024, qPrintable(QString("log of %1 bytes").arg(text.size())));
        QVERIFY(!QFile::exists(dir.filePath("netpen.log.1")));
        qInfo("log of %lld bytes", qint64(text.toUtf8().size()));
        QVERIFY(text.count("filter size = ") > 0);
        QCOMPARE(groups(text), units);
    }

    // Peers that send MAC frames as fast as they can and never read, their connections closed in
    // the end. Each connection answers its first MAC only and reads on without waiting for its
    // peer, so nothing piles up for a peer that does not read; standard error takes at most the
    // server's debug lines a second (60, each shorter than 64 bytes, and one line that counts those
    // left out), whatever the number of peers, and nothing is written on a socket once it has
    // closed.
    void macPeersThatNeverRead()
    {
        constexpr int kPeers = 50;
        constexpr int kFramesPerPeer = 10000;
        constexpr int kLongestLine = 64;

        QElapsedTimer clock;
        clock.start();
        StandardErrorCapture capture;
        QVERIFY(capture.isCapturing());
        qint64 sentBytes = 0;
        int macs = 0;
        int frames = 0;
        {
            VellopenNetDevice device;
            device.setListenAddress(QHostAddress::LocalHost);
            device.setListenPort(0);
            QVERIFY(device.initConnectInfo());
            int offline = 0;
            connect(&device, &VellopenNetDevice::sigRecvDeviceMacAddress, this, [&] { ++macs; });
            connect(&device, &VellopenNetDevice::sigPacketIndex, this, [&] { ++frames; });
            connect(&device, &VellopenNetDevice::sigDeviceOffLine, this, [&] { ++offline; });

            MacSenders peers(quint16(device.getPort()), kPeers, kFramesPerPeer);
            QCOMPARE(peers.connected(), kPeers);
            const qint64 allBytes = qint64(kPeers) * kFramesPerPeer * macFrame(QByteArray(6, '\0')).size();
            const bool allSent = waitFor([&] { return peers.sentBytes() == allBytes; });
            sentBytes = peers.sentBytes();
            QVERIFY2(allSent, qPrintable(QString("%1 of %2 bytes sent").arg(sentBytes).arg(allBytes)));
            // The first MAC of each: the later ones are ignored whole.
            QVERIFY(waitFor([&] { return macs == kPeers && frames == kPeers; }));
            // The one reply each owes arrives, a reply's delay after its first frame.
            for (int n = 0; n < kPeers; ++n) {
                qint64 replyBytes = 0;
                QVERIFY(waitFor([&] { return (replyBytes += peers.read(n)) > 0; }));
                QVERIFY(replyBytes <= NetPenFrame::macReply().size());
            }

            peers.close();
            QVERIFY2(waitFor([&] { return offline == kPeers; }),
                     qPrintable(QString("%1 of %2 connections went off line").arg(offline).arg(kPeers)));
        }
        const qint64 elapsedMs = clock.elapsed();
        const QByteArray errors = capture.finish();
        qInfo("%d peers sent %lld KB, the host took %d MAC frames; standard error %d bytes in %lld ms",
              kPeers, sentBytes / 1024, macs, errors.size(), elapsedMs);

        QVERIFY2(!errors.contains("QIODevice"), errors.left(2000).constData());
        const qint64 windows = elapsedMs / NetPenLogLimit::kWindowMs + 2;
        const qint64 bound = windows * (RTcpServer::kDebugLinesPerSecond + 1) * kLongestLine;
        QVERIFY2(errors.size() <= bound, qPrintable(QString("%1 bytes on standard error, bound %2:\n%3")
                                                        .arg(errors.size())
                                                        .arg(bound)
                                                        .arg(QString::fromLocal8Bit(errors.left(2000)))));
    }

    // While the host takes nothing, a pen that writes without pause is read no further than its
    // backlog allows: its writes back up in the kernel's buffers, and what the server has taken
    // from them is at most the frames of kMaxSignals signals (two a frame of one point), the
    // socket's read buffer and one read. Once the host
    // takes frames again, every one arrives.
    void backlogBoundWhileHostBusy()
    {
        constexpr int kFrames = 100000;
        // Small kernel buffers on both ends: a few times the bound fill them.
        constexpr int kKernelBuffer = 64 * 1024;
        VellopenNetDevice device;
        device.setListenAddress(QHostAddress::LocalHost);
        device.setListenPort(0);
        QVERIFY(device.initConnectInfo());
        int frames = 0;
        connect(&device, &VellopenNetDevice::sigPacketIndex, this, [&] { ++frames; });
        QTcpSocket* pen = connectPen(quint16(device.getPort()), this);
        QVERIFY(pen);
        send(pen, macFrame(QByteArray::fromHex("0F0F0F0F0F0F")));
        QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        QVERIFY(waitFor([&] { return frames == 1; }));
        const int fd = int(pen->socketDescriptor());
        const int end = waitForServerEnd(pen);
        QVERIFY(end >= 0);
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kKernelBuffer, sizeof(kKernelBuffer)), 0);
        QCOMPARE(::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kKernelBuffer, sizeof(kKernelBuffer)), 0);

        const QByteArray one = frame(1, point(2, 1, 1, 2, 3)) + frame(2, point(2, 1, 4, 5, 6));
        const QByteArray stream = one.repeated(kFrames / 2);
        std::atomic<qint64> sent{0};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (sent < stream.size() && !stop) {
                pollfd ready = {fd, POLLOUT, 0};
                if (::poll(&ready, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::send(fd, stream.constData() + sent, size_t(stream.size() - sent),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0)
                    sent += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return;
            }
        });
        const auto joinWriter = qScopeGuard([&] {
            stop = true;
            writer.join();
        });

        // The host busy: this thread takes no event until the pen's writes have backed up.
        qint64 taken = -1;
        qint64 previous = -1;
        const QDeadlineTimer deadline(VloWait::kWaitMs);
        while (!deadline.hasExpired() && sent < stream.size()) {
            const qint64 sentNow = sent;
            int unread = 0;
            int unsent = 0;
            pollfd ready = {fd, POLLOUT, 0};
            // Backed up: the server's kernel holds bytes that the pen's thread, asleep, does not
            // read, and the pen's kernel takes no more. (A thread still working through what it
            // read is running, or waiting to run.) Bytes held unacknowledged are counted once, in
            // the server's kernel.
            if (::ioctl(end, SIOCINQ, &unread) == 0 && unread > 0 && ::poll(&ready, 1, 0) == 0 &&
                ::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && threadSleeps("netpen-0")) {
                // The same figure twice in a row: the writer is blocked, not between a send and
                // its count.
                const qint64 now = sentNow - unread - unsent;
                if (now >= 0 && now == previous && sent == sentNow) {
                    taken = now;
                    break;
                }
                previous = now;
            } else {
                previous = -1;
            }
            QThread::usleep(500);
        }
        const qint64 sentWhenBackedUp = sent;
        const qint64 bound =
            qint64(NetPenBacklog::kMaxSignals / 2 + 1) * one.size() / 2 + 2 * RClientHandle::kReadBufferSize;
        QVERIFY2(taken >= 0, qPrintable(QString("the pen's writes never backed up: %1 of %2 bytes sent")
                                            .arg(sentWhenBackedUp)
                                            .arg(stream.size())));
        qInfo("writes backed up after %lld bytes; the server had taken %lld (bound %lld)", sentWhenBackedUp,
              taken, bound);
        QVERIFY2(taken <= bound, qPrintable(QString("%1 bytes taken, bound %2").arg(taken).arg(bound)));

        VLO_TRY_VERIFY2_WITH_TIMEOUT(frames == 1 + kFrames,
                                     qPrintable(QString("%1 of %2 frames").arg(frames - 1).arg(kFrames)),
                                     kFloodWaitMs);
        delete pen;
    }

    // Peers that connect, send their MAC and about 100 KB of points and close at once, over and
    // over, beside 40 that write 1 MB of points each, into a host that takes about 50,000 points a
    // second: however many connections have frames to hand, closed or open, the signals of frames
    // waiting for the host stay within the server's queue, the connections alive and the sockets
    // and descriptors the server holds (counted in /proc) within the task manager's bound, and 60
    // pens that come afterwards are served.
    void hostQueueBoundWhileClosedConnectionsDrain()
    {
        constexpr int kPeers = 4;
        constexpr int kWriters = 40;
        // More closed connections than the slots and the drain places together, twice over.
        constexpr int kCycles = 2 * (RTcpServer::kMaxPens + RTaskManager::kDrainPlaces);
        RTcpServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setListenPort(0);
        QVERIFY(server.initNetInfo());
        NetPenSignalTally tally;
        ServerSocketSampler sampler(quint16(server.serverPort()), std::chrono::milliseconds(2));
        constexpr int kScenarioWaitMs = 2 * kFloodWaitMs;
        bool broughtAbout = false;
        QString scenario;
        qint64 points = 0;
        // The last pen of the class below: the one that has been quiet the shortest, as on a
        // busy machine serving sixty pens one after the other can outlast the idle bound.
        const QString penId = macText(QByteArray::fromHex("0F0F0F0F0F") + char(RTcpServer::kMaxPens - 1));
        int penPoints = 0;
        connect(&server, &RTcpServer::sigRecvDataCoordinate, this, [&](QString id) {
            ++points;
            penPoints += id == penId ? 1 : 0;
            // Busy, not asleep: a sleep this short lasts what the scheduler makes of it.
            const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
        });
        // Each connection is a pen of its own, so closed connections with frames to hand are many
        // at once; a pen's connections would hand theirs one after the other.
        const auto burstOf = [](int frames, const QByteArray& macStart) {
            return [frames, macStart](int peer) {
                QByteArray records;
                for (int r = 0; r < 31; ++r)
                    records += point(2, 1, quint16(r), quint16(peer), 0);
                QByteArray burst = macFrame(macStart + char(peer) + QByteArray(2, '\0'));
                for (int f = 1; f <= frames; ++f)
                    burst += frame(quint16(f), records);
                return burst;
            };
        };
        {
            ChurningPeers churn(quint16(server.serverPort()), kPeers, 0, burstOf(400, "\x0D\x0D\x0D"), true);
            ChurningPeers writers(quint16(server.serverPort()), kWriters, 0, burstOf(4000, "\x0B\x0B\x0B"),
                                  true);
            // The scenario: many closed connections, the host behind (more than any one connection
            // may hand waits for it) and closed connections that drain beside the peers' open ones.
            // Events taken without pause meanwhile: the host's pace is its own.
            // Connections beyond the bound wait to be accepted: on a busy machine the churn is slow.
            QElapsedTimer clock;
            clock.start();
            broughtAbout = waitFor(
                [&] {
                    return churn.cycles() + writers.cycles() >= kCycles &&
                           tally.peakWaiting() > NetPenBacklog::kMaxSignals &&
                           tally.peakAlive() > kPeers + kWriters;
                },
                kScenarioWaitMs);
            sampler.stop();
            qInfo(
                "after %lld ms: %d connections closed; the host took %lld points; at most %d signals waited "
                "for it, at most %d connections were alive; at most %d sockets with %d descriptors of the "
                "server (%d samples)",
                clock.elapsed(), churn.cycles() + writers.cycles(), points, tally.peakWaiting(),
                tally.peakAlive(), sampler.peakSockets(), sampler.peakDescriptors(), sampler.samples());
            scenario = QString("%1 of %2 connections closed, at most %3 signals waited for the host (more "
                               "than %4 needed), at most %5 connections alive (more than %6 needed)")
                           .arg(churn.cycles() + writers.cycles())
                           .arg(kCycles)
                           .arg(tally.peakWaiting())
                           .arg(NetPenBacklog::kMaxSignals)
                           .arg(tally.peakAlive())
                           .arg(kPeers + kWriters);
        }
        const int peak = tally.peakWaiting();
        const int peakAlive = tally.peakAlive();
        QVERIFY2(peak <= NetPenHostQueue::kMaxSignals + NetPenHostQueue::kFirstSignals,
                 qPrintable(QString("%1 signals waited for the host").arg(peak)));
        QVERIFY2(peakAlive <= RTaskManager::kMaxConnections,
                 qPrintable(QString("%1 connections alive at once").arg(peakAlive)));
        // Each connection alive holds its socket and a descriptor of its own more; those that wait
        // for room hold their socket alone, and the server listens on one.
        constexpr int kSocketBound = RTaskManager::kMaxConnections + NetPenWaitingRoom::kPlaces + 1;
        QVERIFY2(
            sampler.peakSockets() <= kSocketBound,
            qPrintable(QString("%1 sockets at once, bound %2").arg(sampler.peakSockets()).arg(kSocketBound)));
        QVERIFY2(sampler.peakDescriptors() <= kSocketBound + RTaskManager::kMaxConnections,
                 qPrintable(QString("%1 descriptors at once, bound %2")
                                .arg(sampler.peakDescriptors())
                                .arg(kSocketBound + RTaskManager::kMaxConnections)));
        // The bounds held for what ran; without the scenario they do not say much more.
        if (!broughtAbout)
            QSKIP(qPrintable(QString("the machine did not bring the scenario about in %1 ms: %2")
                                 .arg(kScenarioWaitMs)
                                 .arg(scenario)));

        // Then a class: every slot serves a pen again, none is lost with the connections that went.
        // A pen closed unanswered tries again, as pens do.
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        for (int n = 0; n < RTcpServer::kMaxPens; ++n) {
            const auto served = [&] {
                std::unique_ptr<QTcpSocket> pen(connectPen(quint16(server.serverPort()), this));
                if (!pen)
                    return false;
                send(pen.get(), macFrame(QByteArray::fromHex("0F0F0F0F0F") + char(n)));
                if (readBytes(pen.get(), 6, kFloodWaitMs) != NetPenFrame::macReply())
                    return false;
                pens.push_back(std::move(pen));
                return true;
            };
            QVERIFY2(waitFor(served, kFloodWaitMs), qPrintable(QString("pen %1 was not served").arg(n)));
        }
        send(pens.back().get(), frame(1, point(2, 1, 1, 2, 3)));
        QVERIFY2(waitFor([&] { return penPoints == 1; }, kFloodWaitMs), "the pen's point did not arrive");
    }

    // Peers sending random bytes at full speed beside pens that write: the host takes frames no
    // faster than its thread runs, so the hostile connections wait for it instead of filling its
    // event queue, and every pen point arrives, from pens that close right after writing too.
    void hostileBesideWritingPens()
    {
        constexpr int kHostile = 2;
        constexpr int kPens = 8;
        constexpr int kFrames = 3000;
        constexpr qint64 kHostileBytes = 16 << 20;

        VellopenNetDevice device;
        device.setListenAddress(QHostAddress::LocalHost);
        device.setListenPort(0);
        QVERIFY(device.initConnectInfo());
        const quint16 port = quint16(device.getPort());
        QHash<QString, int> points;
        QHash<QString, int> pointsWhenOffLine;
        int macs = 0;
        connect(&device, &VellopenNetDevice::sigRecvDataCoordinate, this,
                [&](QString id, int, ushort, ushort, ushort) { ++points[id]; });
        connect(&device, &VellopenNetDevice::sigRecvDeviceMacAddress, this, [&] { ++macs; });
        connect(&device, &VellopenNetDevice::sigDeviceOffLine, this,
                [&](QString id) { pointsWhenOffLine.insert(id, points.value(id)); });

        std::vector<QTcpSocket*> pens;
        for (int n = 0; n < kPens; ++n) {
            QTcpSocket* pen = connectPen(port, this);
            QVERIFY(pen);
            pens.push_back(pen);
            send(pen, macFrame(QByteArray(5, '\x0F') + char(n)));
        }
        QVERIFY(waitFor([&] { return macs >= kPens; }));
        // Taken, so that closing sends no reset, which would drop what the server has not read.
        for (QTcpSocket* pen : pens)
            QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));

        std::vector<std::unique_ptr<RandomSender>> hostile;
        for (int h = 0; h < kHostile; ++h) {
            hostile.push_back(std::make_unique<RandomSender>(port, quint32(100 + h)));
            QVERIFY(hostile.back()->isConnected());
        }
        const auto hostileSent = [&] {
            qint64 least = std::numeric_limits<qint64>::max();
            for (const auto& sender : hostile)
                least = qMin(least, sender->sent());
            return least;
        };
        QVERIFY2(waitFor([&] { return hostileSent() >= kHostileBytes / 4; }, kFloodWaitMs),
                 qPrintable(QString("%1 bytes sent").arg(hostileSent())));

        // Every other pen closes as soon as its points are on their way.
        for (int n = 0; n < kPens; ++n) {
            QByteArray stream;
            for (int f = 1; f <= kFrames; ++f)
                stream += frame(quint16(f), point(2, 1, quint16(n), quint16(f), 0));
            pens[n]->write(stream);
            if (n % 2)
                pens[n]->disconnectFromHost();
        }
        const auto allArrived = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (points.value(macText(QByteArray(5, '\x0F') + char(n))) != kFrames)
                    return false;
            }
            return true;
        };
        QVERIFY2(waitFor(allArrived, kFloodWaitMs), qPrintable(QString("pen points: %1").arg(points.size())));
        // The hostile peers went on at full speed meanwhile and were still served.
        QVERIFY2(waitFor([&] { return hostileSent() >= kHostileBytes; }, kFloodWaitMs),
                 qPrintable(QString("%1 bytes sent").arg(hostileSent())));
        for (const auto& sender : hostile)
            sender->stop();

        for (int n = 1; n < kPens; n += 2) {
            const QString id = macText(QByteArray(5, '\x0F') + char(n));
            QVERIFY(waitFor([&] { return pointsWhenOffLine.contains(id); }));
            QCOMPARE(pointsWhenOffLine.value(id), kFrames);
        }
        QCOMPARE(points.value(macText(QByteArray(5, '\x0F') + char(0))), kFrames);
        for (QTcpSocket* pen : pens)
            delete pen;
    }
};

QTEST_GUILESS_MAIN(TestNetPenFlood)
#include "tst_netpenflood.moc"
