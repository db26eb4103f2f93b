// Embedded browser figures: cold start to the first page, 1000 sequential page queries answered
// by a native handler (median and 99th percentile of the round trip as the page times it), and
// the 22 performance-test functions of the page.
// Run offscreen: QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/bench/bench_browser
#include "QCefGlobalSettings.h"
#include "QCefInit.h"
#include "QCefQuery.h"
#include "QCefWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The wrapper holds the real browser view as a child object, so it is found by type. The benchmark
// needs its page to run scripts and to see loads finish.
QWebEnginePage* engine(QCefWebView* view)
{
    return view->findChild<QWebEngineView*>()->page();
}

// Keeps the event loop turning, since page loads and script results arrive as events. A timeout is
// not reported: callers see it only because their condition is still unmet.
void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QVariant eval(QCefWebView* view, const QString& script)
{
    // Shared with the callback, which may still run after the wait has timed out and this function
    // has returned. In that case the caller gets an invalid QVariant.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    engine(view)->runJavaScript(script, [result](const QVariant& value) { *result = {true, value}; });
    waitFor([result] { return result->first; }, 120000);
    return result->second;
}

qint64 loadMs(QCefWebView* view, const QUrl& url)
{
    bool loaded = false;
    // Connected before load() so that a quick finish is not missed, and disconnected before
    // returning because the lambda refers to the local flag. If the wait runs out, the result is
    // about 60000 ms.
    QMetaObject::Connection c =
        QObject::connect(engine(view), &QWebEnginePage::loadFinished, [&] { loaded = true; });
    QElapsedTimer timer;
    timer.start();
    view->load(url);
    waitFor([&] { return loaded; }, 60000);
    QObject::disconnect(c);
    return timer.elapsed();
}

// Takes a copy so that sorting leaves the caller's order alone. With 1000 values, 0.5 picks index
// 500 and 0.99 picks index 990. The minimum keeps p = 1 inside the range, and an empty list gives
// 0.
double percentile(QVector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qMin(values.size() - 1, int(p * values.size()))];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // A new home folder for each run keeps earlier profiles and caches from changing the cold
    // start figure. It is set before the browser is initialised.
    qputenv("HOME", home.path().toLocal8Bit());
    QCefGlobalSettings settings;
    settings.setNoSandbox(true);
    settings.setUserDataPath(home.path() + QStringLiteral("/data"));
    settings.setCachePath(home.path() + QStringLiteral("/cache"));
    settings.addCommandLineSwitch(QStringLiteral("--disable-gpu"), QString());
    QCefInit(argc, argv, settings);
    QApplication app(argc, argv);
    QCefBindApp(&app);
    // Answers at once from native code, so the figures show the cost of the round trip. The
    // request is put into the JSON without escaping, which works because the names sent below
    // contain no quotes.
    QCefSetQueryHandler([](QCefWebView*, const QString& request, const QCefQueryReply& reply) {
        reply.success(QStringLiteral("{\"value\":[\"") + request + QStringLiteral("\"]}"));
    });

    // Starts before the view is created, so the first figure covers construction and showing as
    // well as the load.
    QElapsedTimer cold;
    cold.start();
    auto* view = new QCefWebView;
    view->resize(800, 600);
    view->show();
    const qint64 firstPage = loadMs(view, QUrl(QStringLiteral("qrc:/pages/blank.html")));
    std::printf("cold start to first page: %lld ms (load alone %lld ms)\n", cold.elapsed(), firstPage);
    std::printf("second page load: %lld ms\n",
                loadMs(view, QUrl(QStringLiteral("qrc:/pages/controls.html"))));

    // Each query is sent from the success callback of the one before, so only one is under way at
    // a time. benchTimes stays null until all 1000 are answered. The final 0 gives the script a
    // simple result, so eval returns while the queries go on.
    eval(view, QStringLiteral("window.benchTimes = null; (function () { var times = [], n = 0;"
                              " function next() { var start = performance.now();"
                              "  cefQuery({request: 'requestVoteTable:' + n, onSuccess: function () {"
                              "   times.push(performance.now() - start);"
                              "   if (++n < 1000) next(); else window.benchTimes = times; }}); }"
                              " next(); })(); 0"));
    QVariant times;
    waitFor(
        [&] {
            // Polling uses eval, which turns the event loop itself, and that also lets the queries
            // progress. If the chain stops early, the wait ends at its time limit and the report
            // shows 0 answered.
            times = eval(view, QStringLiteral("window.benchTimes"));
            return times.isValid() && !times.isNull();
        },
        120000);
    QVector<double> roundTrips;
    for (const QVariant& t : times.toList())
        roundTrips << t.toDouble();
    std::printf("1000 sequential queries: median %.3f ms, 99th percentile %.3f ms (%d answered)\n",
                percentile(roundTrips, 0.5), percentile(roundTrips, 0.99), int(roundTrips.size()));

    // Each entry is a list with the test name first and its number of iterations second.
    const QVariantList tests = eval(view, QStringLiteral("GetPerfTests()")).toList();
    for (const QVariant& entry : tests) {
        const QString name = entry.toList().value(0).toString();
        const int ms = eval(view, QStringLiteral("RunPerfTest('%1')").arg(name)).toInt();
        std::printf("%-32s %6d iterations %6d ms\n", qPrintable(name), entry.toList().value(1).toInt(), ms);
    }
    // The view must go before app, which is destroyed when main returns.
    delete view;
    return 0;
}
