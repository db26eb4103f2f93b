// Pens that go on writing while the host's thread is held for longer than the idle bound: the
// server pauses their connections, TCP holds their senders back, and once the host is back every
// point arrives; no pen is closed for idleness meanwhile, nor called off line when it connects
// again while its old connection is still open.
#include "NetPenFrame.h"
#include "NetPenTestClient.h"
#include "NetPenTestLog.h"
#include "RTcpServer.h"
#include "VloWait.h"

#include <QHash>
#include <QtTest>

using namespace NetPenTest;

namespace {

QByteArray penMac(int n)
{
    return QByteArray::fromHex("0E0E0E0E0E") + char(n);
}

QString penId(int n)
{
    return QString::fromLatin1(penMac(n).toHex().toUpper());
}

// Waits for the 6-byte answer to a MAC frame; whether it came.
bool takeReply(int fd)
{
    QByteArray got;
    const QDeadlineTimer deadline(VloWait::kWaitMs);
    while (got.size() < 6 && !deadline.hasExpired()) {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char chunk[6];
        const ssize_t n = ::recv(fd, chunk, size_t(6 - got.size()), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        got.append(chunk, int(qMax<ssize_t>(n, 0)));
    }
    return got == NetPenFrame::macReply();
}

// Pens on a thread of their own that connect, send their MAC, take the answer and write a point a
// frame every 10 ms, its number counting up, for writeMs. reconnectMs into the writing each
// connects again, as a pen that lost its connection does: the old one is left open and unused, and
// the points go on, in order, on the new one after its MAC. The pens close once the new connection
// is answered.
class ReconnectingPens
{
public:
    ReconnectingPens(quint16 port, int pens, int writeMs, int reconnectMs) : m_sent(size_t(pens))
    {
        m_thread = std::thread([=] { run(port, pens, writeMs, reconnectMs); });
    }
    ~ReconnectingPens()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ReconnectingPens(const ReconnectingPens&) = delete;
    ReconnectingPens& operator=(const ReconnectingPens&) = delete;

    bool hasJoined() const { return m_joined.load(); }
    bool isDone() const { return m_done.load(); }
    int answered() const { return m_answered.load(); }
    int reconnected() const { return m_reconnected.load(); }
    int sent(int n) const { return m_sent[size_t(n)].load(); }

private:
    void run(quint16 port, int pens, int writeMs, int reconnectMs)
    {
        std::vector<int> old;
        std::vector<int> current;
        for (int n = 0; n < pens; ++n) {
            const int fd = connectRaw(port, m_stop);
            if (fd >= 0 && sendRaw(fd, macFrame(penMac(n)), m_stop) && takeReply(fd))
                ++m_answered;
            old.push_back(fd);
        }
        current = old;
        m_joined = true;
        const auto start = std::chrono::steady_clock::now();
        bool reconnected = false;
        for (int p = 1;
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds(writeMs) && !m_stop; ++p) {
            if (!reconnected &&
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(reconnectMs)) {
                reconnected = true;
                for (int n = 0; n < pens; ++n) {
                    current[size_t(n)] = connectRaw(port, m_stop);
                    if (current[size_t(n)] >= 0 && sendRaw(current[size_t(n)], macFrame(penMac(n)), m_stop))
                        ++m_reconnected;
                }
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * p));
            for (int n = 0; n < pens; ++n) {
                if (current[size_t(n)] >= 0 &&
                    sendRaw(current[size_t(n)], frame(quint16(p), point(2, 1, quint16(n), quint16(p), 0)),
                            m_stop))
                    ++m_sent[size_t(n)];
            }
        }
        // Answered before they close: closing with the answer unread would reset the connection.
        for (int n = 0; n < pens && reconnected; ++n) {
            if (current[size_t(n)] >= 0)
                takeReply(current[size_t(n)]);
        }
        m_done = true;
        for (int n = 0; n < pens; ++n) {
            if (old[size_t(n)] >= 0)
                ::close(old[size_t(n)]);
            if (current[size_t(n)] >= 0 && current[size_t(n)] != old[size_t(n)])
                ::close(current[size_t(n)]);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_joined{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_reconnected{0};
    std::vector<std::atomic<int>> m_sent;
    std::thread m_thread;
};

} // namespace

class TestNetPenPause : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NetPenTestLog::keepMessages(NetPenTestLog::Debug::Hidden); }
    void cleanupTestCase() { NetPenTestLog::restoreMessages(); }

    void pensKeptWhileTheHostIsHeld()
    {
        constexpr int kPens = 10;
        // Longer than the idle bound by what a busy machine may add to it: a pen that only the
        // pause keeps from sending would be closed meanwhile.
        constexpr int kHoldMs = RTcpServer::kDefaultIdleTimeoutMs + VloWait::kSlackMs;
        // 100 points a second, each its own frame: the server's queue for the host fills within
        // seconds of the hold, and the kernel's buffers keep the rest of the hold's points.
        constexpr int kWriteMs = kHoldMs + 10000;
        constexpr int kPointsPerPen = kWriteMs / 10;
        RTcpServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setListenPort(0);
        QVERIFY(server.initNetInfo());
        JoiningPens pens(quint16(server.serverPort()), kPens, penMac, VloWait::kWaitMs, kPointsPerPen,
                         kWriteMs);
        QHash<QString, int> points;
        int offline = 0;
        bool held = false;
        connect(&server, &RTcpServer::sigRecvDataCoordinate, this, [&](QString id) {
            ++points[id];
            if (held || !pens.hasJoined())
                return;
            held = true;
            QThread::msleep(kHoldMs);
        });
        connect(&server, &RTcpServer::sigDeviceOffLine, this, [&] { ++offline; });
        VLO_TRY_VERIFY_WITH_TIMEOUT(pens.isDone(), VloWait::kWaitMs + kWriteMs + VloWait::kWaitMs);
        QVERIFY(held);
        const auto enoughPoints = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (points.value(penId(n)) * 100 < pens.sent(n) * 99)
                    return false;
            }
            return true;
        };
        const bool arrived = VloWait::until(enoughPoints, VloWait::kWaitMs);
        int arrivedPoints = 0;
        int sent = 0;
        for (int n = 0; n < kPens; ++n) {
            arrivedPoints += points.value(penId(n));
            sent += pens.sent(n);
        }
        qInfo("host held %d ms; %d of %d pens answered; %d of their %d points arrived", kHoldMs,
              pens.answered(), kPens, arrivedPoints, sent);
        QCOMPARE(pens.answered(), kPens);
        QVERIFY2(sent >= kPens * kPointsPerPen * 99 / 100, qPrintable(QString("%1 points sent").arg(sent)));
        QVERIFY2(arrived, qPrintable(QString("%1 of %2 points").arg(arrivedPoints).arg(sent)));
    }

    // Pens that connect again with their MAC while their old connections are open, and the host
    // is held meanwhile: each pen's new connection takes over from its old one, which closes
    // without calling the pen off line; the points of the old connection reach the host before
    // those of the new one, so every pen's points arrive in order. The pens write for longer than
    // the idle bound after the host is back: an old connection left to it would be closed, the pen
    // called off line while it writes.
    void pensReconnectingWhileTheHostIsHeld()
    {
        constexpr int kPens = 10;
        constexpr int kHoldMs = 15000;
        constexpr int kIdleMs = 3000;
        constexpr int kReconnectMs = 2000;
        constexpr int kWriteMs = kHoldMs + 2 * kIdleMs;
        RTcpServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setListenPort(0);
        server.setIdleTimeout(kIdleMs);
        QVERIFY(server.initNetInfo());
        ReconnectingPens pens(quint16(server.serverPort()), kPens, kWriteMs, kReconnectMs);
        QHash<QString, int> points;
        QHash<QString, int> last;
        QStringList outOfOrder;
        QStringList offLineWhileWriting;
        bool held = false;
        connect(&server, &RTcpServer::sigRecvDataCoordinate, this, [&](QString id, int, ushort, ushort p) {
            ++points[id];
            if (p <= last.value(id) && outOfOrder.size() < 5)
                outOfOrder << QString("%1: %2 after %3").arg(id).arg(p).arg(last.value(id));
            last[id] = p;
            if (held || !pens.hasJoined())
                return;
            held = true;
            QThread::msleep(kHoldMs);
        });
        connect(&server, &RTcpServer::sigDeviceOffLine, this, [&](QString id) {
            const int n = penId(0).left(10) == id.left(10) ? id.right(2).toInt(nullptr, 16) : -1;
            if (n >= 0 && n < kPens && !(pens.isDone() && points.value(id) == pens.sent(n)))
                offLineWhileWriting << QString("%1 after %2 points").arg(id).arg(points.value(id));
        });
        VLO_TRY_VERIFY_WITH_TIMEOUT(pens.isDone(), VloWait::kWaitMs + kWriteMs + VloWait::kWaitMs);
        QVERIFY(held);
        const auto allPoints = [&] {
            for (int n = 0; n < kPens; ++n) {
                if (points.value(penId(n)) < pens.sent(n))
                    return false;
            }
            return true;
        };
        const bool arrived = VloWait::until(allPoints, VloWait::kWaitMs);
        int arrivedPoints = 0;
        int sent = 0;
        for (int n = 0; n < kPens; ++n) {
            arrivedPoints += points.value(penId(n));
            sent += pens.sent(n);
        }
        qInfo("host held %d ms; %d of %d pens answered, %d connected again; %d of their %d points arrived",
              kHoldMs, pens.answered(), kPens, pens.reconnected(), arrivedPoints, sent);
        QCOMPARE(pens.answered(), kPens);
        QCOMPARE(pens.reconnected(), kPens);
        QVERIFY2(offLineWhileWriting.isEmpty(),
                 qPrintable("called off line: " + offLineWhileWriting.join("; ")));
        QVERIFY2(outOfOrder.isEmpty(), qPrintable("out of order: " + outOfOrder.join("; ")));
        QVERIFY2(arrived, qPrintable(QString("%1 of %2 points").arg(arrivedPoints).arg(sent)));
    }
};

QTEST_GUILESS_MAIN(TestNetPenPause)
#include "tst_netpenpause.moc"
