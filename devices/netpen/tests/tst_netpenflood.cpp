// Connections that flood the pen server beside pens that write: the pens' points all arrive, the
// log stays small, the flooding pen is still answered and the host's backlog stays bounded.
#include "NetPenBacklog.h"
#include "NetPenLogLimit.h"
#include "NetPenReplyQueue.h"
#include "NetPenTestClient.h"
#include "RTcpServer.h"
#include "VellopenNetDevice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace NetPenTest;

namespace {

QtMessageHandler g_previousHandler = nullptr;
// The server's debug lines (one per MAC and disconnection) would drown the output.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg)
        g_previousHandler(type, context, text);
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
        QFile config(dir.filePath("log4qt.properties"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("log4j.rootLogger=DEBUG, A\nlog4j.appender.A.File=netpen.log\n");
        config.close();
        QString configPath = config.fileName();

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
        QVERIFY(waitFor([&] { return flooder->bytesToWrite() == 0; }, 30000));
        const qint64 floodWrittenMs = clock.elapsed();

        // The server works through the flood: one packet index for every frame of it.
        clock.restart();
        QVERIFY2(waitFor([&] { return floodIndexes == units; }, 30000),
                 qPrintable(QString("%1 of %2 frames of the flood after %3 ms")
                                .arg(floodIndexes)
                                .arg(units)
                                .arg(clock.elapsed())));
        const qint64 workedThroughMs = clock.elapsed();
        QVERIFY(waitFor(
            [&] {
                for (int n = 1; n < 60; ++n) {
                    if (points.value(macText(QByteArray(5, '\0') + char(n))) != kRounds * kFramesPerRound)
                        return false;
                }
                return true;
            },
            30000));

        // Afterwards the flooding pen's MAC is answered as ever.
        clock.restart();
        send(flooder, macFrame(floodMac));
        const QByteArray reply = readBytes(flooder, 6);
        const qint64 answerMs = clock.elapsed();
        qInfo("1 MB flood written in %lld ms, worked through %lld ms later; MAC then answered in %lld ms",
              floodWrittenMs, workedThroughMs, answerMs);
        QCOMPARE(reply.toHex().toUpper(), QByteArray("AA6B00010500"));
        // Far above the expected figure (the reply's own delay of 100 ms and a few ms), far below
        // what a server busy formatting its log for minutes takes.
        QVERIFY2(answerMs < 2000, qPrintable(QString("answered after %1 ms").arg(answerMs)));
        QCOMPARE(points.value(floodId), 0);

        // The connections close: the count of groups left out is written then.
        for (QTcpSocket* pen : pens)
            delete pen;
        QVERIFY(waitFor([&] { return offline == 60; }));

        QFile log(dir.filePath("netpen.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(log.size() < 2 * 1024 * 1024, qPrintable(QString("log of %1 bytes").arg(log.size())));
        QVERIFY(!QFile::exists(dir.filePath("netpen.log.1")));
        const QString text = QString::fromUtf8(log.readAll());
        qInfo("log of %lld bytes", qint64(text.toUtf8().size()));
        // Every dropped byte is one group: either logged or counted as left out.
        const int logged = text.count("filter size = ");
        int leftOut = 0;
        QRegularExpressionMatchIterator it =
            QRegularExpression("error device name = FFEEDDCCBBAA, error groups left out = ([0-9]+)\n")
                .globalMatch(text);
        while (it.hasNext())
            leftOut += it.next().captured(1).toInt();
        QVERIFY(logged > 0);
        QCOMPARE(logged + leftOut, units);
    }

    // Peers that send MAC frames as fast as they can and never read the replies, their
    // connections closed in the end with replies still owed. Each connection holds at most
    // NetPenReplyQueue::kMaxReplies replies unread and then reads no more, so the host's memory
    // stays flat; standard error takes at most the server's debug lines a second (60, each
    // shorter than 64 bytes, and one line that counts those left out), whatever the number of
    // peers, and nothing is written on a socket once it has closed.
    void macPeersThatNeverRead()
    {
        constexpr int kPeers = 50;
        // Far more than a connection reads before the replies stop it (some 10,000 here): the
        // connections still hold frames and owe replies when the peers close.
        constexpr int kFramesPerPeer = 50000;
        constexpr int kLongestLine = 64;

        QElapsedTimer clock;
        clock.start();
        StandardErrorCapture capture;
        QVERIFY(capture.isCapturing());
        qint64 sentBytes = 0;
        int macs = 0;
        {
            VellopenNetDevice device;
            device.setListenAddress(QHostAddress::LocalHost);
            device.setListenPort(0);
            QVERIFY(device.initConnectInfo());
            int offline = 0;
            connect(&device, &VellopenNetDevice::sigRecvDeviceMacAddress, this, [&] { ++macs; });
            connect(&device, &VellopenNetDevice::sigDeviceOffLine, this, [&] { ++offline; });

            MacSenders peers(quint16(device.getPort()), kPeers, kFramesPerPeer);
            QCOMPARE(peers.connected(), kPeers);
            // Every connection stops reading, and waits for its peer.
            const bool stopped = waitFor([&] { return NetPenReplyQueue::pausedQueues() == kPeers; }, 45000);
            sentBytes = peers.sentBytes();
            QVERIFY2(stopped, qPrintable(QString("%1 connections wait; %2 MAC frames taken; at most %3 "
                                                 "replies unread")
                                             .arg(NetPenReplyQueue::pausedQueues())
                                             .arg(macs)
                                             .arg(NetPenReplyQueue::highestUnread())));
            QVERIFY2(
                NetPenReplyQueue::highestUnread() <= NetPenReplyQueue::kMaxReplies,
                qPrintable(
                    QString("%1 replies unread on one connection").arg(NetPenReplyQueue::highestUnread())));
            QCOMPARE(NetPenReplyQueue::highestUnread(), NetPenReplyQueue::kMaxReplies);

            peers.close();
            QVERIFY2(waitFor([&] { return offline == kPeers; }, 30000),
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
        QVERIFY2(waitFor([&] { return hostileSent() >= kHostileBytes / 4; }, 30000),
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
        QVERIFY2(waitFor(allArrived, 60000), qPrintable(QString("pen points: %1").arg(points.size())));
        // The hostile peers went on at full speed meanwhile and were still served.
        QVERIFY2(waitFor([&] { return hostileSent() >= kHostileBytes; }, 60000),
                 qPrintable(QString("%1 bytes sent").arg(hostileSent())));
        for (const auto& sender : hostile)
            sender->stop();

        // The hostile connections filled their backlogs, and none passed the bound.
        QCOMPARE(NetPenBacklog::highestBacklog(), NetPenBacklog::kMaxFrames);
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
