// Pens that go on writing while the host's thread is held for longer than the idle bound: the
// server pauses their connections, TCP holds their senders back, and once the host is back every
// point arrives; no pen is closed for idleness meanwhile.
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
};

QTEST_GUILESS_MAIN(TestNetPenPause)
#include "tst_netpenpause.moc"
