#pragma once

#include "QCefGlobalSettings.h"
#include "QCefInit.h"
#include "QCefWebView.h"
#include "VloWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// Helpers of the browser tests: the programs' start-up under a temporary HOME, page loading and
// script results.
namespace BrowserTest {

// Bound for whatever goes through the render process.
using VloWait::kWaitMs;

inline QWebEnginePage* engine(QCefWebView* view)
{
    return view->findChild<QWebEngineView*>()->page();
}

inline QWidget* focusProxy(QCefWebView* view)
{
    return view->findChild<QWebEngineView*>()->focusProxy();
}

// Runs a script in the page's main world and waits for its result.
inline QVariant eval(QCefWebView* view, const QString& script, int timeoutMs = kWaitMs)
{
    struct Result
    {
        QVariant value;
        QEventLoop loop;
        bool done = false;
    };
    auto result = std::make_shared<Result>();
    engine(view)->runJavaScript(script, [result](const QVariant& value) {
        result->value = value;
        result->done = true;
        result->loop.quit();
    });
    if (!result->done) {
        QTimer::singleShot(timeoutMs, &result->loop, &QEventLoop::quit);
        result->loop.exec();
    }
    return result->value;
}

// Whether the page is ready for a test's scripts: loaded, and its jQuery ready handlers run.
// jQuery 3 runs them in a task of their own, which may still be due when the page has loaded; a
// click scripted then would find controls without their handlers. The first call on a loaded
// page adds a ready handler of its own, which runs after those the page added.
inline bool pageReady(QCefWebView* view)
{
    return eval(view,
                QStringLiteral("(function () {"
                               "  if (document.readyState !== 'complete') return false;"
                               "  if (window.vloTestReady === undefined) {"
                               "    window.vloTestReady = !window.jQuery;"
                               "    if (window.jQuery) jQuery(function () { window.vloTestReady = true; });"
                               "  }"
                               "  return window.vloTestReady;"
                               "})()"))
        .toBool();
}

// Loads a page and waits until it is ready for a test's scripts.
inline bool load(QCefWebView* view, const QUrl& url)
{
    QSignalSpy finished(engine(view), &QWebEnginePage::loadFinished);
    view->load(url);
    return finished.wait(VloWait::kChildWaitMs) && finished.first().first().toBool() &&
           VloWait::until([view] { return pageReady(view); }, kWaitMs);
}

// The settings the programs give, with the profile under home.
inline QCefGlobalSettings profileSettings(const QString& home)
{
    const QString profile = home + QStringLiteral("/.cache/vlo_browser_test");
    QCefGlobalSettings settings;
    settings.setNoSandbox(true);
    settings.setRemoteDebug(true);
    settings.setLogSeverity(3);
    settings.setUserDataPath(profile + QStringLiteral("/data"));
    settings.setCachePath(profile + QStringLiteral("/cache"));
    settings.setLogFile(profile + QStringLiteral("/web-console.log"));
    settings.addCommandLineSwitch(QStringLiteral("--disable-gpu"), QString());
    settings.addCommandLineSwitch(QStringLiteral("no-proxy-server"), QString());
    return settings;
}

} // namespace BrowserTest

// Starts the browser as the player does (settings before the application object), with HOME in
// a temporary folder, and runs the test object.
#define VLO_BROWSER_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QTemporaryDir home;                                                                                  \
        qputenv("HOME", home.path().toLocal8Bit());                                                          \
        QCefInit(argc, argv, BrowserTest::profileSettings(home.path()));                                     \
        QApplication app(argc, argv);                                                                        \
        QCefBindApp(&app);                                                                                   \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
