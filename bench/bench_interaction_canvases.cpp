// The interaction program's controller at 1600 x 900 with live pens: the scripted receiver
// driver plays "scribble <pens> <rate> <ms>" through the receiver device and the notify registry
// into the students' canvases while the window paints. After a one-second warm-up it reports
// the GUI thread's busy share, the delay from a sample's arrival (the driver's callback) to the
// end of the first window repaint after the canvas took it (median, 99th percentile, worst;
// samples of canvases in view only) and the samples the driver dropped.
//   bench_interaction_canvases                 both cases: 12 canvases shown, then all 60
//   bench_interaction_canvases <shown> [pens=60] [rate=100] [ms=10000]
// Run it under scripts/with-xvfb.sh for a real X server; offscreen works too.
#include "InteractiveView.h"
#include "MainWidget.h"
#include "StuDevicePreviewWidget.h"
#include "VloDeviceNotifyDefine.h"
#include "VloNotify.h"
#include "VloPreviewCanvasItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEndMarker = 999;
constexpr int kNodes = 60;
constexpr qint64 kWarmUpNs = 1000000000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Arrival times of the samples, per node in the order the driver delivered them. Filled on the
// driver's thread by a notify callback registered before the controller's, so a sample's time is
// queued before the controller hands the sample to the GUI thread.
struct Arrivals
{
    std::mutex mutex;
    std::deque<qint64> times[kNodes];
    std::atomic<qint64> first{0};
    std::atomic<qint64> ended{0};

    static void onSample(int node, void*, void* user)
    {
        auto* self = static_cast<Arrivals*>(user);
        if (node < 0 || node >= kNodes)
            return;
        const qint64 now = nowNs();
        qint64 none = 0;
        self->first.compare_exchange_strong(none, now);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->times[node].push_back(now);
    }
    static void onEvent(int code, void* data, void* user)
    {
        if (code == NOTIFY_GATEWAY_STATUS && data && *static_cast<int32_t*>(data) == kEndMarker)
            static_cast<Arrivals*>(user)->ended = nowNs();
    }
    qint64 take(int node)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (times[node].empty())
            return 0;
        const qint64 t = times[node].front();
        times[node].pop_front();
        return t;
    }
};

// Times the GUI thread's work: every outermost event delivery (posted events, queued calls,
// timers, input, repaints) counts as busy while the measured window is open.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    qint64 windowStart = 0;
    qint64 windowEnd = 0;
    qint64 busyNs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const qint64 start = nowNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 end = nowNs();
        --m_depth;
        if (windowStart != 0) {
            const qint64 from = std::max(start, windowStart);
            const qint64 to = windowEnd != 0 ? std::min(end, windowEnd) : end;
            if (to > from)
                busyNs += to - from;
        }
        return result;
    }

private:
    int m_depth = 0;
};

// Times every repaint of the window: the repaint runs inside the nested delivery of the update
// request, so its end is known.
class PaintClock : public QObject
{
public:
    std::vector<qint64> waiting; // arrival times of samples taken but not yet painted
    std::vector<double> delaysMs;
    std::vector<double> paintMs;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest || m_inside)
            return false;
        std::vector<qint64> taken;
        taken.swap(waiting);
        m_inside = true;
        const qint64 start = nowNs();
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        const qint64 done = nowNs();
        paintMs.push_back((done - start) / 1e6);
        for (qint64 arrival : taken)
            delaysMs.push_back((done - arrival) / 1e6);
        return true;
    }

private:
    bool m_inside = false;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

int runCase(int argc, char** argv, int shown, int pens, int rate, int ms)
{
    // The controller writes its replies on standard output and reads standard input: give it
    // neither, and keep the figures on the real standard output.
    const int figuresFd = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDIN_FILENO);
    FILE* figures = fdopen(figuresFd, "w");

    QTemporaryDir folder;
    const std::string script = folder.filePath("receiver.script").toStdString();
    const std::string log = folder.filePath("calls.log").toStdString();
    std::ofstream(script) << "plug 0x6001\nwait open\nwait send=" << MainWidget::kCommandStartWrite
                          << "\nscribble " << pens << ' ' << rate << ' ' << ms << "\ngateway " << kEndMarker
                          << "\n";
    setenv("VELLO_DRIVER_SCRIPT", script.c_str(), 1);
    setenv("VELLO_DRIVER_LOG", log.c_str(), 1);

    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    Arrivals arrivals;
    AddNotify(NOTIFY_TYPE_MASS_DATA, &Arrivals::onSample, &arrivals);
    AddNotify(NOTIFY_TYPE_COMMON, &Arrivals::onEvent, &arrivals);

    PaintClock clock;
    qint64& windowStart = app.windowStart;
    qint64& windowEnd = app.windowEnd;
    qint64 cpuStart = 0;
    qint64 cpuEnd = 0;
    long long taken = 0;
    std::vector<double> takenMs; // arrival to the canvas's taking the sample
    long long measured = 0;      // samples of canvases in view, in the measured window
    long long drawing = 0;       // of these, the samples that drew on their canvas
    {
        MainWidget controller;
        controller.installEventFilter(&clock);
        // Connected before anything can run the event loop: every sample the controller hands
        // on is taken here right after the canvas took it.
        bool inView[kNodes] = {};
        qint64 layerKeys[kNodes] = {};
        QObject::connect(
            &controller, &MainWidget::sigOnMassData, &controller,
            [&](int index, int, int, int) {
                if (index < 0 || index >= kNodes)
                    return;
                const qint64 arrival = arrivals.take(index);
                ++taken;
                // Whether the sample drew: a painter on the stroke layer changes its key.
                const qint64 key = controller.canvasItem(index)->strokeLayer().cacheKey();
                const bool drew = key != layerKeys[index];
                layerKeys[index] = key;
                if (windowStart == 0 || arrival < windowStart || (windowEnd != 0 && arrival > windowEnd))
                    return;
                if (inView[index]) {
                    takenMs.push_back((nowNs() - arrival) / 1e6);
                    ++measured;
                    if (drew) {
                        clock.waiting.push_back(arrival);
                        ++drawing;
                    }
                }
            },
            Qt::QueuedConnection);

        controller.resize(1600, 900);
        controller.show();
        QList<int> indexes;
        for (int i = 0; i < shown; ++i)
            indexes << i;
        controller.showCanvases(indexes);
        QElapsedTimer exposing;
        exposing.start();
        while ((!controller.windowHandle() || !controller.windowHandle()->isExposed()) &&
               exposing.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        // The pens start once the window is ready, when the teacher starts write mode.
        controller.sendCommand(MainWidget::kCommandStartWrite);

        // Canvases at least half in view count; the others' samples are not measured.
        InteractiveView* view = controller.canvasArea()->view();
        const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
        int visible = 0;
        for (int i = 0; i < shown; ++i) {
            const QRectF r = controller.canvasItem(i)->sceneBoundingRect();
            inView[i] = r.intersected(seen).height() * 2 > r.height();
            visible += inView[i];
        }

        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qint64 first = arrivals.first;
            if (windowStart == 0 && first != 0 && nowNs() >= first + kWarmUpNs) {
                windowStart = nowNs();
                cpuStart = threadCpuNs();
            }
            if (windowStart != 0 && windowEnd == 0 && arrivals.ended != 0) {
                windowEnd = arrivals.ended;
                cpuEnd = threadCpuNs();
            }
            // Done once every delivered sample was taken and painted.
            if (windowEnd != 0 && clock.waiting.empty() && nowNs() > windowEnd + 200000000)
                app.quit();
        });
        watch.start();
        QTimer::singleShot(ms + 60000, &app, &QApplication::quit);
        app.exec();

        std::fprintf(figures,
                     "canvases shown %d (%d in view), pens x rate x time %d x %d/s x %d ms, platform %s\n",
                     shown, visible, pens, rate, ms, qPrintable(QGuiApplication::platformName()));
    }
    DeleteNotify(&Arrivals::onSample, &arrivals);
    DeleteNotify(&Arrivals::onEvent, &arrivals);

    long long sent = -1;
    long long dropped = -1;
    std::ifstream calls(log);
    for (std::string line; std::getline(calls, line);) {
        const auto at = line.find("# scribble sent ");
        if (at != std::string::npos)
            std::sscanf(line.c_str() + at, "# scribble sent %lld dropped %lld", &sent, &dropped);
    }
    const double windowNs = double(windowEnd - windowStart);
    std::fprintf(figures, "  measured window               %.2f s after a 1 s warm-up\n", windowNs / 1e9);
    std::fprintf(figures, "  GUI thread busy               %.1f %%\n", 100.0 * double(app.busyNs) / windowNs);
    std::fprintf(figures, "  GUI thread CPU                %.1f %%\n",
                 100.0 * double(cpuEnd - cpuStart) / windowNs);
    std::fprintf(figures, "  window repaints               %lld, median %.2f ms, worst %.2f ms each\n",
                 (long long)clock.paintMs.size(), percentile(clock.paintMs, 0.5),
                 percentile(clock.paintMs, 1.0));
    std::fprintf(figures,
                 "  samples of canvases in view   %lld, of which %lld drew (the others lie within 3 px)\n",
                 measured, drawing);
    std::fprintf(figures, "  sample-to-paint (drawing ones) median %.2f ms, 99th %.2f ms, worst %.2f ms\n",
                 percentile(clock.delaysMs, 0.5), percentile(clock.delaysMs, 0.99),
                 percentile(clock.delaysMs, 1.0));
    std::fprintf(figures, "  sample-to-canvas (all)        median %.2f ms, 99th %.2f ms, worst %.2f ms\n",
                 percentile(takenMs, 0.5), percentile(takenMs, 0.99), percentile(takenMs, 1.0));
    std::fprintf(figures, "  driver: sent %lld, dropped %lld; taken by the canvases %lld\n", sent, dropped,
                 taken);
    std::fflush(figures);
    return windowEnd != 0 && measured > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const int shown = std::clamp(std::atoi(argv[1]), 1, kNodes);
        const int pens = argc > 2 ? std::atoi(argv[2]) : 60;
        const int rate = argc > 3 ? std::atoi(argv[3]) : 100;
        const int ms = argc > 4 ? std::atoi(argv[4]) : 10000;
        int appArgc = 1;
        return runCase(appArgc, argv, shown, pens, rate, ms);
    }
    // One process per case: the driver reads its script once per process.
    int result = 0;
    for (const char* shown : {"12", "60"}) {
        const std::string command = "'" + std::string(argv[0]) + "' " + shown;
        if (std::system(command.c_str()) != 0)
            result = 1;
    }
    return result;
}
