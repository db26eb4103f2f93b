/*
 * Starts the browser after the application object, with a temporary home folder and a settings
 * file naming a free port, and tests what that start-up left behind. main() does the preparation
 * once and passes its results to the tests through two globals: the critical messages logged
 * during QCefInit and the chosen port. The tests then look at the running render process and at
 * the debugging server from outside, through /proc and HTTP.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>

namespace {
QStringList g_criticalLines;

void keepCriticalLines(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg)
        g_criticalLines << text;
}

int g_debugPort = 0;
} // namespace

// Start-up as the classroom program does it (browser prepared after the application object),
// from a folder without Vellopen_Sub whose settings file names a remote-debugging port.
class TestBrowserLateInit : public QObject
{
    Q_OBJECT
private slots:
    void missingRenderProcessFallsBackToQtHelper()
    {
        // Exactly one critical message may come from the whole of QCefInit, and it must name the
        // absent program's full path.
        QCOMPARE(g_criticalLines.size(), 1);
        QVERIFY2(g_criticalLines.first().contains(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/Vellopen_Sub")),
                 qPrintable(g_criticalLines.first()));
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINEPROCESS_PATH"));

        QCefWebView view;
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        const qint64 pid = BrowserTest::engine(&view)->renderProcessPid();
        QVERIFY(pid > 0);
        // The exe entry in /proc is a link to the running program; the inner QFileInfo resolves
        // it, the outer one takes the file name from the result.
        QCOMPARE(QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName(),
                 QStringLiteral("QtWebEngineProcess"));
        // The page scripts come with the library, whichever process renders.
        QCOMPARE(BrowserTest::eval(&view, QStringLiteral("typeof cefQuery + typeof RunPerfTest")).toString(),
                 QStringLiteral("functionfunction"));
    }

    void remoteDebuggingOnLoopbackWithPortSetting()
    {
        QCOMPARE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"),
                 QByteArray("127.0.0.1:") + QByteArray::number(g_debugPort));
        QCefWebView view;
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/version").arg(g_debugPort))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(VloWait::kChildWaitMs));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().contains("Browser"));
        delete reply;

        // Listening sockets on the port: 127.0.0.1 only ("0100007F" in the kernel's table).
        QFile table(QStringLiteral("/proc/net/tcp"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        // The kernel's table prints ports as four upper-case hex digits: 9222 would become
        // ":2406".
        const QString port = QStringLiteral(":%1").arg(g_debugPort, 4, 16, QLatin1Char('0')).toUpper();
        QStringList listeners;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // After simplified() field 1 is the local address and field 3 the socket state, where
            // 0A means listening. The size check skips the empty piece after the last line feed.
            if (fields.size() > 3 && fields[1].endsWith(port.toLatin1()) && fields[3] == "0A")
                listeners << QString::fromLatin1(fields[1]);
        }
        QCOMPARE(listeners, QStringList{QStringLiteral("0100007F") + port});
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    {
        // Listening without a port number lets the system pick a free one; the probe closes at the
        // end of this block so that the browser can bind the same port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        g_debugPort = probe.serverPort();
    }
    QSettings ini(QCoreApplication::applicationDirPath() + QStringLiteral("/vellopen.ini"),
                  QSettings::IniFormat);
    ini.setValue(QStringLiteral("RemoteDebugPort"), g_debugPort);
    // Writes the port to disk now, before QCefInit runs.
    ini.sync();
    // The handler is in place for QCefInit alone, so messages from later page loads do not change
    // the count that the first test expects.
    const QtMessageHandler previous = qInstallMessageHandler(keepCriticalLines);
    QCefInit(argc, argv, BrowserTest::profileSettings(home.path()));
    qInstallMessageHandler(previous);
    QCefBindApp(&app);
    TestBrowserLateInit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserlateinit.moc"
