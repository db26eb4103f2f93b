// Feeds 60 pens x 100 samples per second for 10 seconds into the wall of students' canvases, the
// way the device side delivers them: a driver thread fires each sample through the notify
// registry, whose listener hands it to the GUI thread in a queued call. Prints the GUI thread's
// busy share and, for the seats wholly on screen, the delay from a sample's firing to the end of
// the first repaint of its seat that follows its handling (the stroke fitter's own hold of the
// first samples of a stroke is not counted).
//
//     bench_wall [shown seats, default 60]
#include "VelloDeviceDefine.h"
#include "VloNotify.h"
#include "VloStudentBkWidget.h"
#include "VloStudentCanvasWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPens = 60;
constexpr int kRateHz = 100;
constexpr int kSeconds = 10;
constexpr int kStrokeSamples = 80; // 0.8 s of writing, then 0.2 s lifted
constexpr int kCycleSamples = 100;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Times the GUI thread: busy while it delivers an event (outermost deliveries only), and the
// end of every window repaint, which is when a seat's new ink reaches the screen.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    qint64 busyNs = 0;
    int depth = 0;

    QHash<const QObject*, int> seatOf; // every widget inside a seat -> seat index
    qint64 pending[kPens] = {};        // firing time of the oldest sample not yet repainted
    bool handledSincePaint[kPens] = {};
    std::vector<double> delaysMs;
    QWidget* window = nullptr;
    bool paintedSeat[kPens] = {};
    bool onScreen[kPens] = {}; // shown and wholly inside the window: its ink can be seen

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto it = seatOf.constFind(receiver);
            if (it != seatOf.constEnd())
                paintedSeat[*it] = true;
        }
        const qint64 start = depth == 0 ? nowNs() : 0;
        ++depth;
        const bool result = QApplication::notify(receiver, event);
        --depth;
        if (depth == 0)
            busyNs += nowNs() - start;
        if (event->type() == QEvent::UpdateRequest && receiver == window) {
            const qint64 now = nowNs();
            for (int seat = 0; seat < kPens; ++seat) {
                if (paintedSeat[seat] && pending[seat] != 0) {
                    delaysMs.push_back((now - pending[seat]) / 1e6);
                    pending[seat] = 0;
                }
                paintedSeat[seat] = false;
            }
        }
        return result;
    }
};

struct Sample
{
    pen_info pen;
    qint64 firedNs;
};

struct Relay
{
    VloStudentBkWidget* wall;
    TimedApplication* app;
    std::atomic<long long> handled{0};
    int writing[kPens] = {}; // writing samples of each pen's open stroke
};

// The stroke fitter draws nothing until it holds six samples of a stroke; lifted samples after
// the first draw nothing at all. Only samples that draw are timed.
bool draws(Relay& relay, int node, const pen_info& pen)
{
    if (pen.state != 0)
        return ++relay.writing[node] >= 6;
    const bool closes = relay.writing[node] > 0;
    relay.writing[node] = 0;
    return closes;
}

Relay* g_relay = nullptr;

// The notify listener, on the driver thread: the sample is valid during the call only, so it is
// copied into the queued call.
void onMassData(int node, void* data, void*)
{
    const Sample sample{*static_cast<const pen_info*>(data), nowNs()};
    QMetaObject::invokeMethod(
        g_relay->wall,
        [node, sample] {
            g_relay->wall->onMassData(node, sample.pen);
            if (draws(*g_relay, node, sample.pen) && g_relay->app->onScreen[node] &&
                g_relay->app->pending[node] == 0)
                g_relay->app->pending[node] = sample.firedNs;
            ++g_relay->handled;
        },
        Qt::QueuedConnection);
}

pen_info penSample(int pen, int tick)
{
    const int cycle = (tick + pen * 7) % kCycleSamples;
    const int stroke = (tick + pen * 7) / kCycleSamples;
    pen_info s{};
    if (cycle >= kStrokeSamples)
        return s; // lifted
    s.x = uint16_t(1500 + cycle * 240);
    s.y = uint16_t(1500 + (stroke % 10) * 1400 + int(500 * std::sin(cycle / 6.0)));
    s.state = 1;
    return s;
}

void feed(std::atomic<bool>& done)
{
    const auto start = Clock::now();
    for (int tick = 0; tick < kRateHz * kSeconds; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(tick * 1000000LL / kRateHz));
        for (int pen = 0; pen < kPens; ++pen) {
            pen_info s = penSample(pen, tick);
            ExecNotifyMassData(pen, &s);
        }
    }
    done = true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int shownCount = argc > 1 ? std::clamp(atoi(argv[1]), 1, kPens) : kPens;

    VloStudentBkWidget wall;
    wall.resize(1920, 1080);
    QList<int> shown;
    for (int seat = 0; seat < shownCount; ++seat)
        shown << seat;
    wall.showCurrentCanvases(shown);
    wall.show();
    app.window = &wall;
    const QList<VloStudentCanvasWidget*> seats = wall.findChildren<VloStudentCanvasWidget*>();
    int onScreen = 0;
    for (int seat = 0; seat < seats.size() && seat < kPens; ++seat) {
        app.onScreen[seat] = !seats[seat]->isHidden() && wall.rect().contains(seats[seat]->geometry());
        onScreen += app.onScreen[seat];
        app.seatOf.insert(seats[seat], seat);
        for (QObject* child : seats[seat]->findChildren<QObject*>())
            app.seatOf.insert(child, seat);
    }
    long long thumbs = 0;
    QObject::connect(&wall, &VloStudentBkWidget::sigUpdateThumb, [&thumbs] { ++thumbs; });

    // Let the wall settle before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 50);

    Relay relay{&wall, &app};
    g_relay = &relay;
    AddNotify(NOTIFY_TYPE_MASS_DATA, onMassData, nullptr);

    std::atomic<bool> fed{false};
    const qint64 startNs = nowNs();
    app.busyNs = 0;
    std::thread driver(feed, std::ref(fed));
    const long long expected = (long long)kPens * kRateHz * kSeconds;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fed && relay.handled == expected)
            app.quit();
    });
    poll.start(20);
    app.exec();
    const qint64 endNs = nowNs();
    driver.join();
    DeleteNotify(onMassData, nullptr);

    const double totalS = (endNs - startNs) / 1e9;
    std::printf("seats shown:              %d of %d on 1920 x 1080, %d of them wholly on screen\n",
                shownCount, kPens, onScreen);
    std::printf("samples fired / handled:  %lld / %lld\n", expected, relay.handled.load());
    std::printf("strokes closed (thumbs):  %lld\n", thumbs);
    std::printf("run time:                 %.2f s\n", totalS);
    std::printf("GUI thread busy share:    %.1f %%\n", 100.0 * double(app.busyNs) / (endNs - startNs));
    std::printf(
        "sample-to-paint delay:    median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (%zu repaints)\n",
        percentile(app.delaysMs, 0.5), percentile(app.delaysMs, 0.99),
        app.delaysMs.empty() ? 0.0 : *std::max_element(app.delaysMs.begin(), app.delaysMs.end()),
        app.delaysMs.size());
    return 0;
}
