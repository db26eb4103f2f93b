/*
 * Runs the update check against a small HTTP server inside the test process and looks at what it
 * leaves behind: the request sent, the signal emitted and the bytes of update.ini. init() puts a
 * known old update.ini into a new temporary folder before every test function and data row, so a
 * changed or unchanged file shows whether a reply was taken over. The server lives in the test's
 * own thread and answers only while a waiting macro runs the event loop. The last test takes the
 * same path through the settings and a lesson window.
 */
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClassMainWindow.h"
#include "VloHandle.h"
#include "VloUpdateCheck.h"
#include "VloWait.h"

#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// A one-request HTTP server that answers as a case tells it.
class HttpStub : public QObject
{
    Q_OBJECT

public:
    enum Behaviour
    {
        Answer, // the status and the whole body
        Stall,  // headers and a part of the body, then nothing
        Cut,    // a part of the announced body, then the connection closes
    };

    HttpStub()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::onConnection);
        // No port is given, so the system picks a free one; host() reads it back, and parallel
        // test runs do not collide.
        m_server.listen(QHostAddress::LocalHost);
    }

    QString host() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    Behaviour behaviour = Answer;
    int status = 200;
    QByteArray body;
    QByteArray requestLine;
    // Counted once a request's blank line has arrived, so a bare connection leaves it at 0.
    int requests = 0;

private:
    void onConnection()
    {
        QTcpSocket* socket = m_server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            ++requests;
            requestLine = request.left(request.indexOf("\r\n"));
            // The full body size is announced even when only half is sent below; that mismatch is
            // what makes a stalled or cut reply incomplete.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                              " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n";
            if (behaviour == Answer) {
                socket->write(head + body);
                // Closes only after the pending bytes have been written, so the answer is not
                // truncated.
                socket->disconnectFromHost();
            } else {
                // For the 54-byte info("9.9.9") this sends 27 bytes, which already hold the whole
                // version line. A check that used partial data would therefore see a newer version
                // and fail the test.
                socket->write(head + body.left(body.size() / 2));
                socket->flush();
                if (behaviour == Cut)
                    socket->disconnectFromHost();
            }
        });
    }

    QTcpServer m_server;
};

class tst_VloUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void versionsComparePartByPart_data();
    void versionsComparePartByPart();
    void replyReplacesUpdateIniOnlyWhenWhole_data();
    void replyReplacesUpdateIniOnlyWhenWhole();
    void emptyOrBadHostAsksNothing_data();
    void emptyOrBadHostAsksNothing();
    void lessonWindowChecksTheSettingsHost();

private:
    QString updateIni() const { return m_dir->path() + "/update.ini"; }
    QScopedPointer<QTemporaryDir> m_dir;
};

namespace {
// Differs from every reply body in the tables, so a replacement cannot go unnoticed.
const QByteArray kOldFile = "[General]\nappupdateversion=3.0.0\nsetupName=old.exe\n";

QByteArray info(const QByteArray& version)
{
    return "appupdateversion=" + version + "\r\nsetupName=Vellopen_setup.exe\r\n";
}
} // namespace

void tst_VloUpdateCheck::init()
{
    // Deleting the previous QTemporaryDir also removes its folder, so no file carries over between
    // rows.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    VloAppDir::setOverride(m_dir->path());
    QFile old(updateIni());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(kOldFile);
}

// The rows are chosen around the program's own version 3.1.1.
void tst_VloUpdateCheck::versionsComparePartByPart_data()
{
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<bool>("newer");
    QTest::newRow("3.1.2") << "3.1.2" << true;
    QTest::newRow("3.1.1") << "3.1.1" << false;
    QTest::newRow("2.9.9") << "2.9.9" << false;
    // The second part decides, 0 against 1, and the 20 no longer counts. With the dots merely
    // removed, 3020 would beat 311.
    QTest::newRow("3.0.20 is not 3.2.0") << "3.0.20" << false;
    QTest::newRow("3.1.10") << "3.1.10" << true;
    QTest::newRow("3.2 missing part is 0") << "3.2" << true;
    QTest::newRow("3.1 missing part is 0") << "3.1" << false;
    // The own version has no fourth part, so 1 is compared with 0.
    QTest::newRow("3.1.1.1") << "3.1.1.1" << true;
    QTest::newRow("text is 0") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    // Read as 3.0.5, which is below 3.1.1 at the second part.
    QTest::newRow("3.x.5 text part is 0") << "3.x.5" << false;
    QTest::newRow("4") << "4" << true;
}

void tst_VloUpdateCheck::versionsComparePartByPart()
{
    QFETCH(QString, downloaded);
    QFETCH(bool, newer);
    // Pins the version the tables rely on: when the program's version changes, this fails first
    // and the rows must be chosen anew.
    QCOMPARE(VloUpdateCheck::ownVersion(), QVersionNumber(3, 1, 1));
    QCOMPARE(VloUpdateCheck::isNewer(downloaded, VloUpdateCheck::ownVersion()), newer);
}

// Replacing the file and reporting an update are separate results: a whole reply with an older
// version is still stored. The rows that must be refused carry 9.9.9, so accepting one by mistake
// would show as an update too.
void tst_VloUpdateCheck::replyReplacesUpdateIniOnlyWhenWhole_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("available");
    QTest::newRow("3.1.2 is newer") << int(HttpStub::Answer) << 200 << info("3.1.2") << true << true;
    QTest::newRow("3.1.1 is ours") << int(HttpStub::Answer) << 200 << info("3.1.1") << true << false;
    QTest::newRow("2.9.9 is older") << int(HttpStub::Answer) << 200 << info("2.9.9") << true << false;
    QTest::newRow("3.0.20 is older") << int(HttpStub::Answer) << 200 << info("3.0.20") << true << false;
    QTest::newRow("404") << int(HttpStub::Answer) << 404 << info("9.9.9") << false << false;
    QTest::newRow("500") << int(HttpStub::Answer) << 500 << info("9.9.9") << false << false;
    // Padded to exactly 65536 bytes: 54 of text and 65482 of filler.
    QTest::newRow("64 KiB is accepted")
        << int(HttpStub::Answer) << 200 << info("3.1.2") + QByteArray(65536 - info("3.1.2").size(), '#')
        << true << true;
    // 54 + 65536 = 65590 bytes, so the version line is intact and only the size can be the reason
    // for refusal.
    QTest::newRow("oversized") << int(HttpStub::Answer) << 200 << info("9.9.9") + QByteArray(65536, '#')
                               << false << false;
    QTest::newRow("stalled") << int(HttpStub::Stall) << 200 << info("9.9.9") << false << false;
    QTest::newRow("cut short") << int(HttpStub::Cut) << 200 << info("9.9.9") << false << false;
}

void tst_VloUpdateCheck::replyReplacesUpdateIniOnlyWhenWhole()
{
    QFETCH(int, behaviour);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, replaced);
    QFETCH(bool, available);
    HttpStub stub;
    stub.behaviour = HttpStub::Behaviour(behaviour);
    stub.status = status;
    stub.body = body;

    // Only the stalled reply needs the time limit to end; the others get twice the test's wait, so
    // that a reply that never ends fails at the wait below.
    VloUpdateCheck check(nullptr, stub.behaviour == HttpStub::Stall ? 1000 : 2 * VloWait::kWaitMs);
    // Connected before start(), so no signal can be missed.
    QSignalSpy finished(&check, &VloUpdateCheck::sigFinished);
    // The trailing slash must not double in the request path; the lesson window test passes the
    // host without one and expects the same request line.
    check.start(stub.host() + "/");
    VLO_TRY_COMPARE(stub.requests, 1);
    QCOMPARE(stub.requestLine, QByteArray("GET /win/win_svrupdate.txt HTTP/1.1"));
    if (replaced) {
        VLO_TRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), available);
    } else {
        // The reply is deleted once it has been handled, whatever its end.
        VLO_TRY_VERIFY(check.findChildren<QNetworkReply*>().isEmpty());
        // A failed check stays silent: it does not emit sigFinished with false, which is kept for
        // a stored reply that is not newer.
        QCOMPARE(finished.size(), 0);
    }
    QFile file(updateIni());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), replaced ? body : kOldFile);
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList("update.ini"));
}

void tst_VloUpdateCheck::emptyOrBadHostAsksNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    // A well-formed address with a scheme other than HTTP, to show that parsing alone is not
    // enough.
    QTest::newRow("not a web address") << "file:///etc";
}

void tst_VloUpdateCheck::emptyOrBadHostAsksNothing()
{
    QFETCH(QString, host);
    HttpStub stub;
    VloUpdateCheck check(nullptr, 500);
    QSignalSpy finished(&check, &VloUpdateCheck::sigFinished);
    check.start(host);
    // A request would have its reply from the start on; without one nothing can follow.
    QVERIFY(check.findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(stub.requests, 0);
    QCOMPARE(finished.size(), 0);
}

void tst_VloUpdateCheck::lessonWindowChecksTheSettingsHost()
{
    HttpStub stub;
    stub.body = info("3.1.2");
    // Stored before the window is built, so the host is there whenever the window starts its
    // check.
    VloAppSettings::setValue("UpdateHost", stub.host());
    QCOMPARE(initVloHandle(), 0);
    {
        // The inner block destroys the window before uninitVloHandle() runs.
        VloClassMainWindow lesson(0);
        VLO_TRY_VERIFY(lesson.updateAvailable());
        QCOMPARE(stub.requestLine, QByteArray("GET /win/win_svrupdate.txt HTTP/1.1"));
    }
    uninitVloHandle();
}

// Both Q_OBJECT classes are defined in this source file, so their moc output has to be included
// after them.
QTEST_MAIN(tst_VloUpdateCheck)
#include "tst_VloUpdateCheck.moc"
