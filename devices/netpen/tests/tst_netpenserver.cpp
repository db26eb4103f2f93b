// Network pens played by real TCP clients on 127.0.0.1 against the pen server: frames cut out
// of any stream, commands, repeats, the MAC reply, the pool of 60 threads and the peer checks.
#include "NetPenBacklog.h"
#include "NetPenFrame.h"
#include "NetPenHostQueue.h"
#include "NetPenLogLimit.h"
#include "NetPenTestClient.h"
#include "NetPenTestLog.h"
#include "RClientHandle.h"
#include "RTaskManager.h"
#include "RTcpServer.h"
#include "VellopenNetDevice.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <vector>

using namespace NetPenTest;

namespace {

// Ends every "expect" list: the frame sent last, so its index marks that all before it are done.
const QByteArray kSentinel = frame(99, QByteArray());
const QByteArray kPointFrame = QByteArray::fromHex("AA0500080201100020003000");
const QByteArray kMac = QByteArray::fromHex("0102030A0B0C");

// A frame of one point whose values follow from its index; no byte of it is a head.
QByteArray pointFrame(quint16 index)
{
    return frame(index, point(2, 1, index, index + 1, index + 2));
}

QStringList pointSignals(quint16 index)
{
    return {QString("coord  1 %1 %2 %3").arg(index).arg(index + 1).arg(index + 2),
            QString("index  %1").arg(index)};
}

QStringList takeUntilSentinel(Recorder& recorder)
{
    QStringList events = recorder.events;
    events.removeAll(QString());
    if (!events.isEmpty() && events.last().endsWith(" 99"))
        events.removeLast();
    return events;
}

} // namespace

class TestNetPenServer : public QObject
{
    Q_OBJECT

    // A device listening on a free port of 127.0.0.1 with its signals recorded.
    struct Served
    {
        std::unique_ptr<VellopenNetDevice> device{new VellopenNetDevice};
        Recorder recorder;
        quint16 port = 0;
    };
    std::unique_ptr<Served> serve(int idleTimeoutMs = RTcpServer::kDefaultIdleTimeoutMs)
    {
        auto served = std::make_unique<Served>();
        served->device->setListenAddress(QHostAddress::LocalHost);
        served->device->setListenPort(0);
        served->device->setIdleTimeout(idleTimeoutMs);
        if (!served->device->initConnectInfo())
            return nullptr;
        served->port = quint16(served->device->getPort());
        served->recorder.listen(served->device.get());
        return served;
    }

    // A bare server for the checks of its thread pool.
    struct Pool
    {
        RTcpServer server;
        Recorder recorder;
        RTaskManager* manager = nullptr;
        quint16 port = 0;
    };
    std::unique_ptr<Pool> pool()
    {
        auto p = std::make_unique<Pool>();
        p->server.setListenAddress(QHostAddress::LocalHost);
        p->server.setListenPort(0);
        if (!p->server.initNetInfo())
            return nullptr;
        p->port = p->server.serverPort();
        p->manager = p->server.findChild<RTaskManager*>();
        p->recorder.listen(&p->server);
        return p;
    }

    // A pen that sends its MAC and gets the reply: it is served by a working thread.
    static bool answersMac(QTcpSocket* pen, const QByteArray& mac)
    {
        send(pen, macFrame(mac));
        return readBytes(pen, 6) == QByteArray::fromHex("AA6B00010500");
    }

private slots:
    void initTestCase() { NetPenTestLog::keepMessages(NetPenTestLog::Debug::Shown); }
    void cleanupTestCase() { NetPenTestLog::restoreMessages(); }

    void defaults()
    {
        VellopenNetDevice device;
        QCOMPARE(device.getPort(), 0u);

        // A port in use: false, and the first server keeps it.
        auto served = serve();
        QVERIFY(served);
        VellopenNetDevice second;
        second.setListenAddress(QHostAddress::LocalHost);
        second.setListenPort(served->port);
        QVERIFY(!second.initConnectInfo());
        QCOMPARE(second.getPort(), 0u);
    }

    void splitFrame_data()
    {
        QTest::addColumn<int>("split");
        for (int split = 1; split < kPointFrame.size(); ++split)
            QTest::addRow("after byte %d", split) << split;
    }
    void splitFrame()
    {
        QFETCH(int, split);
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        const int end = waitForServerEnd(pen);
        QVERIFY(end >= 0);
        send(pen, kPointFrame.left(split));
        // The rest goes only once the server has read this part: two reads, whatever the load.
        QVERIFY2(waitFor([&] { return serverReadAll(pen, end); }), "the server did not read the first part");
        QVERIFY(served->recorder.events.isEmpty());
        send(pen, kPointFrame.mid(split) + kSentinel);
        QVERIFY(waitFor([&] { return served->recorder.count("index  99") == 1; }));
        QCOMPARE(takeUntilSentinel(served->recorder), QStringList({"coord  1 16 32 48", "index  5"}));
        QVERIFY(served->recorder.allOnOwnThread);
        delete pen;
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        const QByteArray second = frame(6, point(2, 0, 7, 8, 9));
        QTest::newRow("point") << kPointFrame << QStringList{"coord  1 16 32 48", "index  5"};
        QTest::newRow("same frame twice: one point, two indexes")
            << kPointFrame + kPointFrame << QStringList{"coord  1 16 32 48", "index  5", "index  5"};
        QTest::newRow("same index and length, other points")
            << kPointFrame + frame(5, point(2, 1, 17, 32, 48))
            << QStringList{"coord  1 16 32 48", "index  5", "coord  1 17 32 48", "index  5"};
        QTest::newRow("length 12: one record, four bytes ignored")
            << QByteArray::fromHex("AA07000C0202010002000300FFFFFFFF")
            << QStringList{"coord  2 1 2 3", "index  7"};
        QTest::newRow("records of other types skipped")
            << frame(8, point(3, 1, 1, 1, 1) + point(2, 4, 5, 6, 7) + point(0, 1, 1, 1, 1))
            << QStringList{"coord  4 5 6 7", "index  8"};
        QTest::newRow("three garbage bytes between two frames")
            << kPointFrame + QByteArray::fromHex("010203") + second
            << QStringList{"coord  1 16 32 48", "index  5", "coord  0 7 8 9", "index  6"};
        QTest::newRow("garbage after a frame up to the end")
            << kPointFrame + QByteArray::fromHex("0102") << QStringList{"coord  1 16 32 48", "index  5"};
        QTest::newRow("page") << QByteArray::fromHex("AA0000034703C5")
                              << QStringList{"page  5 3", "index  0"};
        QTest::newRow("a second page change of the same length")
            << QByteArray::fromHex("AA0000034703C5AA0000034704C5")
            << QStringList{"page  5 3", "index  0", "page  5 4", "index  0"};
        QTest::newRow("key, then another key") << QByteArray::fromHex("AA0000023807AA00000238FE")
                                               << QStringList{"key  7", "index  0", "key  254", "index  0"};
        QTest::newRow("the same key frame twice") << QByteArray::fromHex("AA0000023807AA0000023807")
                                                  << QStringList{"key  7", "index  0", "index  0"};
        QTest::newRow("key frame without its key byte")
            << QByteArray::fromHex("AA00000138") << QStringList{"key  0", "index  0"};
        QTest::newRow("student name")
            << frame(0, "\x39" + QString("Zoë").toUtf8()) << QStringList{"name  Zoë", "index  0"};
        QTest::newRow("unknown command and empty frame")
            << QByteArray::fromHex("AA00000199AA010000") << QStringList{"index  0", "index  1"};
        QTest::newRow("MAC frame without address bytes: no MAC")
            << QByteArray::fromHex("AA0000014B") << QStringList{"index  0"};
        QTest::newRow("MAC: the id of every later signal")
            << macFrame(kMac) + kPointFrame + QByteArray::fromHex("AA0000034703C5")
            << QStringList{"mac 0102030A0B0C",     "index 0102030A0B0C 0",  "coord 0102030A0B0C 1 16 32 48",
                           "index 0102030A0B0C 5", "page 0102030A0B0C 5 3", "index 0102030A0B0C 0"};

        // Longest frames: 31 records, the last ones past byte 228, decoded whole; two of them
        // equal up to byte 228 are no repeat.
        QByteArray records;
        QStringList longExpected;
        for (int r = 0; r < 31; ++r) {
            records += point(2, r, 100 + r, 200 + r, 300 + r);
            longExpected << QString("coord  %1 %2 %3 %4").arg(r).arg(100 + r).arg(200 + r).arg(300 + r);
        }
        records += QByteArray(7, '\x01');
        QByteArray changedTail = records;
        changedTail[31 * 8 - 2] = char(0x7F);
        QStringList twoLong = longExpected;
        twoLong << "index  3";
        twoLong += longExpected;
        twoLong.last() = QString("coord  30 130 230 %1").arg((330 & 0xFF00) | 0x7F);
        twoLong << "index  3";
        QTest::newRow("255-byte payload") << frame(3, records) << longExpected + QStringList{"index  3"};
        QTest::newRow("255-byte payloads differing past byte 228")
            << frame(3, records) + frame(3, changedTail) << twoLong;
    }
    void frames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        send(pen, stream + kSentinel);
        QVERIFY(waitFor([&] { return served->recorder.events.join('\n').contains(" 99"); }));
        QCOMPARE(takeUntilSentinel(served->recorder), expected);
        QVERIFY(served->recorder.allOnOwnThread);
        delete pen;
    }

    // Streams with garbage, sent in the arrivals given (each once the server has read the one
    // before): a frame is cut only where a head begins it, however the bytes arrive.
    void streams_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QStringList>("expected");

        const QByteArray junk = QByteArray::fromHex("11223344");
        QTest::newRow("garbage between frames, then an arrival with garbage before a frame")
            << QList<QByteArray>{pointFrame(8) + junk.left(3) + pointFrame(9),
                                 QByteArray::fromHex("5566AA0A000802010B000C000D00")}
            << pointSignals(8) + pointSignals(9) + QStringList{"coord  1 11 12 13", "index  10"};
        QTest::newRow("garbage between frames, more garbage before the next")
            << QList<QByteArray>{pointFrame(5) + junk.left(2) + pointFrame(6), junk.mid(2, 1) + pointFrame(7)}
            << pointSignals(5) + pointSignals(6) + pointSignals(7);
        QByteArray twenty;
        QStringList twentySignals = pointSignals(1);
        for (quint16 index = 2; index <= 21; ++index) {
            twenty += pointFrame(index);
            twentySignals += pointSignals(index);
        }
        QTest::newRow("garbage whose fourth byte is a head, before twenty frames")
            << QList<QByteArray>{pointFrame(1), junk.left(3) + twenty} << twentySignals;

        const QByteArray garbage = QByteArray::fromHex("1122334455");
        for (int n = 1; n <= garbage.size(); ++n) {
            const QByteArray g = garbage.left(n);
            QTest::addRow("%d garbage bytes after a clean frame", n)
                << QList<QByteArray>{pointFrame(1), g + pointFrame(2)} << pointSignals(1) + pointSignals(2);
            QTest::addRow("%d garbage bytes after an earlier drop", n)
                << QList<QByteArray>{pointFrame(1) + junk.left(3) + pointFrame(2), g + pointFrame(3)}
                << pointSignals(1) + pointSignals(2) + pointSignals(3);
            QTest::addRow("%d garbage bytes at the very start", n)
                << QList<QByteArray>{g + pointFrame(1)} << pointSignals(1);
        }

        const QByteArray split = pointFrame(2);
        for (int at = 1; at < split.size(); ++at) {
            QTest::addRow("frame after garbage split after byte %d", at)
                << QList<QByteArray>{pointFrame(1), junk.left(3) + split.left(at), split.mid(at)}
                << pointSignals(1) + pointSignals(2);
        }
    }
    void streams()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QStringList, expected);
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        const int end = waitForServerEnd(pen);
        QVERIFY(end >= 0);
        arrivals.last() += kSentinel;
        for (const QByteArray& arrival : qAsConst(arrivals)) {
            send(pen, arrival);
            QVERIFY2(waitFor([&] { return serverReadAll(pen, end); }), "the server did not read an arrival");
        }
        QVERIFY(waitFor([&] { return served->recorder.count("index  99") == 1; }));
        QCOMPARE(takeUntilSentinel(served->recorder), expected);
        delete pen;
    }

    void macReplyAfterDelay()
    {
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        QElapsedTimer clock;
        clock.start();
        send(pen, QByteArray::fromHex("AA0000074B0102030A0B0C"));
        const QByteArray reply = readBytes(pen, 6);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(reply.toHex().toUpper(), QByteArray("AA6B00010500"));
        QVERIFY2(elapsed >= 95, qPrintable(QString("reply after %1 ms").arg(elapsed)));
        QCOMPARE(served->recorder.events.value(0), QString("mac 0102030A0B0C"));
        delete pen;
    }

    // MAC frames after a connection's first, another MAC or the same, however many: no new id,
    // no line, no answer, not even their index; the frames after them are read as ever. The
    // server closes the connection once it has been idle for a bound longer than the reply's
    // delay, after everything it wrote: a second answer would have come before.
    void laterMacsIgnored_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::newRow("another MAC") << macFrame(QByteArray::fromHex("0102030A0B0D"));
        QTest::newRow("the same MAC, not a repeat") << macFrame(kMac) + pointFrame(7) + macFrame(kMac);
        QByteArray many;
        for (int n = 0; n < 20000; ++n)
            many += macFrame(QByteArray::fromHex("0102030A0B") + char(n % 2));
        QTest::newRow("20,000 MACs") << many;
    }
    void laterMacsIgnored()
    {
        QFETCH(QByteArray, later);
        // Longer than the reply's delay, and than reading 20,000 frames takes on a busy machine.
        constexpr int kIdleMs = 30 * NetPenFrame::kMacReplyDelayMs;
        auto served = serve(kIdleMs);
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        send(pen, macFrame(kMac));
        QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        NetPenTestLog::clearMessages();
        send(pen, later + kSentinel);
        QVERIFY(waitFor([&] { return served->recorder.count("index 0102030A0B0C 99") == 1; }));
        VLO_TRY_COMPARE(pen->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(pen->readAll(), QByteArray());
        QCOMPARE(served->recorder.count("mac"), 1);
        QCOMPARE(served->recorder.count("index 0102030A0B0C 0"), 1);
        QCOMPARE(NetPenTestLog::countMessages("D_MAC"), 0);
        delete pen;
    }

    void slowClient()
    {
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        const int end = waitForServerEnd(pen);
        QVERIFY(end >= 0);
        const QByteArray stream = macFrame(kMac) + kPointFrame + QByteArray::fromHex("AA0000034702C3") +
                                  frame(9, point(2, 1, 1, 2, 3));
        // A byte a read.
        for (char byte : stream) {
            send(pen, QByteArray(1, byte));
            QVERIFY(waitFor([&] { return serverReadAll(pen, end); }));
        }
        QVERIFY(waitFor([&] { return served->recorder.events.size() == 8; }));
        QCOMPARE(served->recorder.events,
                 QStringList({"mac 0102030A0B0C", "index 0102030A0B0C 0", "coord 0102030A0B0C 1 16 32 48",
                              "index 0102030A0B0C 5", "page 0102030A0B0C 3 2", "index 0102030A0B0C 0",
                              "coord 0102030A0B0C 1 1 2 3", "index 0102030A0B0C 9"}));
        QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        delete pen;
    }

    void sixtyPensAndTheSixtyFirst()
    {
        auto p = pool();
        QVERIFY(p);
        std::vector<QTcpSocket*> pens;
        for (int n = 0; n < 60; ++n) {
            QTcpSocket* pen = connectPen(p->port, this);
            QVERIFY(pen);
            pens.push_back(pen);
            send(pen, macFrame(QByteArray(5, '\0') + char(n)));
        }
        for (int n = 0; n < 60; ++n)
            QCOMPARE(readBytes(pens[n], 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        QCOMPARE(p->recorder.count("mac "), 60);

        // The 61st is closed at once, without a signal.
        const int before = p->recorder.events.size();
        QTcpSocket* extra = connectPen(p->port, this);
        QVERIFY(extra);
        send(extra, macFrame(kMac));
        QVERIFY(waitFor([&] { return extra->state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(extra->readAll().isEmpty());
        // A frame of a served pen after it: once that is in, nothing has come from the 61st.
        send(pens[0], kPointFrame);
        QVERIFY(waitFor([&] { return p->recorder.count("index 000000000000 5") == 1; }));
        QCOMPARE(p->recorder.events.size(), before + 2);

        // One pen goes: its slot is free again at once, and serves a new pen.
        pens[7]->disconnectFromHost();
        QVERIFY(waitFor([&] { return p->recorder.count("offline 000000000007") == 1; }));
        QTcpSocket* next = connectPen(p->port, this);
        QVERIFY(next);
        QVERIFY(answersMac(next, kMac));
        // Its slot was the only one free.
        std::unique_ptr<QTcpSocket> another(connectPen(p->port, this));
        QVERIFY(another);
        QVERIFY(waitFor([&] { return another->state() == QAbstractSocket::UnconnectedState; }));
        for (QTcpSocket* pen : pens)
            delete pen;
        delete extra;
        delete next;
        // Every slot is free again.
        QVERIFY(waitFor([&] { return p->recorder.count("offline") == 61; }));
        QCOMPARE(pensAnswered(p->port, this, RTcpServer::kMaxPens), RTcpServer::kMaxPens);
    }

    void connectionCyclesLoseNoThread()
    {
        auto p = pool();
        QVERIFY(p);
        constexpr int kCycles = 500;
        constexpr int kBatch = 10;
        for (int done = 0; done < kCycles; done += kBatch) {
            std::vector<QTcpSocket*> batch;
            for (int n = 0; n < kBatch; ++n) {
                QTcpSocket* pen = connectPen(p->port, this);
                QVERIFY(pen);
                send(pen, kPointFrame);
                batch.push_back(pen);
            }
            for (QTcpSocket* pen : batch) {
                pen->disconnectFromHost();
                delete pen;
            }
            QVERIFY2(waitFor([&] { return p->recorder.count("offline") == done + kBatch; }),
                     qPrintable(QString("%1 of %2 pens went off line")
                                    .arg(p->recorder.count("offline"))
                                    .arg(done + kBatch)));
        }
        QCOMPARE(p->recorder.count("coord"), kCycles);

        std::vector<QTcpSocket*> pens;
        for (int n = 0; n < 60; ++n) {
            QTcpSocket* pen = connectPen(p->port, this);
            QVERIFY(pen);
            pens.push_back(pen);
        }
        for (int n = 0; n < 60; ++n)
            QVERIFY2(answersMac(pens[n], QByteArray(5, '\1') + char(n)),
                     qPrintable(QString("pen %1").arg(n)));
        for (QTcpSocket* pen : pens)
            delete pen;
    }

    // A connection the manager does not serve (never added, or removed already) changes nothing:
    // no other pen's thread quits, no index is freed twice.
    void removeUnservedTask()
    {
        auto p = pool();
        QVERIFY(p);
        QTcpSocket* pen = connectPen(p->port, this);
        QVERIFY(pen);
        QVERIFY(answersMac(pen, kMac));

        NetPenLogLimit debugLimit(RTcpServer::kDebugLinesPerSecond);
        NetPenLogLimit logLimit;
        NetPenHostQueue queue;
        RClientHandle stranger(-1, p->manager, &debugLimit, &logLimit, &queue, 0);
        p->manager->removeTask(&stranger);
        p->manager->removeTask(&stranger);
        // The pen's thread still serves it, and its index is still taken.
        send(pen, kPointFrame);
        QVERIFY(waitFor([&] { return p->recorder.count("coord 0102030A0B0C") == 1; }));
        // Its slot is still taken, and no other slot was freed twice: 59 pens more, and no more.
        QCOMPARE(pensAnswered(p->port, this, RTcpServer::kMaxPens), RTcpServer::kMaxPens - 1);
        delete pen;
    }

    // A connection whose peer has closed, its last frame still to hand while the host is behind,
    // answers the manager's questions (from other threads) about itself, also once the system has
    // given its descriptor's number to a new connection with much unread: otherwise it looks
    // fuller than it is, and the closed connection with the most left to hand is the one dropped.
    void closedConnectionAnswersForItself()
    {
        const RawListener listener;
        QVERIFY(listener.fd >= 0);
        const std::atomic<bool> stop{false};
        const int pen = connectRaw(listener.port, stop);
        QVERIFY(pen >= 0);
        const int end = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(end >= 0);

        // The host is behind: the server's queue is full, even for a first frame.
        NetPenHostQueue queue;
        NetPenBacklog host(&queue, nullptr, nullptr);
        QVERIFY(host.tryHand(true, NetPenHostQueue::kMaxSignals + NetPenHostQueue::kFirstSignals));
        NetPenLogLimit debugLimit(RTcpServer::kDebugLinesPerSecond);
        NetPenLogLimit logLimit;
        auto* handle = new RClientHandle(end, nullptr, &debugLimit, &logLimit, &queue, 0, this);
        QSignalSpy offline(handle, &RClientHandle::sigDeviceOffLine);
        QVERIFY(::write(pen, kPointFrame.constData(), size_t(kPointFrame.size())) == kPointFrame.size());
        ::close(pen);
        // The socket has seen the close and let its descriptor go; the frame is still to hand.
        VLO_TRY_VERIFY(::fcntl(end, F_GETFD) == -1);
        QVERIFY(handle->peerHasClosed());
        QCOMPARE(handle->unhandedBytes(), qint64(kPointFrame.size()));

        // The number goes to a new connection whose peer has sent much that is not read yet.
        const int stranger = connectRaw(listener.port, stop);
        QVERIFY(stranger >= 0);
        const int strangerEnd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(strangerEnd >= 0);
        // The system hands out the lowest free number: most often the very one.
        if (strangerEnd != end) {
            QCOMPARE(::dup3(strangerEnd, end, O_CLOEXEC), end);
            ::close(strangerEnd);
        }
        const QByteArray much(50000, '\0');
        QCOMPARE(::send(stranger, much.constData(), size_t(much.size()), MSG_DONTWAIT), ssize_t(much.size()));
        int unread = 0;
        VLO_TRY_VERIFY(::ioctl(end, SIOCINQ, &unread) == 0 && unread == much.size());

        QVERIFY(handle->peerHasClosed());
        QCOMPARE(handle->unhandedBytes(), qint64(kPointFrame.size()));
        QCOMPARE(offline.count(), 0);
        delete handle;
        ::close(end);
        ::close(stranger);
    }

    void disconnectInsideAFrame()
    {
        auto p = pool();
        QVERIFY(p);
        QTcpSocket* pen = connectPen(p->port, this);
        QVERIFY(pen);
        send(pen, macFrame(kMac) + kPointFrame.left(7));
        QVERIFY(waitFor([&] { return p->recorder.count("mac") == 1; }));
        pen->abort();
        delete pen;
        QVERIFY(waitFor([&] { return p->recorder.count("offline 0102030A0B0C") == 1; }));
        QCOMPARE(p->recorder.count("coord"), 0);

        QTcpSocket* next = connectPen(p->port, this);
        QVERIFY(next);
        send(next, kPointFrame);
        QVERIFY(waitFor([&] { return p->recorder.count("coord  1 16 32 48") == 1; }));
        delete next;
        // Neither connection kept its slot.
        QVERIFY(waitFor([&] { return p->recorder.count("offline") == 2; }));
        QCOMPARE(pensAnswered(p->port, this, RTcpServer::kMaxPens), RTcpServer::kMaxPens);
    }

    void allowedPeers_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("served");
        QTest::newRow("listed address") << "127.0.0.1"
                                        << "127.0.0.1" << true;
        QTest::newRow("another address") << "127.0.0.1"
                                         << "127.0.0.2" << false;
        QTest::newRow("no list: everyone") << ""
                                           << "127.0.0.2" << true;
    }
    void allowedPeers()
    {
        QFETCH(QString, allowed);
        QFETCH(QString, from);
        QFETCH(bool, served);
        VellopenNetDevice device;
        Recorder recorder;
        recorder.listen(&device);
        device.setListenAddress(QHostAddress::LocalHost);
        device.setListenPort(0);
        if (!allowed.isEmpty())
            device.setAllowedPeers({QHostAddress(allowed)});
        QVERIFY(device.initConnectInfo());
        QTcpSocket* pen = connectPen(quint16(device.getPort()), this, QHostAddress(from));
        QVERIFY(pen);
        QCOMPARE(pen->property("from").toString(), from);
        QCOMPARE(answersMac(pen, kMac), served);
        QCOMPARE(recorder.count("mac"), served ? 1 : 0);
        delete pen;
    }

    // A connection that sends no frame for the idle bound is closed: one that never sent any,
    // one that sent only part of one, and a pen that wrote and then fell silent, the bound counted
    // from its last frame.
    void idleTimeLimit()
    {
        // Long beside the pacing of the talking pen's frames below, short for the test's length.
        constexpr int kIdleMs = 2000;
        auto p = pool();
        QVERIFY(p);
        p->server.close();
        p->server.setIdleTimeout(kIdleMs);
        QVERIFY(p->server.initNetInfo());
        const quint16 port = p->server.serverPort();

        QTcpSocket* silent = connectPen(port, this);
        QTcpSocket* partial = connectPen(port, this);
        QTcpSocket* talking = connectPen(port, this);
        QVERIFY(silent && partial && talking);
        send(partial, kPointFrame.left(5));
        QElapsedTimer clock;
        clock.start();
        send(talking, kPointFrame);
        QVERIFY(waitFor([&] { return p->recorder.count("index  5") == 1; }));
        // A second frame well inside the bound: the bound starts again from it.
        QVERIFY(waitFor([&] { return clock.elapsed() >= kIdleMs / 4; }));
        QCOMPARE(talking->state(), QAbstractSocket::ConnectedState);
        send(talking, frame(6, point(2, 1, 6, 7, 8)));
        const qint64 lastFrameMs = clock.elapsed();
        QVERIFY(waitFor([&] { return p->recorder.count("index  6") == 1; }));

        QVERIFY(waitFor([&] {
            return silent->state() == QAbstractSocket::UnconnectedState &&
                   partial->state() == QAbstractSocket::UnconnectedState;
        }));
        QVERIFY(waitFor([&] { return talking->state() == QAbstractSocket::UnconnectedState; }));
        const qint64 closedMs = clock.elapsed();
        QVERIFY2(closedMs >= lastFrameMs + kIdleMs,
                 qPrintable(QString("closed %1 ms after its last frame").arg(closedMs - lastFrameMs)));
        // The offline reports are queued from the sockets' threads: they may come after the
        // pens see their connections closed.
        VLO_TRY_COMPARE(p->recorder.count("offline"), 3);
        QCOMPARE(pensAnswered(port, this, RTcpServer::kMaxPens), RTcpServer::kMaxPens);
        delete silent;
        delete partial;
        delete talking;
    }

    // Only frames that carry points or a command the pens speak keep a connection alive: a peer
    // that sends empty frames, unknown commands or records without a point, however often, is
    // closed once the idle bound has passed since its MAC. Each row cycles through two frames, so
    // that none is a repeat.
    void idleBoundRenewedByContentOnly_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("renews");
        QTest::newRow("empty frames")
            << QByteArray::fromHex("AA010000") << QByteArray::fromHex("AA020000") << false;
        QTest::newRow("unknown commands")
            << frame(0, QByteArray("\x77\x01")) << frame(0, QByteArray("\x77\x02")) << false;
        QTest::newRow("records without a point")
            << frame(1, point(3, 1, 1, 2, 3)) << frame(2, point(3, 1, 1, 2, 3)) << false;
        QTest::newRow("points") << pointFrame(1) << pointFrame(2) << true;
        QTest::newRow("pages") << QByteArray::fromHex("AA0000034701C5")
                               << QByteArray::fromHex("AA0000034702C5") << true;
    }
    void idleBoundRenewedByContentOnly()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, renews);
        // Long beside the frames' pacing below, short for the test's length.
        constexpr int kIdleMs = 1000;
        constexpr int kPaceMs = kIdleMs / 5;
        auto served = serve(kIdleMs);
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(answersMac(pen, kMac));
        // A renewing peer goes on for twice the bound; one that does not renew is closed at the
        // bound, plus what a busy machine adds.
        const qint64 sendForMs = renews ? 2 * kIdleMs : kIdleMs + VloWait::kSlackMs;
        qint64 lastSentMs = 0;
        for (int n = 0; clock.elapsed() < sendForMs && pen->state() == QAbstractSocket::ConnectedState; ++n) {
            send(pen, n % 2 ? second : first);
            lastSentMs = clock.elapsed();
            const qint64 next = lastSentMs + kPaceMs;
            waitFor([&] { return clock.elapsed() >= next; });
        }
        if (renews) {
            QCOMPARE(pen->state(), QAbstractSocket::ConnectedState);
            VLO_TRY_COMPARE(pen->state(), QAbstractSocket::UnconnectedState);
            const qint64 closedMs = clock.elapsed();
            QVERIFY2(closedMs >= lastSentMs + kIdleMs,
                     qPrintable(QString("closed %1 ms after its last frame").arg(closedMs - lastSentMs)));
        } else {
            QVERIFY2(pen->state() == QAbstractSocket::UnconnectedState,
                     qPrintable(QString("still open %1 ms after its MAC").arg(clock.elapsed())));
        }
        delete pen;
    }

    void logLines()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString configPath = NetPenTestLog::writeConfig(dir.path(), "DEBUG");
        QVERIFY(!configPath.isEmpty());
        VellopenNetDevice().initLogPath(configPath);

        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        NetPenTestLog::clearMessages();
        send(pen, macFrame(kMac) +
                      frame(0, QByteArray("\x39"
                                          "Ann\n\x1b[31mX\xc2\x85")) +
                      kPointFrame + QByteArray::fromHex("010203") + frame(6, point(2, 0, 7, 8, 9)) +
                      kSentinel);
        QVERIFY(waitFor([&] { return served->recorder.count("index 0102030A0B0C 99") == 1; }));
        QCOMPARE(served->recorder.events.value(2), QString("name 0102030A0B0C Ann\n\x1b[31mX\xc2\x85"));

        const auto logText = [&dir] {
            QFile log(dir.filePath("netpen.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        QString text = logText();
        QVERIFY2(text.contains("error device name = 0102030A0B0C\n"), qPrintable(text));
        QVERIFY(text.contains("error package crt package content = AA0500080201100020003000 (12 bytes)\n"));
        // The rest of the buffer: the garbage, the next frame and whatever came with them.
        const QRegularExpression next("error package next package content = "
                                      "010203AA0600080200070008000900[0-9A-F]* \\([0-9]+ bytes\\)\n");
        QVERIFY(next.match(text).hasMatch());
        QVERIFY(text.contains("error package filter size = 3\n"));

        // However much garbage follows a frame, a line shows its first 64 bytes and the count.
        send(pen, kPointFrame + QByteArray(200, '\x01'));
        QVERIFY(waitFor([&] { return logText().contains("error package filter size = 200\n"); }));
        // Garbage that begins an arrival is dropped with lines of its own.
        send(pen, QByteArray::fromHex("0102") + frame(98, QByteArray()));
        QVERIFY(waitFor([&] { return served->recorder.count("index 0102030A0B0C 98") == 1; }));
        text = logText();
        QVERIFY2(text.contains("error package next package content = " +
                               QString(128, '0').replace("00", "01") + " (200 bytes)\n"),
                 qPrintable(text));
        QVERIFY(text.contains("recv new error device name = 0102030A0B0C\n"));
        QVERIFY(text.contains("recv new  package filter size = 2\n"));

        const QStringList names = NetPenTestLog::messagesWith("STU_NAME");
        QCOMPARE(names.size(), 1);
        QVERIFY2(names.first().contains("Ann[31mX"), qPrintable(names.first()));
        delete pen;
    }

    // Connections that come and go without end, each with a garbage byte: the groups of error
    // lines they cause pass one limit for the whole server, however many connections there are,
    // and the groups left out are counted in the log once a second.
    void errorGroupsOfManyConnectionsWithinOneLimit()
    {
        constexpr int kCycles = 300;
        constexpr int kBatch = 50;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString configPath = NetPenTestLog::writeConfig(dir.path(), "DEBUG");
        QVERIFY(!configPath.isEmpty());
        VellopenNetDevice().initLogPath(configPath);
        const auto logText = [&dir] {
            QFile log(dir.filePath("netpen.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        const auto leftOut = [](const QString& text) {
            int groups = 0;
            QRegularExpressionMatchIterator it =
                QRegularExpression("error groups left out = ([0-9]+)\n").globalMatch(text);
            while (it.hasNext())
                groups += it.next().captured(1).toInt();
            return groups;
        };

        auto served = serve();
        QVERIFY(served);
        QElapsedTimer clock;
        clock.start();
        for (int done = 0; done < kCycles; done += kBatch) {
            std::vector<std::unique_ptr<QTcpSocket>> batch;
            for (int n = 0; n < kBatch; ++n) {
                batch.emplace_back(connectPen(served->port, this));
                QVERIFY(batch.back());
                send(batch.back().get(), QByteArray(1, '\x01'));
            }
            batch.clear();
            VLO_TRY_COMPARE(served->recorder.count("offline"), done + kBatch);
        }
        const qint64 elapsedMs = clock.elapsed();
        const int written = logText().count("recv new  package filter size = 1\n");
        const qint64 bound = NetPenLogLimit::kGroupsPerSecond * (elapsedMs / NetPenLogLimit::kWindowMs + 1);
        QVERIFY2(written <= bound,
                 qPrintable(QString("%1 groups in %2 ms, bound %3").arg(written).arg(elapsedMs).arg(bound)));
        VLO_TRY_VERIFY2(
            written + leftOut(logText()) == kCycles,
            qPrintable(QString("%1 groups written, %2 left out").arg(written).arg(leftOut(logText()))));
    }

    // A pen that sends name or MAC frames without end writes a debug line for each to standard
    // error, beside the log's size limit: they are bounded like the error groups, and the lines
    // left out are counted once the limit's second ends.
    void debugLinesWithinLimit_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("line");
        QTest::newRow("names") << frame(0, "\x39"
                                           "Ann")
                               << frame(0, "\x39"
                                           "Bob")
                               << "STU_NAME";
    }
    void debugLinesWithinLimit()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, line);
        constexpr int kFrames = 500;
        auto served = serve();
        QVERIFY(served);
        QTcpSocket* pen = connectPen(served->port, this);
        QVERIFY(pen);
        NetPenTestLog::clearMessages();
        QByteArray stream;
        for (int n = 0; n < kFrames; ++n)
            stream += n % 2 ? second : first;
        send(pen, stream + kSentinel);
        QVERIFY(waitFor([&] { return served->recorder.events.join('\n').contains(" 99"); }));
        pen->disconnectFromHost();
        QVERIFY(waitFor([&] { return served->recorder.count("offline") == 1; }));

        // A line for each frame and one for the disconnection, written or counted.
        const auto accounted = [&] {
            return NetPenTestLog::countMessages(line) + NetPenTestLog::countMessages("disconnected") +
                   NetPenTestLog::linesLeftOut();
        };
        QVERIFY2(waitFor([&] { return accounted() == kFrames + 1; }),
                 qPrintable(QString("%1 lines written, %2 left out")
                                .arg(NetPenTestLog::countMessages(line) +
                                     NetPenTestLog::countMessages("disconnected"))
                                .arg(NetPenTestLog::linesLeftOut())));
        QVERIFY2(NetPenTestLog::linesLeftOut() > 0,
                 qPrintable(QString("%1 lines written").arg(NetPenTestLog::countMessages(line))));
        delete pen;
    }

    // Connections opened and closed without end: the lines of their disconnections pass the
    // same limit as all other debug lines of the server, at most kDebugLinesPerSecond in a
    // second, and the lines left out are counted.
    void disconnectLinesWithinLimit()
    {
        constexpr int kCycles = 420;
        constexpr int kBatch = 60;
        auto served = serve();
        QVERIFY(served);
        NetPenTestLog::clearMessages();
        QElapsedTimer clock;
        clock.start();
        for (int done = 0; done < kCycles; done += kBatch) {
            std::vector<QTcpSocket*> batch;
            for (int n = 0; n < kBatch; ++n) {
                QTcpSocket* pen = connectPen(served->port, this);
                QVERIFY(pen);
                batch.push_back(pen);
            }
            for (QTcpSocket* pen : batch)
                delete pen;
            QVERIFY2(waitFor([&] { return served->recorder.count("offline") == done + kBatch; }),
                     qPrintable(QString("%1 of %2 connections went off line")
                                    .arg(served->recorder.count("offline"))
                                    .arg(done + kBatch)));
        }
        // Every line came before its connection's signal; each second of the limit lasts a full
        // second, so no more began than the seconds passed and the one begun last.
        const qint64 elapsedMs = clock.elapsed();
        const int written = NetPenTestLog::countMessages("disconnected");
        const qint64 bound = RTcpServer::kDebugLinesPerSecond * (elapsedMs / NetPenLogLimit::kWindowMs + 1);
        QVERIFY2(written <= bound,
                 qPrintable(QString("%1 lines in %2 ms, bound %3").arg(written).arg(elapsedMs).arg(bound)));
        QVERIFY2(waitFor([&] {
                     return NetPenTestLog::countMessages("disconnected") + NetPenTestLog::linesLeftOut() ==
                            kCycles;
                 }),
                 qPrintable(QString("%1 lines written, %2 left out")
                                .arg(NetPenTestLog::countMessages("disconnected"))
                                .arg(NetPenTestLog::linesLeftOut())));
    }
};

QTEST_GUILESS_MAIN(TestNetPenServer)
#include "tst_netpenserver.moc"
