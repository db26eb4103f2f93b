// The 60 slots of the pen server against peers that hold them: connections that come and go
// without end, connections that say nothing, many pens behind one address, and the lines that
// refused peers leave on standard error. Every pen that connects meanwhile is served.
#include "NetPenHostQueue.h"
#include "NetPenLog.h"
#include "NetPenLogLimit.h"
#include "NetPenTestClient.h"
#include "NetPenTestLog.h"
#include "RClientHandle.h"
#include "RTaskManager.h"
#include "RTcpServer.h"
#include "VloWait.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/tcp.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace NetPenTest;

namespace {

// How long the churning peers run beside the pens: long enough for many thousands of their
// connections to come and go while each pen writes its points.
constexpr int kChurnRunMs = 30000;
constexpr int kChurnPeers = 4;
constexpr int kChurnFrames = 2000;
constexpr int kChurnHoldMs = 20;
// For the tests whose pens join one after the other, each waiting for its answer, and write only
// once all have joined: on a busy machine the first ones can be silent for longer than the idle
// bound before they write. The bound has tests of its own; these serve without one.
constexpr int kNoIdleBound = 0;

QByteArray penMac(int n)
{
    return QByteArray::fromHex("0E0E0E0E0E") + char(n);
}

QString penId(int n)
{
    return QString::fromLatin1(penMac(n).toHex().toUpper());
}

// A churning peer's burst: its MAC, then about 100 KB of frames of 31 points each.
QByteArray drainBurst(int peer)
{
    QByteArray records;
    for (int r = 0; r < 31; ++r)
        records += point(2, 1, quint16(r), quint16(peer), 0);
    QByteArray burst = macFrame(QByteArray::fromHex("0D0D0D0D0D") + char(peer));
    for (int f = 1; f <= 400; ++f)
        burst += frame(quint16(f), records);
    return burst;
}

// Frames of 31 points each.
QByteArray pointBurst(int frames)
{
    QByteArray records;
    for (int r = 0; r < 31; ++r)
        records += point(2, 1, quint16(r), 0, 0);
    QByteArray bytes;
    for (int f = 1; f <= frames; ++f)
        bytes += frame(quint16(f), records);
    return bytes;
}

// Sends bytes and the close together, as one segment: the server sees the close as soon as it
// sees the bytes.
bool sendAndClose(int fd, const QByteArray& bytes)
{
    const std::atomic<bool> stop{false};
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof(on)) == 0 && sendRaw(fd, bytes, stop) &&
           ::shutdown(fd, SHUT_WR) == 0;
}

// True once the server has closed its end of a connection (its descriptor is gone, or taken by
// another socket): it has read to the peer's close and handled it.
bool serverEndClosed(int end, const struct stat& before)
{
    struct stat now = {};
    return ::fstat(end, &now) != 0 || now.st_ino != before.st_ino;
}

// Whether a socket can be bound to `address` here: a machine routes all of 127.0.0.0/8 to its
// loopback device, but a container may not.
bool canBindLoopback(const QHostAddress& address)
{
    QTcpSocket socket;
    return socket.bind(address);
}

// A pen played on the test's thread: connected, its MAC sent and answered.
QTcpSocket* servedPen(quint16 port, QObject* parent, int n, const QHostAddress& from = QHostAddress())
{
    QTcpSocket* pen = connectPen(port, parent, from);
    if (!pen)
        return nullptr;
    send(pen, macFrame(penMac(n)));
    if (readBytes(pen, 6, VloWait::kWaitMs) != QByteArray::fromHex("AA6B00010500")) {
        delete pen;
        return nullptr;
    }
    return pen;
}

// Serves pens 0 to count - 1 into `pens`, one after the other: the number of the first pen that
// was not served, or -1 when all were.
int servePens(quint16 port, QObject* parent, int count, std::vector<std::unique_ptr<QTcpSocket>>* pens)
{
    for (int n = 0; n < count; ++n) {
        pens->emplace_back(servedPen(port, parent, n));
        if (!pens->back())
            return n;
    }
    return -1;
}

// Holds the thread that writes a debug line holding `text` inside that line's output, until
// released or for VloWait::kWaitMs at most: whatever else that thread was to do waits, while the
// rest of the process goes on. One at a time.
class ThreadHeldAtLine
{
public:
    explicit ThreadHeldAtLine(const QString& text)
    {
        s_text = text;
        s_held = false;
        s_released = false;
        s_previous = qInstallMessageHandler(handle);
    }
    ~ThreadHeldAtLine()
    {
        release();
        qInstallMessageHandler(s_previous);
    }
    bool isHolding() const { return s_held; }
    void release()
    {
        {
            std::lock_guard<std::mutex> locker(s_lock);
            s_released = true;
        }
        s_wake.notify_all();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(s_text) && !s_held.exchange(true)) {
            std::unique_lock<std::mutex> locker(s_lock);
            s_wake.wait_for(locker, std::chrono::milliseconds(VloWait::kWaitMs), [] { return s_released; });
        }
        s_previous(type, context, message);
    }

    static inline QString s_text;
    static inline std::atomic<bool> s_held{false};
    static inline bool s_released = false;
    static inline std::mutex s_lock;
    static inline std::condition_variable s_wake;
    static inline QtMessageHandler s_previous = nullptr;
};

// Keeps the descriptor of the one connection it accepts, for a connection object the test makes.
class DescriptorServer : public QTcpServer
{
public:
    qintptr descriptor = -1;

protected:
    void incomingConnection(qintptr accepted) override { descriptor = accepted; }
};

} // namespace

class TestNetPenSlots : public QObject
{
    Q_OBJECT

    struct Served
    {
        RTcpServer server;
        QHash<QString, int> points;
        int offline = 0;
        quint16 port = 0;
    };
    std::unique_ptr<Served> serve(int idleTimeoutMs = RTcpServer::kDefaultIdleTimeoutMs,
                                  const QList<QHostAddress>& allowed = {},
                                  const QHostAddress& address = QHostAddress::Any)
    {
        auto served = std::make_unique<Served>();
        served->server.setListenAddress(address);
        served->server.setListenPort(0);
        served->server.setIdleTimeout(idleTimeoutMs);
        served->server.setAllowedPeers(allowed);
        if (!served->server.initNetInfo())
            return nullptr;
        served->port = served->server.serverPort();
        Served* s = served.get();
        connect(&s->server, &RTcpServer::sigRecvDataCoordinate, this,
                [s](QString id, int, ushort, ushort, ushort) { ++s->points[id]; });
        connect(&s->server, &RTcpServer::sigDeviceOffLine, this, [s] { ++s->offline; });
        return served;
    }

private slots:
    void init() { NetPenTestLog::clearMessages(); }
    // The debug lines are kept, not shown: the churning peers would drown the output.
    void initTestCase() { NetPenTestLog::keepMessages(NetPenTestLog::Debug::Hidden); }
    void cleanupTestCase() { NetPenTestLog::restoreMessages(); }

    // Peers that connect, send a burst of MAC frames and close, over and over, beside pens that
    // connect meanwhile and write: every pen is served and its points arrive.
    void churningPeersBesidePens()
    {
        constexpr int kPens = 10;
        constexpr int kPointsPerPen = 100;
        auto served = serve(kNoIdleBound);
        QVERIFY(served);
        ChurningPeers churn(served->port, kChurnPeers, kChurnFrames, kChurnHoldMs);
        // The pens come while the peers churn.
        QVERIFY2(
            waitFor([&] { return churn.cycles() > kChurnPeers; }),
            qPrintable(QString("the churning peers did not get going: %1 connections").arg(churn.cycles())));
        PointWriters pens(served->port, kPens, kPointsPerPen, kChurnRunMs, penMac);
        // The host takes frames until the pens are done; their last points may still be on the
        // way then.
        VLO_TRY_VERIFY_WITH_TIMEOUT(pens.isDone(), kChurnRunMs + VloWait::kWaitMs);
        churn.stop();
        // At least 99 % of each pen's points.
        const auto enoughPoints = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (served->points.value(penId(n)) * 100 < kPointsPerPen * 99)
                    return false;
            }
            return true;
        };
        const bool arrived = VloWait::until(enoughPoints, VloWait::kWaitMs);
        int points = 0;
        for (int n = 0; n < kPens; ++n)
            points += served->points.value(penId(n));
        qInfo("%d churning connections; %d of %d pens answered (%d connections closed unanswered and "
              "tried again), %d of their %d points arrived",
              churn.cycles(), pens.answered(), kPens, pens.retries(), points, kPens * kPointsPerPen);
        for (int n = 0; n < kPens; ++n)
            QVERIFY2(pens.wasAnswered(n), qPrintable(QString("pen %1 was not served").arg(n)));
        QVERIFY2(arrived, VloWait::ranOut(VloWait::kWaitMs).constData());
    }

    // Peers that connect, send their MAC and a burst of points and close at once, over and over,
    // while pens join: every pen is served (never given up for a churning connection), and all of
    // its points arrive, however many closed connections still have frames to hand.
    void drainChurnBesideJoiningPens()
    {
        constexpr int kPens = 10;
        constexpr int kPointsPerPen = 100;
        constexpr int kRunMs = 10000;
        auto served = serve(kNoIdleBound);
        QVERIFY(served);
        ChurningPeers churn(served->port, kChurnPeers, 0, drainBurst);
        // Events taken without pause: the host's pace is its own.
        QVERIFY(waitFor([&] { return churn.cycles() >= kChurnPeers; }));
        PointWriters pens(served->port, kPens, kPointsPerPen, kRunMs, penMac);
        QVERIFY(waitFor([&] { return pens.isDone(); }, kRunMs + VloWait::kWaitMs));
        const int cycles = churn.cycles();
        churn.stop();
        const auto allPoints = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (served->points.value(penId(n)) < pens.sent(n))
                    return false;
            }
            return true;
        };
        const bool arrived = waitFor(allPoints);
        int points = 0;
        int sent = 0;
        for (int n = 0; n < kPens; ++n) {
            points += served->points.value(penId(n));
            sent += pens.sent(n);
        }
        qInfo("%d churning connections; %d of %d pens answered (%d connections closed unanswered and "
              "tried again), %d of their %d points arrived",
              cycles, pens.answered(), kPens, pens.retries(), points, sent);
        for (int n = 0; n < kPens; ++n) {
            QVERIFY2(pens.wasAnswered(n), qPrintable(QString("pen %1 was not served").arg(n)));
            QCOMPARE(pens.sent(n), kPointsPerPen);
        }
        QVERIFY2(arrived, qPrintable(QString("%1 of %2 points: %3")
                                         .arg(points)
                                         .arg(sent)
                                         .arg(QString::fromLatin1(VloWait::ranOut(VloWait::kWaitMs)))));
    }

    // A pen that connects again and again, each time closing at once, while every drain place is
    // taken: its oldest connection, closed with frames still to hand, waits in its slot for a
    // place, and its newer connections, each waiting for the one before, take the places as they
    // free up. Waiting for an older connection, they hand nothing: the oldest still gets a place,
    // and every connection's frames arrive.
    void newerConnectionsWaitingLeaveThePlaceToTheOldest()
    {
        constexpr int kDrainers = RTaskManager::kDrainPlaces;
        constexpr int kNewer = RTaskManager::kDrainPlaces;
        constexpr int kDrainerFrames = 20;
        constexpr int kOldestFrames = 20;
        auto served = serve(kNoIdleBound, {}, QHostAddress::LocalHost);
        QVERIFY(served);
        // A slow host: the drain places stay taken while the pen's connections come.
        connect(&served->server, &RTcpServer::sigRecvDataCoordinate, this, [] { QThread::usleep(200); });
        const std::atomic<bool> stop{false};
        const int pen = kDrainers;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        const int unserved = servePens(served->port, this, pen + 1, &sockets);
        QVERIFY2(unserved < 0, qPrintable(QString("pen %1 was not served").arg(unserved)));
        // The pen's newer connections are taken before the host is behind: a host that is behind
        // accepts late.
        std::vector<std::unique_ptr<QTcpSocket>> newer;
        for (int n = 0; n < kNewer; ++n) {
            newer.emplace_back(connectPen(served->port, this));
            QVERIFY(newer.back());
            QVERIFY(waitForServerEnd(newer.back().get()) >= 0);
        }
        // The drainers close with frames enough to hold every place for a while.
        for (int n = 0; n < kDrainers; ++n)
            QVERIFY(sendAndClose(int(sockets[size_t(n)]->socketDescriptor()), pointBurst(kDrainerFrames)));
        // The pen's oldest connection writes more than its share of the host's queue, and closes
        // once the server has read it all: it waits in its slot with most of its frames to hand.
        QTcpSocket* oldest = sockets[size_t(pen)].get();
        const int oldestEnd = waitForServerEnd(oldest);
        QVERIFY(oldestEnd >= 0);
        QVERIFY(sendRaw(int(oldest->socketDescriptor()), pointBurst(kOldestFrames), stop));
        VLO_TRY_VERIFY(serverReadAll(oldest, oldestEnd));
        QCOMPARE(::shutdown(int(oldest->socketDescriptor()), SHUT_WR), 0);
        // The newer connections: each the pen's MAC and a point, and closed.
        for (const auto& socket : newer)
            QVERIFY(sendAndClose(int(socket->socketDescriptor()),
                                 macFrame(penMac(pen)) + frame(1, point(2, 1, 0, 0, 0))));
        const int expected = kOldestFrames * 31 + kNewer;
        const bool arrived = waitFor([&] {
            for (int n = 0; n < kDrainers; ++n) {
                if (served->points.value(penId(n)) < kDrainerFrames * 31)
                    return false;
            }
            return served->points.value(penId(pen)) >= expected;
        });
        QVERIFY2(arrived, qPrintable(QString("%1 of the pen's %2 points arrived: %3")
                                         .arg(served->points.value(penId(pen)))
                                         .arg(expected)
                                         .arg(QString::fromLatin1(VloWait::ranOut(VloWait::kWaitMs)))));
        for (int n = 0; n < kDrainers; ++n)
            QCOMPARE(served->points.value(penId(n)), kDrainerFrames * 31);
    }

    // Every connection the server allows is alive: the drain places are taken by closed pens with
    // frames for a host that is behind, and a pen that closes waits in its slot for a place. When
    // one more connection comes, a connection must give way. A pen that closed with frames of its
    // own is not taken for one that has handed everything: a draining one gives way, as when room
    // is made. A pen that closed with everything handed loses nothing by going: it gives way, and
    // every drainer hands all of its frames.
    void closedPenWaitingForAPlace_data()
    {
        QTest::addColumn<int>("penFrames");
        QTest::newRow("frames to hand") << 2;
        QTest::newRow("everything handed") << 0;
    }
    void closedPenWaitingForAPlace()
    {
        QFETCH(int, penFrames);
        constexpr int kDrainers = RTaskManager::kDrainPlaces;
        constexpr int kFillers = RTaskManager::kDrainPlaces;
        // More signals than several turns of the host's event loop take from a drainer.
        constexpr int kDrainerFrames = 60;
        static_assert(RTcpServer::kMaxPens + kFillers == RTaskManager::kMaxConnections,
                      "the fillers bring the server to as many connections as it allows");
        auto served = serve(kNoIdleBound, {}, QHostAddress::LocalHost);
        QVERIFY(served);
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        std::vector<int> ends;
        std::vector<struct stat> endsBefore;
        const int unserved = servePens(served->port, this, RTcpServer::kMaxPens, &pens);
        QVERIFY2(unserved < 0, qPrintable(QString("pen %1 was not served").arg(unserved)));
        const int pen = kDrainers;
        for (int n = 0; n <= pen; ++n) {
            ends.push_back(waitForServerEnd(pens[size_t(n)].get()));
            QVERIFY(ends.back() >= 0);
            endsBefore.emplace_back();
            QCOMPARE(::fstat(ends.back(), &endsBefore.back()), 0);
        }
        // From here on the host is behind because the test's thread, the host's, turns its event
        // loop only where it says so: what the connections hand it waits.
        for (int n = 0; n < kDrainers; ++n)
            QVERIFY(sendAndClose(int(pens[size_t(n)]->socketDescriptor()), pointBurst(kDrainerFrames)));
        const std::atomic<bool> stop{false};
        const auto waitWithoutHost = [](const std::function<bool()>& pred) {
            QDeadlineTimer deadline(VloWait::kWaitMs);
            while (!pred()) {
                if (deadline.hasExpired())
                    return false;
                QThread::usleep(200);
            }
            return true;
        };
        QVERIFY2(waitWithoutHost([&] {
                     for (int n = 0; n < kDrainers; ++n) {
                         if (!serverEndClosed(ends[size_t(n)], endsBefore[size_t(n)]))
                             return false;
                     }
                     return true;
                 }),
                 "the drainers' closes were not seen");
        // Every place is taken: the pen's close finds none, and its frames wait in its slot.
        QVERIFY(sendAndClose(int(pens[size_t(pen)]->socketDescriptor()), pointBurst(penFrames)));
        QVERIFY2(waitWithoutHost([&] { return serverEndClosed(ends[size_t(pen)], endsBefore[size_t(pen)]); }),
                 "the pen's close was not seen");

        // The slots the drainers gave up: taken by pens that say who they are.
        const auto rawPen = [&](int n) {
            std::unique_ptr<QTcpSocket> socket;
            const int fd = connectRaw(served->port, stop);
            if (fd < 0 || !sendRaw(fd, macFrame(penMac(n)), stop))
                return socket;
            socket.reset(new QTcpSocket(this));
            socket->setSocketDescriptor(fd);
            return socket;
        };
        const auto acceptedWithHostBehind = [&](const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
            return waitWithoutHost([&] {
                QCoreApplication::processEvents();
                for (const auto& socket : sockets) {
                    if (serverEnd(socket.get()) < 0)
                        return false;
                }
                return true;
            });
        };
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        for (int n = 0; n < kFillers; ++n) {
            fillers.emplace_back(rawPen(100 + n));
            QVERIFY(fillers.back());
        }
        QVERIFY2(acceptedWithHostBehind(fillers), "the fillers were not accepted");
        for (const auto& filler : fillers) {
            QByteArray answer;
            const int fd = int(filler->socketDescriptor());
            QVERIFY2(waitWithoutHost([&] {
                         char bytes[6];
                         const ssize_t got =
                             ::recv(fd, bytes, sizeof(bytes) - size_t(answer.size()), MSG_DONTWAIT);
                         answer.append(bytes, int(qMax<ssize_t>(got, 0)));
                         return answer.size() >= 6;
                     }),
                     "a filler was not answered");
            QCOMPARE(answer, QByteArray::fromHex("AA6B00010500"));
        }
        for (int n = 0; n < kDrainers; ++n)
            QVERIFY2(served->points.value(penId(n)) < kDrainerFrames * 31,
                     "a drainer handed everything before the server was full");

        // One more: it is accepted once a connection has given way.
        std::vector<std::unique_ptr<QTcpSocket>> last;
        last.emplace_back(rawPen(200));
        QVERIFY(last.back());
        QVERIFY2(acceptedWithHostBehind(last), "the last connection was not accepted");

        const bool arrived = waitFor([&] { return served->points.value(penId(pen)) >= penFrames * 31; });
        QVERIFY2(arrived, qPrintable(QString("%1 of the pen's %2 points arrived: %3")
                                         .arg(served->points.value(penId(pen)))
                                         .arg(penFrames * 31)
                                         .arg(QString::fromLatin1(VloWait::ranOut(VloWait::kWaitMs)))));
        // The connection that gave way was the pen's when it had handed everything; otherwise a
        // drainer's, one with frames still to hand, unless one had handed all of its own by then.
        int complete = 0;
        VLO_TRY_COMPARE(served->offline, kDrainers + 1);
        for (int n = 0; n < kDrainers; ++n)
            complete += served->points.value(penId(n)) == kDrainerFrames * 31 ? 1 : 0;
        QVERIFY2(complete >= (penFrames == 0 ? kDrainers : kDrainers - 1),
                 qPrintable(QString("%1 of %2 drainers handed everything").arg(complete).arg(kDrainers)));
    }

    // A new connection from an address that has lost its safety holds it while its complete first
    // frame waits for its thread: a pen whose MAC came after its accept, to a thread busy with
    // another connection, is not given up for a pen that comes meanwhile, and is served.
    void firstFrameWaitingForItsThreadKeepsTheGrace()
    {
        const QHostAddress forfeited("127.0.0.5");
        if (!canBindLoopback(forfeited))
            QSKIP("the address that loses its safety cannot be bound here");
        auto served = serve(kNoIdleBound, {}, QHostAddress::LocalHost);
        QVERIFY(served);
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        const int unserved = servePens(served->port, this, RTcpServer::kMaxPens - 1, &pens);
        QVERIFY2(unserved < 0, qPrintable(QString("pen %1 was not served").arg(unserved)));
        // A connection that closes inside its first seconds without a MAC: its address loses the
        // safety of young connections for a while.
        {
            std::unique_ptr<QTcpSocket> quitter(connectPen(served->port, this, forfeited));
            QVERIFY(quitter);
            QVERIFY(waitForServerEnd(quitter.get()) >= 0);
            quitter->abort();
        }
        VLO_TRY_COMPARE(served->offline, 1);
        // The last slot's pen closes: its slot is free, and its thread is held as it goes off
        // line, with the slot given up already.
        const int holder = RTcpServer::kMaxPens - 1;
        pens.emplace_back(servedPen(served->port, this, holder));
        QVERIFY(pens.back());
        ThreadHeldAtLine held(QStringLiteral("disconnected"));
        pens.back()->disconnectFromHost();
        QVERIFY2(waitFor([&] { return held.isHolding(); }), "the closing pen's thread was not held");

        // The pen from that address takes the free slot, on the held thread, and its MAC comes
        // after its accept: it waits in the kernel for the thread.
        QElapsedTimer young;
        young.start();
        std::unique_ptr<QTcpSocket> late(connectPen(served->port, this, forfeited));
        QVERIFY(late);
        const int lateEnd = waitForServerEnd(late.get());
        QVERIFY(lateEnd >= 0);
        const QByteArray lateMac = macFrame(penMac(RTcpServer::kMaxPens));
        send(late.get(), lateMac);
        // The loopback may hand the bytes on later than the write returns: the next pen comes
        // once the whole frame is in the server's kernel.
        QVERIFY2(waitFor([&] {
                     int unread = 0;
                     return ::ioctl(lateEnd, SIOCINQ, &unread) == 0 && unread >= lateMac.size();
                 }),
                 "the first pen's MAC frame did not reach the server's kernel");
        // Another pen comes while the first is young, its MAC there when it is accepted: it may
        // have a connection told to give way for it.
        const std::atomic<bool> stop{false};
        const int nextFd = connectRaw(served->port, stop);
        QVERIFY(nextFd >= 0);
        QVERIFY(sendRaw(nextFd, macFrame(penMac(RTcpServer::kMaxPens + 1)), stop));
        QTcpSocket next;
        QVERIFY(next.setSocketDescriptor(nextFd));
        QVERIFY(waitForServerEnd(&next) >= 0);
        if (young.elapsed() >= RTaskManager::kGraceMs)
            QSKIP("the second pen came after the first one's safety had ended: too slow a machine");
        held.release();

        QCOMPARE(readBytes(late.get(), 6), QByteArray::fromHex("AA6B00010500"));
        QCOMPARE(late->state(), QAbstractSocket::ConnectedState);
        send(late.get(), frame(1, point(2, 1, 1, 0, 0)));
        VLO_TRY_COMPARE(served->points.value(penId(RTcpServer::kMaxPens)), 1);
    }

    // A peer refused for claiming a live pen's MAC from another address did send a MAC frame: its
    // close costs its address nothing. A young connection of that address keeps its safety while
    // a pen waits for a slot, and gives way only once its first seconds are over.
    void refusedClaimantKeepsItsAddressSafe()
    {
        const QHostAddress claimant("127.0.0.5");
        if (!canBindLoopback(claimant))
            QSKIP("the claimant's address cannot be bound here");
        auto served = serve(kNoIdleBound, {}, QHostAddress::LocalHost);
        QVERIFY(served);
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        const int unserved = servePens(served->port, this, RTcpServer::kMaxPens - 1, &pens);
        QVERIFY2(unserved < 0, qPrintable(QString("pen %1 was not served").arg(unserved)));
        {
            std::unique_ptr<QTcpSocket> refused(connectPen(served->port, this, claimant));
            QVERIFY(refused);
            send(refused.get(), macFrame(penMac(0)));
            VLO_TRY_COMPARE(refused->state(), QAbstractSocket::UnconnectedState);
        }
        VLO_TRY_COMPARE(served->offline, 1);

        // Timed from before its connect, so the time seen here is never less than its age.
        QElapsedTimer young;
        young.start();
        std::unique_ptr<QTcpSocket> quiet(connectPen(served->port, this, claimant));
        QVERIFY(quiet);
        QVERIFY(waitForServerEnd(quiet.get()) >= 0);
        std::unique_ptr<QTcpSocket> pen(connectPen(served->port, this));
        QVERIFY(pen);
        send(pen.get(), macFrame(penMac(RTcpServer::kMaxPens)));
        VLO_TRY_COMPARE_WITH_TIMEOUT(quiet->state(), QAbstractSocket::UnconnectedState,
                                     RTaskManager::kGraceMs + VloWait::kWaitMs);
        QVERIFY2(young.elapsed() >= RTaskManager::kGraceMs,
                 qPrintable(QString("the young connection gave way after %1 ms").arg(young.elapsed())));
        QCOMPARE(readBytes(pen.get(), 6), QByteArray::fromHex("AA6B00010500"));
    }

    // A complete first frame that the socket has read but the connection has not cut yet still
    // waits: the kernel shows nothing of it any more, and the grace it keeps must not end there.
    void firstFrameTakenBySocketStillWaits()
    {
        DescriptorServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QTcpSocket pen;
        pen.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QVERIFY2(waitFor([&] { return listener.descriptor >= 0; }), "the connection was not accepted");
        RTaskManager manager;
        NetPenLogLimit debugLimit;
        NetPenLogLimit logLimit;
        NetPenHostQueue queue;
        RClientHandle handle(listener.descriptor, &manager, &debugLimit, &logLimit, &queue, kNoIdleBound);
        QCOMPARE(handle.state(), QAbstractSocket::ConnectedState);
        // The connection does not see what its socket reads, as between the read and the cut.
        handle.blockSignals(true);
        QVERIFY(!handle.firstFrameWaiting());

        send(&pen, macFrame(penMac(0)));
        QVERIFY2(waitFor([&] { return handle.firstFrameWaiting(); }), "the frame was not seen in the kernel");
        QVERIFY2(waitFor([&] { return handle.bytesAvailable() >= macFrame(penMac(0)).size(); }),
                 "the socket did not read the frame");
        QVERIFY(handle.firstFrameWaiting());
    }

    // Every slot is held by a pen; one of them writes a long stream and closes while the host is
    // slow to take it. Its slot serves a new pen at once, while the closed connection still hands
    // its frames, and every one of them arrives.
    void closedConnectionFreesItsSlotAtOnce_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("partlyUnread");
        // The stream fits what the server reads ahead: its socket sees the peer close.
        QTest::newRow("stream read whole") << 3000 << false;
        // More than the server reads ahead of the host: the close waits in the kernel behind the
        // rest.
        QTest::newRow("stream partly unread") << 20000 << true;
    }
    void closedConnectionFreesItsSlotAtOnce()
    {
        QFETCH(int, frames);
        QFETCH(bool, partlyUnread);
        // On IPv4, where the server's end of a connection can be found.
        auto served = serve(RTcpServer::kDefaultIdleTimeoutMs, {}, QHostAddress::LocalHost);
        QVERIFY(served);
        // The host takes the closing pen's frames slowly until a new pen is served.
        bool slow = true;
        connect(&served->server, &RTcpServer::sigPacketIndex, this, [&](QString id) {
            if (slow && id == penId(0))
                QThread::usleep(1000);
        });
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        const int unserved = servePens(served->port, this, RTcpServer::kMaxPens, &pens);
        QVERIFY2(unserved < 0, qPrintable(QString("pen %1 was not served").arg(unserved)));
        QByteArray stream;
        for (int f = 1; f <= frames; ++f)
            stream += frame(quint16(f), point(2, 1, quint16(f), 0, 0));
        QTcpSocket* closing = pens.front().get();
        const int end = waitForServerEnd(closing);
        QVERIFY(end >= 0);
        struct stat endBefore = {};
        QCOMPARE(::fstat(end, &endBefore), 0);
        // Room in the kernels for the whole stream and the close behind it.
        constexpr int kKernelBuffer = 1 << 20;
        QCOMPARE(::setsockopt(int(closing->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &kKernelBuffer,
                              sizeof(kKernelBuffer)),
                 0);
        QCOMPARE(::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kKernelBuffer, sizeof(kKernelBuffer)), 0);
        closing->write(stream);
        closing->disconnectFromHost();
        VLO_TRY_COMPARE(closing->state(), QAbstractSocket::UnconnectedState);
        if (partlyUnread) {
            // The server's kernel has the close, behind bytes the server has not read.
            pollfd closed = {end, POLLRDHUP, 0};
            VLO_TRY_VERIFY(::poll(&closed, 1, 0) > 0 && (closed.revents & POLLRDHUP));
            int unread = 0;
            QVERIFY(::ioctl(end, SIOCINQ, &unread) == 0 && unread > 0);
        } else {
            // The server has seen the close: its socket is closed, its frames still to hand.
            VLO_TRY_VERIFY(serverEndClosed(end, endBefore));
        }
        QVERIFY(served->points.value(penId(0)) < frames);

        std::unique_ptr<QTcpSocket> next(servedPen(served->port, this, RTcpServer::kMaxPens));
        QVERIFY2(next, "the closed connection's slot did not serve a new pen");
        // The closed connection had frames still to hand when its slot went to the new pen.
        QCOMPARE(served->offline, 0);
        QVERIFY(served->points.value(penId(0)) < frames);
        slow = false;
        VLO_TRY_COMPARE(served->points.value(penId(0)), frames);
        VLO_TRY_COMPARE(served->offline, 1);
        send(next.get(), frame(1, point(2, 1, 1, 0, 0)));
        VLO_TRY_COMPARE(served->points.value(penId(RTcpServer::kMaxPens)), 1);
    }

    // 60 connections hold every slot, then 10 pens come. Connections that never sent a MAC give
    // their slots up to the pens at once; connections of pens that went silent after their MAC are
    // closed once the idle bound has passed, and the pens that were refused meanwhile are served
    // when they try again.
    void slotsHeldBySilentConnections_data()
    {
        QTest::addColumn<bool>("sendMac");
        QTest::addColumn<int>("idleTimeoutMs");
        // No idle bound: only the slots of connections that never said who they are can go.
        QTest::newRow("never a MAC") << false << 0;
        // Short beside the default bound, long beside setting up 60 connections.
        QTest::newRow("silent after their MAC") << true << 5000;
    }
    void slotsHeldBySilentConnections()
    {
        QFETCH(bool, sendMac);
        QFETCH(int, idleTimeoutMs);
        constexpr int kPens = 10;
        auto served = serve(idleTimeoutMs);
        QVERIFY(served);
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int n = 0; n < RTcpServer::kMaxPens; ++n) {
            silent.emplace_back(connectPen(served->port, this));
            QVERIFY(silent.back());
            if (sendMac)
                send(silent.back().get(), macFrame(penMac(100 + n)));
        }
        // All answered: every slot is taken by a pen that has said who it is.
        for (const auto& socket : silent) {
            if (sendMac)
                QCOMPARE(readBytes(socket.get(), 6), QByteArray::fromHex("AA6B00010500"));
        }
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        for (int n = 0; n < kPens; ++n) {
            // A pen whose connection is closed tries again, as a pen does.
            QTcpSocket* pen = nullptr;
            VLO_TRY_VERIFY_WITH_TIMEOUT((pen = servedPen(served->port, this, n)) != nullptr,
                                        idleTimeoutMs + VloWait::kWaitMs);
            pens.emplace_back(pen);
            send(pen, frame(1, point(2, 1, quint16(n), 0, 0)));
        }
        VLO_TRY_VERIFY([&] {
            for (int n = 0; n < kPens; ++n) {
                if (served->points.value(penId(n)) != 1)
                    return false;
            }
            return true;
        }());
        // The silent connections that gave way were closed.
        VLO_TRY_VERIFY([&] {
            int closed = 0;
            for (const auto& socket : silent)
                closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
            return closed >= kPens;
        }());
    }

    // 60 peers hold every slot with bytes that form no frame, or with a MAC frame that carries no
    // MAC, and each connects again as soon as it is closed; 10 pens join once the peers are past
    // their first seconds. Peers that also close and reopen on their own inside the time a new
    // connection is safe from eviction lose that safety for their address: they cannot keep
    // every connection young. From one address, the pens' too, or from so many addresses that
    // none comes again while it has lost that safety: however many addresses they use, only so
    // many young connections are safe at once. The pens, which try again half a second after
    // they are closed unanswered, are served in about the time a new connection is safe from
    // eviction, and their points arrive.
    void pensServedBesidePeersHoldingBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<int>("addresses");
        QTest::newRow("one byte") << QByteArray(1, '\0') << false << 1;
        QTest::newRow("half a frame") << frame(1, point(2, 1, 1, 2, 3)).left(6) << false << 1;
        QTest::newRow("empty MAC") << macFrame(QByteArray()) << false << 1;
        QTest::newRow("one byte, reopening") << QByteArray(1, '\0') << true << 1;
        QTest::newRow("nothing, reopening") << QByteArray() << true << 1;
        QTest::newRow("empty MAC, reopening") << macFrame(QByteArray()) << true << 1;
        QTest::newRow("nothing, reopening, 1024 addresses") << QByteArray() << true << 1024;
        QTest::newRow("one byte, reopening, 1024 addresses") << QByteArray(1, '\0') << true << 1024;
    }
    void pensServedBesidePeersHoldingBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reopen);
        QFETCH(int, addresses);
        if (addresses > 1 && !canBindLoopback(QHostAddress("127.1.0.1")))
            QSKIP("no address of 127.1.0.0/16 can be bound here");
        constexpr int kPens = 10;
        constexpr int kPointsPerPen = 100;
        // Past the peers' grace, with room for a busy machine to have accepted them all.
        constexpr int kPeersAheadMs = RTaskManager::kGraceMs + 1000;
        constexpr int kJoinMs = RTaskManager::kGraceMs + VloWait::kSlackMs;
        // A pen closed unanswered tries again at a pen's pace, not in the instant a peer's slot is
        // free between its connections.
        constexpr int kPenRetryMs = 500;
        // Always inside the grace of their connections.
        constexpr int kReopenMinMs = RTaskManager::kGraceMs * 3 / 4;
        constexpr int kReopenMaxMs = RTaskManager::kGraceMs * 19 / 20;
        auto served = serve();
        QVERIFY(served);
        HoldingPeers peers(served->port, RTcpServer::kMaxPens, bytes, reopen ? kReopenMinMs : 0,
                           reopen ? kReopenMaxMs : 0, addresses);
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(waitFor([&] { return peers.connections() >= RTcpServer::kMaxPens; }),
                 qPrintable(QString("%1 peers connected").arg(peers.connections())));
        QVERIFY(waitFor([&] { return clock.elapsed() >= kPeersAheadMs; }, kPeersAheadMs));
        JoiningPens pens(served->port, kPens, penMac, kJoinMs, kPointsPerPen, 2000, kPenRetryMs);
        VLO_TRY_VERIFY_WITH_TIMEOUT(pens.isDone(), kJoinMs + VloWait::kWaitMs);
        const auto enoughPoints = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (served->points.value(penId(n)) * 100 < kPointsPerPen * 95)
                    return false;
            }
            return true;
        };
        const bool arrived = VloWait::until(enoughPoints, VloWait::kWaitMs);
        const int peerConnections = peers.connections();
        peers.stop();
        qint64 lastAnswer = 0;
        int points = 0;
        for (int n = 0; n < kPens; ++n) {
            lastAnswer = qMax(lastAnswer, pens.answeredAfter(n));
            points += served->points.value(penId(n));
        }
        qInfo("%d peer connections; %d of %d pens answered, the last after %lld ms, %d connections "
              "refused; %d of their %d points arrived",
              peerConnections, pens.answered(), kPens, lastAnswer, pens.refused(), points,
              kPens * kPointsPerPen);
        for (int n = 0; n < kPens; ++n)
            QVERIFY2(pens.answeredAfter(n) >= 0, qPrintable(QString("pen %1 was not served").arg(n)));
        QVERIFY2(arrived, qPrintable(QString("%1 of %2 points").arg(points).arg(kPens * kPointsPerPen)));
    }

    // A new connection that sends the MAC of a pen on line. From the pen's own address, or once
    // the pen's connection has been silent for the take-over bound, it is the pen come again: it
    // takes over at once, the pen is never called off line and its points arrive in order, the
    // old connection's first. From any other address while the pen writes, it is closed
    // unanswered, again and again, and the pen goes on untouched: its connection stays, none of
    // its points is lost and none of the newcomer's stands under its id.
    void newConnectionOfAPensMac_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("silentFirst");
        QTest::addColumn<int>("claims");
        QTest::addColumn<bool>("takesOver");
        QTest::newRow("own address, while writing") << "127.0.0.1" << false << 1 << true;
        QTest::newRow("another address, while writing") << "127.0.0.2" << false << 5 << false;
        QTest::newRow("another address, after silence") << "127.0.0.2" << true << 1 << true;
    }
    void newConnectionOfAPensMac()
    {
        QFETCH(QString, from);
        QFETCH(bool, silentFirst);
        QFETCH(int, claims);
        QFETCH(bool, takesOver);
        if (!canBindLoopback(QHostAddress(from)))
            QSKIP("the newcomer's address cannot be bound here");
        constexpr int kPointsPerRound = 50;
        // A point's first value: its number in the pen's stream; a foreign peer's are above.
        constexpr quint16 kForeign = 10000;
        const auto pointFrame = [](int n) { return frame(quint16(n), point(2, 1, quint16(n), 0, 0)); };
        auto served = serve();
        QVERIFY(served);
        QVector<int> values;
        int penOffline = 0;
        connect(&served->server, &RTcpServer::sigRecvDataCoordinate, this,
                [&](QString id, int, ushort first) {
                    if (id == penId(0))
                        values << first;
                });
        connect(&served->server, &RTcpServer::sigDeviceOffLine, this,
                [&](QString id) { penOffline += id == penId(0) ? 1 : 0; });

        std::unique_ptr<QTcpSocket> pen(servedPen(served->port, this, 0, QHostAddress("127.0.0.1")));
        QVERIFY(pen);
        int sent = 0;
        const auto write = [&](QTcpSocket* socket, int count) {
            QByteArray bytes;
            for (int n = 0; n < count; ++n)
                bytes += pointFrame(++sent);
            send(socket, bytes);
        };
        write(pen.get(), kPointsPerRound);
        VLO_TRY_COMPARE(values.size(), sent);
        if (silentFirst) {
            QElapsedTimer silence;
            silence.start();
            QVERIFY(waitFor([&] { return silence.elapsed() > RTaskManager::kTakeOverSilenceMs + 500; },
                            RTaskManager::kTakeOverSilenceMs + VloWait::kWaitMs));
        }

        for (int claim = 0; claim < claims; ++claim) {
            std::unique_ptr<QTcpSocket> newcomer(connectPen(served->port, this, QHostAddress(from)));
            QVERIFY(newcomer);
            QCOMPARE(newcomer->localAddress(), QHostAddress(from));
            QByteArray foreign;
            for (int n = 0; n < 5; ++n)
                foreign += frame(quint16(kForeign + n), point(2, 1, quint16(kForeign + n), 0, 0));
            // The pen writes on meanwhile, unless it has gone silent. Before its own take-over its
            // round reaches the server ahead of the newcomer's MAC: the old connection hands what
            // it has received when the new one claims its MAC (a pen that has connected again
            // writes on its new connection only), and a round still on its way then may be cut.
            const bool writesOn = !silentFirst;
            if (writesOn && takesOver) {
                write(pen.get(), kPointsPerRound);
                QVERIFY2(waitFor([&] { return acknowledged(pen.get()); }),
                         "the pen's round did not reach the server");
            }
            send(newcomer.get(), macFrame(penMac(0)) + (takesOver ? QByteArray() : foreign));
            if (writesOn && !takesOver)
                write(pen.get(), kPointsPerRound);
            if (takesOver) {
                QCOMPARE(readBytes(newcomer.get(), 6), QByteArray::fromHex("AA6B00010500"));
                VLO_TRY_COMPARE(pen->state(), QAbstractSocket::UnconnectedState);
                pen = std::move(newcomer);
                write(pen.get(), kPointsPerRound);
            } else {
                QVERIFY2(readBytes(newcomer.get(), 6).isEmpty(), "the newcomer was answered");
                VLO_TRY_COMPARE(newcomer->state(), QAbstractSocket::UnconnectedState);
                QCOMPARE(pen->state(), QAbstractSocket::ConnectedState);
            }
        }
        write(pen.get(), kPointsPerRound);
        VLO_TRY_VERIFY2(values.size() >= sent,
                        qPrintable(QString("%1 of %2 points arrived").arg(values.size()).arg(sent)));
        QVector<int> expected;
        for (int n = 1; n <= sent; ++n)
            expected << n;
        QCOMPARE(values, expected);
        QCOMPARE(pen->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(penOffline, 0);
    }

    // A school's pens behind one router share its address: each is served.
    void pensBehindOneAddress()
    {
        constexpr int kPens = 20;
        auto served = serve();
        QVERIFY(served);
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        for (int n = 0; n < kPens; ++n) {
            pens.emplace_back(servedPen(served->port, this, n, QHostAddress("127.0.0.3")));
            QVERIFY2(pens.back(), qPrintable(QString("pen %1 was not served").arg(n)));
            QCOMPARE(pens.back()->localAddress(), QHostAddress("127.0.0.3"));
            send(pens.back().get(), frame(1, point(2, 1, quint16(n), 0, 0)));
        }
        VLO_TRY_COMPARE(served->points.size(), kPens);
    }

    // A peer that is not allowed and connects without end: each refusal is a debug line within the
    // server's limit of lines a second, or is counted among those left out.
    void refusedPeerLinesWithinLimit()
    {
        constexpr int kConnections = 600;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString configPath = NetPenTestLog::writeConfig(dir.path(), "DEBUG");
        QVERIFY(!configPath.isEmpty());
        NetPenLog::instance()->init(configPath);
        const auto refusedLines = [&dir] {
            QFile log(dir.filePath("netpen.log"));
            return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("refused peer ")) : 0;
        };

        auto served = serve(RTcpServer::kDefaultIdleTimeoutMs, {QHostAddress("127.0.0.1")});
        QVERIFY(served);
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < kConnections; ++n) {
            QTcpSocket* peer = connectPen(served->port, this, QHostAddress("127.0.0.4"));
            QVERIFY(peer);
            VLO_TRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
            delete peer;
        }
        const qint64 elapsedMs = clock.elapsed();
        const int written = refusedLines();
        const qint64 bound = RTcpServer::kDebugLinesPerSecond * (elapsedMs / NetPenLogLimit::kWindowMs + 1);
        QVERIFY2(written <= bound,
                 qPrintable(QString("%1 lines in %2 ms, bound %3").arg(written).arg(elapsedMs).arg(bound)));
        VLO_TRY_COMPARE(refusedLines() + NetPenTestLog::linesLeftOut(), kConnections);
        // The pen that is allowed is still served.
        std::unique_ptr<QTcpSocket> pen(servedPen(served->port, this, 0, QHostAddress("127.0.0.1")));
        QVERIFY(pen);
    }
};

QTEST_GUILESS_MAIN(TestNetPenSlots)
#include "tst_netpenslots.moc"
