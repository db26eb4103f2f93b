// Seeded random and mutated frame streams from several pens at once, under the address and
// undefined-behaviour sanitizers: nothing crashes or leaks, every thread comes back, and a
// well-formed pen is still understood afterwards. A connection refused just before the server goes
// leaves nothing behind that outlives the server.
//
// NETPEN_FUZZ_SECONDS sets the run time (default 4; a minute for a thorough run by hand),
// NETPEN_FUZZ_SEED the seed (printed, so a failing run can be repeated).
#include "NetPenLog.h"
#include "NetPenTestClient.h"
#include "NetPenTestLog.h"
#include "RTaskManager.h"
#include "RTcpServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace NetPenTest;

namespace {

QtMessageHandler g_previousHandler = nullptr;
// The server's debug lines (one per name, MAC and disconnection) would drown the output.
void dropDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg)
        g_previousHandler(type, context, text);
}

int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

class StreamMaker
{
public:
    explicit StreamMaker(quint32 seed) : m_random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    QByteArray bytes(int n)
    {
        QByteArray out(n, '\0');
        for (char& c : out)
            c = char(below(256));
        return out;
    }

    // A frame as a pen would send it: points, or one of the commands.
    QByteArray wellFormed()
    {
        switch (below(6)) {
        case 0:
            return frame(0, QByteArray(1, char(0x38)) + bytes(1));
        case 1:
            return frame(0, QByteArray(1, char(0x39)) + bytes(below(40)));
        case 2:
            return frame(0, QByteArray(1, char(0x47)) + bytes(2));
        case 3:
            return macFrame(bytes(6));
        default: {
            QByteArray records;
            const int count = 1 + below(31);
            for (int r = 0; r < count; ++r)
                records += point(below(4) == 0 ? quint8(below(256)) : 2, quint8(below(256)),
                                 quint16(below(22600)), quint16(below(16650)), quint16(below(65536)));
            return frame(quint16(1 + below(65535)), records + bytes(below(8)));
        }
        }
    }

    // A frame with some bytes changed, its length wrong, or cut short.
    QByteArray mutated()
    {
        QByteArray f = wellFormed();
        switch (below(4)) {
        case 0:
            for (int flips = 1 + below(3); flips > 0; --flips)
                f[below(f.size())] = char(below(256));
            break;
        case 1:
            f[3] = char(below(256));
            break;
        case 2:
            f.truncate(below(f.size()));
            break;
        default:
            f.insert(below(f.size()), bytes(1 + below(4)));
            break;
        }
        return f;
    }

    QByteArray chunk()
    {
        switch (below(5)) {
        case 0:
            return bytes(1 + below(64));
        case 1:
            return bytes(1 + below(8)) + wellFormed();
        case 2:
            return mutated();
        default:
            return wellFormed();
        }
    }

private:
    std::mt19937 m_random;
};

} // namespace

class TestNetPenFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(dropDebug); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void randomStreams()
    {
        const int seconds = environmentNumber("NETPEN_FUZZ_SECONDS", 4);
        const quint32 seed = quint32(environmentNumber("NETPEN_FUZZ_SEED", 20261214));
        qInfo("seed %u, %d s", seed, seconds);

        // The stream errors go to a log file of their own.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString configPath = NetPenTestLog::writeConfig(dir.path(), "ERROR");
        QVERIFY(!configPath.isEmpty());
        NetPenLog::instance()->init(configPath);

        RTcpServer server;
        server.setListenAddress(QHostAddress::LocalHost);
        server.setListenPort(0);
        // Short, so that connections left silent by the fuzzing close while it runs.
        server.setIdleTimeout(400);
        QVERIFY(server.initNetInfo());
        Recorder recorder;
        recorder.listen(&server);

        StreamMaker maker(seed);
        std::array<QTcpSocket*, 12> pens{};
        QElapsedTimer clock;
        clock.start();
        qint64 rounds = 0;
        qint64 sent = 0;
        while (clock.elapsed() < seconds * 1000LL && rounds < 10000000) {
            ++rounds;
            QTcpSocket*& pen = pens[size_t(maker.below(int(pens.size())))];
            if (!pen) {
                pen = new QTcpSocket(this);
                pen->connectToHost(QHostAddress::LocalHost, server.serverPort());
            } else if (pen->state() == QAbstractSocket::ConnectedState) {
                const int action = maker.below(40);
                if (action == 0) {
                    pen->abort();
                } else if (action == 1) {
                    pen->disconnectFromHost();
                } else {
                    const QByteArray chunk = maker.chunk();
                    // Sometimes byte by byte, sometimes in one piece.
                    if (maker.below(8) == 0) {
                        for (char byte : chunk)
                            pen->write(&byte, 1), pen->flush();
                    } else {
                        pen->write(chunk);
                    }
                    sent += chunk.size();
                    pen->readAll();
                }
            } else if (pen->state() == QAbstractSocket::UnconnectedState) {
                pen->deleteLater();
                pen = nullptr;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        qInfo("%lld rounds, %lld bytes, %d signals, %d pens off line", rounds, sent,
              int(recorder.events.size()), recorder.count("offline"));

        for (QTcpSocket*& pen : pens) {
            if (pen)
                pen->abort();
            delete pen;
            pen = nullptr;
        }
        // No slot stuck: once the connections have gone, every slot serves a pen again.
        QCOMPARE(pensAnswered(server.serverPort(), this, RTcpServer::kMaxPens), RTcpServer::kMaxPens);

        // A well-formed pen afterwards.
        recorder.events.clear();
        QTcpSocket* pen = connectPen(server.serverPort(), this);
        QVERIFY(pen);
        send(pen,
             QByteArray::fromHex("AA0000074B0102030A0B0C") + QByteArray::fromHex("AA0500080201100020003000"));
        QCOMPARE(readBytes(pen, 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        // Connections of the fuzzing that closed free their slots at once and may still report
        // their last frames and going off line: only this pen's own events are compared.
        const auto penEvents = [&] {
            QStringList events = recorder.events.filter(QStringLiteral(" 0102030A0B0C"));
            events.removeAll(QStringLiteral("offline 0102030A0B0C"));
            return events;
        };
        QVERIFY(waitFor([&] { return penEvents().size() >= 4; }));
        QCOMPARE(penEvents(), QStringList({"mac 0102030A0B0C", "index 0102030A0B0C 0",
                                           "coord 0102030A0B0C 1 16 32 48", "index 0102030A0B0C 5"}));
        delete pen;
    }

    // A connection refused as it is accepted (a peer not allowed, or a 61st pen while sixty
    // have said who they are), and the server gone before the event loop runs again: nothing of
    // the refused connection may touch the server's parts afterwards.
    void refusedWhileServerGoes_data()
    {
        QTest::addColumn<bool>("slotsTaken");
        QTest::newRow("peer not allowed") << false;
        QTest::newRow("every slot taken") << true;
    }
    void refusedWhileServerGoes()
    {
        QFETCH(bool, slotsTaken);
        auto server = std::make_unique<RTcpServer>();
        server->setListenAddress(QHostAddress::LocalHost);
        server->setListenPort(0);
        if (!slotsTaken)
            server->setAllowedPeers({QHostAddress(QStringLiteral("127.0.0.2"))});
        QVERIFY(server->initNetInfo());
        std::vector<std::unique_ptr<QTcpSocket>> pens;
        for (int n = 0; slotsTaken && n < RTcpServer::kMaxPens; ++n) {
            pens.emplace_back(connectPen(server->serverPort(), this));
            QVERIFY(pens.back());
            send(pens.back().get(), macFrame(QByteArray(5, '\0') + char(n)));
            QCOMPARE(readBytes(pens.back().get(), 6).toHex().toUpper(), QByteArray("AA6B00010500"));
        }

        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, server->serverPort());
        // Both blocking: the server takes the connection without the event loop, and so without
        // a turn of it in which the refused connection could go before the server.
        QVERIFY(refused.waitForConnected(VloWait::kWaitMs));
        QVERIFY(server->waitForNewConnection(VloWait::kWaitMs));
        server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(refused.waitForDisconnected(VloWait::kWaitMs));
    }
};

QTEST_GUILESS_MAIN(TestNetPenFuzz)
#include "tst_netpenfuzz.moc"
