/*
 * Tests the state that browser start-up leaves in the process and on disk, then page rendering,
 * storage, console logging and the release of browsers at quit. All tests share one process, one
 * profile folder and one console log, and Qt Test runs them in the order they are declared. That
 * order matters: the log is expected to be empty before the first page loads, and the final test
 * ends the application's event loop and deletes the browsers.
 */
#include "BrowserTestSupport.h"
#include "QCefWebPage.h"
#include "VloWait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

// Start-up as the player does it: the browser prepared before the application object.
class TestBrowserStartup : public QObject
{
    Q_OBJECT
private:
    QString profileFolder() const { return QDir::homePath() + QStringLiteral("/.cache/vlo_browser_test"); }

private slots:
    // First, before any page: the console log exists from start-up on, empty.
    void consoleLogCreatedAtStart()
    {
        const QFileInfo log(profileFolder() + QStringLiteral("/web-console.log"));
        QVERIFY(log.isFile());
        QCOMPARE(log.size(), qint64(0));
    }

    void environmentForChromium()
    {
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
        // The flag given by the environment stays once; the programs' switches follow it.
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu --no-proxy-server"));
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(qgetenv("QTWEBENGINEPROCESS_PATH"))).absoluteFilePath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Vellopen_Sub"));
        // Remote debugging needs a port in the settings file; one from the environment is dropped.
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
    }

    void clientSchemeRegistered()
    {
        const QWebEngineUrlScheme scheme = QWebEngineUrlScheme::schemeByName("client");
        // schemeByName() gives a scheme with an empty name when nothing is registered, so this
        // comparison is what detects a missing registration.
        QCOMPARE(scheme.name(), QByteArray("client"));
        QCOMPARE(scheme.syntax(), QWebEngineUrlScheme::Syntax::Host);
        // Compared for equality, so a further flag on the scheme fails the test as well as a
        // missing one.
        QCOMPARE(int(scheme.flags()), int(QWebEngineUrlScheme::CorsEnabled));
    }

    void pagesRenderInVellopenSub()
    {
        QCefWebView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        const qint64 pid = BrowserTest::engine(&view)->renderProcessPid();
        QVERIFY(pid > 0);
        // The kernel's link holds the resolved path of the program, so the expected path has its
        // symbolic links resolved too.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
                 QFileInfo(QStringLiteral(VELLOPEN_SUB_PATH)).canonicalFilePath());
    }

    void profileFoldersFromSettings()
    {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        QCOMPARE(profile->persistentStoragePath(), profileFolder() + QStringLiteral("/data"));
        QCOMPARE(profile->cachePath(), profileFolder() + QStringLiteral("/cache"));

        QCefWebView view;
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        BrowserTest::eval(&view, QStringLiteral("localStorage.setItem('lesson', 'kept');"));
        // Looks for a file whose path contains "Local Storage" anywhere below the data folder. An
        // empty folder of that name does not count, because the iterator returns files.
        const auto storedUnderData = [this] {
            QDirIterator it(profileFolder() + QStringLiteral("/data"), QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (it.next().contains(QStringLiteral("Local Storage")))
                    return true;
            }
            return false;
        };
        // Chromium writes local storage to disk some time after the script has returned, hence the
        // repeated look.
        VLO_TRY_VERIFY_WITH_TIMEOUT(storedUnderData(), VloWait::kChildWaitMs);
        // Nothing may appear in Qt WebEngine's usual place under the home folder; a profile used
        // before its paths were set could leave a folder there.
        QVERIFY(
            !QDir(QDir::homePath() + QStringLiteral("/.local/share")).exists(QStringLiteral("QtWebEngine")));
    }

    // The log severity is 3 (warning): info lines are left out, page text stays on one line.
    void consoleLinesFilteredBySeverity()
    {
        QCefWebView view;
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        // The doubled backslash reaches the page as the script escape for a line feed, so the
        // warning really has two lines of text. The log must show it as a backslash and an n, or
        // page text could pass for a log entry of its own.
        BrowserTest::eval(&view, QStringLiteral("console.log('plain info'); console.info('more info');"
                                                "console.warn('warned\\n[forged] line');"
                                                "console.error('broken ' + 42);"));
        // An unreadable log gives an empty text, which keeps the wait below going until its time
        // runs out.
        const auto readLog = [this] {
            QFile log(profileFolder() + QStringLiteral("/web-console.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        // Waits for the last of the four messages, so the warning before it should be in the file
        // by then.
        VLO_TRY_VERIFY_WITH_TIMEOUT(readLog().contains(QStringLiteral("broken")), VloWait::kChildWaitMs);
        const QStringList lines = readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four calls leave two lines, the warning and the error. The count covers the whole log
        // since start-up, so a warning from a page of an earlier test would break it.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral(":WARNING:CONSOLE(")), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains(QStringLiteral("\"warned\\n[forged] line\"")), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral(":ERROR:CONSOLE(")), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(QStringLiteral("\"broken 42\"")), qPrintable(lines[1]));
    }

    // Last: quitting the application deletes the browsers of the views still alive; the widgets
    // stay with their owners, wherever those keep them.
    void browsersReleasedOnQuit()
    {
        QWidget window;
        // Both views have the window as parent and are deleted with it; the second argument
        // decides whether the view is embedded (true) or a window of its own (false).
        auto* embedded = new QCefWebView(&window, true, 0);
        auto* popup = new QCefWebView(&window, false, 1);
        QCefWebView member;
        QVERIFY(popup->isWindow());
        QVERIFY(!embedded->isWindow());
        QVERIFY(BrowserTest::load(&member, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        // A QPointer turns null when its object is deleted, so the pages can be checked after the
        // quit without touching freed memory.
        QPointer<QWebEnginePage> memberPage = BrowserTest::engine(&member);
        QPointer<QWebEnginePage> popupPage = BrowserTest::engine(popup);
        // quit() has no effect before the event loop runs, so a zero timer calls it from inside
        // exec().
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QVERIFY(memberPage.isNull());
        QVERIFY(popupPage.isNull());
        for (QCefWebView* view : {embedded, popup, &member}) {
            // The outer widget is still alive here, while the engine's view inside it must be
            // gone.
            QVERIFY(!view->findChild<QWebEngineView*>());
            // What the owners may still call after the event loop does nothing.
            view->page()->runJavaScript(QStringLiteral("1"));
            view->page()->reload();
            QVERIFY(!view->page()->canGoBack());
            view->load(QUrl(QStringLiteral("qrc:/pages/blank.html")));
        }
    }
};

VLO_BROWSER_TEST_MAIN(TestBrowserStartup)
#include "tst_browserstartup.moc"
