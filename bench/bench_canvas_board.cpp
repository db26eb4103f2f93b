// The board under load: 10,000 mouse samples of handwriting into a 1920 x 1080 canvas, timed
// from the event to the segment painted in the back buffer (and once more including the
// repaint of the widget), then the reload of a page of 500 stored strokes, and the replay of
// strokes with recorded pauses (what a pause on the board adds to its recorded time, and how
// soon a stop within a pause of ten minutes returns).

#include "PaletteLineItem.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget.h"
#include "VelloPaletteWidget.h"
#include "VloStorageDefine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The run generates handwriting from fixed seeds and sends it as mouse events to the palette
// widget inside a single canvas. Each set of timings is then reduced to four figures and printed.
// main uses that canvas for drawing, then for reloading a stored page, then for the replays.
// Stored strokes reach it as records built by buildCanvasTrails and passed by address to
// setCanvasItem. The application's exec is not called: events are handled in processEvents while
// drawing and in a local event loop during a replay.
struct Figures
{
    // The fields keep the unit of the input: nanoseconds for drawing and reloading, converted only
    // when printed, and milliseconds for the replays and stops.
    double mean, median, p99, worst;
};

// Takes its own copy, so sorting leaves the caller's order alone. It needs at least one value,
// because the result divides by the size and reads the last element.
Figures figures(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    double sum = 0;
    for (double v : ns) {
        sum += v;
    }
    // With 10,000 values the median is the sorted value at index 5000 and the 99th percentile the
    // one at 9900. With 100 values or fewer, the 99th percentile is the worst value: for 5 values,
    // 5 * 99 / 100 gives index 4.
    return {sum / ns.size(), ns[ns.size() / 2], ns[ns.size() * 99 / 100], ns.back()};
}

// Cursive-like strokes of 100 to 300 samples, 2 to 12 pixels apart.
std::vector<std::vector<QPointF>> handwriting(size_t samples, unsigned seed)
{
    // A fixed seed repeats the same strokes on each run of a build, so timings can be compared.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<QPointF>> strokes;
    size_t made = 0;
    while (made < samples) {
        const size_t length = 100 + size_t(unit(random) * 200);
        const double x0 = 100 + unit(random) * 1500, y0 = 100 + unit(random) * 800;
        const double loop = 10 + unit(random) * 30, speed = 0.1 + unit(random) * 0.2;
        std::vector<QPointF> stroke;
        // The total is exact: made counts across strokes, so the last one ends early once samples
        // is reached.
        for (size_t i = 0; i < length && made < samples; ++i, ++made) {
            const double t = i * speed;
            // The term 4 * t carries the stroke to the right while sine and cosine draw the loops.
            // At a speed of 0.2 the baseline moves 0.8 pixels per sample.
            stroke.emplace_back(x0 + 4 * t + loop * std::sin(t), y0 + loop * 0.8 * std::cos(1.3 * t));
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// Delivers one mouse event straight to the widget and returns the nanoseconds its handling took.
// sendEvent returns after the handlers have run, so repaints they merely schedule are not
// included.
double send(QWidget* layer, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
            Qt::MouseButtons buttons)
{
    // Built before the clock starts, so mapping to global coordinates is not timed.
    QMouseEvent event(type, pos, layer->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(layer, &event);
    return double(clock.nsecsElapsed());
}

// Times each sample from its event to the segment in the back buffer (toBuffer) and up to the
// repainted widget (toScreen); pending repaints are handled after every sample, as an event loop
// would, so they never pile up.
void drive(VelloPaletteWidget* layer, const std::vector<std::vector<QPointF>>& strokes,
           std::vector<double>* toBuffer, std::vector<double>* toScreen)
{
    for (const auto& stroke : strokes) {
        for (size_t i = 0; i < stroke.size(); ++i) {
            // In a stroke of two or more samples the first presses, the last releases and the rest
            // move: three samples give press, move, release.
            const QEvent::Type type =
                i == 0 ? QEvent::MouseButtonPress
                       : (i + 1 == stroke.size() ? QEvent::MouseButtonRelease : QEvent::MouseMove);
            // Qt wants the button that changed and then the buttons still held. A move therefore
            // changes none with the left one held, and a release changes the left one with none
            // held.
            const double event =
                send(layer, type, stroke[i], type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                     type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
            QElapsedTimer clock;
            clock.start();
            QApplication::processEvents();
            const double repaint = double(clock.nsecsElapsed());
            // Only toBuffer is tested, so both vectors must be given or both be null, as in the
            // warm-up.
            if (toBuffer) {
                toBuffer->push_back(event);
                toScreen->push_back(event + repaint);
            }
        }
    }
}

// Coordinates go far beyond 1920 x 1080 because they are on the scale of the device size set in
// main.
std::vector<tagTrails> storedPage(int strokes, int points)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CanvasItemList items;
    for (int s = 0; s < strokes; ++s) {
        auto pen = QSharedPointer<PalettePenItem>::create();
        const double x0 = 500 + unit(random) * 15000, y0 = 500 + unit(random) * 9000;
        pen->m_point = QPointF(x0, y0);
        // This extra width makes m_widths one longer than m_points: 101 widths for 100 points.
        pen->m_widths.append(1.2);
        for (int i = 0; i < points; ++i) {
            pen->m_points.append(
                QPointF(x0 + 40 * i + 100 * std::sin(i / 5.0), y0 + 120 * std::cos(i / 7.0)));
            pen->m_widths.append(1.5 + unit(random));
            // Times count from the start of the stroke, 8 ms apart, which is 125 points per
            // second.
            pen->m_times.append(i * 8);
        }
        pen->m_color = QColor::fromHsv(s % 360, 200, 180);
        items.append(pen);
    }
    std::vector<tagTrails> records;
    buildCanvasTrails(items, &records);
    return records;
}

// Replays strokes of 21 points recorded `gapMs` apart; what each pause between two points shown
// on the board added to its recorded time, in ms.
std::vector<double> replayPauses(VelloCanvasWidget& canvas, VelloPaletteWidget* layer, int gapMs)
{
    CanvasItemList items;
    for (int s = 0; s < 5; ++s) {
        auto pen = QSharedPointer<PalettePenItem>::create();
        pen->m_point = QPointF(1000, 1000 + 1500 * s);
        for (int i = 0; i <= 20; ++i) {
            // Each stroke is a level line of 21 points, so it has 20 pauses, and five strokes give
            // 100.
            pen->m_points.append(QPointF(1000 + 700 * i, 1000 + 1500 * s));
            pen->m_widths.append(1.5);
            pen->m_times.append(i * gapMs);
        }
        items.append(pen);
    }
    std::vector<tagTrails> records;
    buildCanvasTrails(items, &records);
    // setCanvasItem takes the address of a pointer to the records, hence the extra variable.
    void* address = &records;
    canvas.setCanvasItem(&address, true);

    QElapsedTimer clock;
    clock.start();
    std::vector<double> arrivals;
    std::vector<double> extra;
    QEventLoop loop;
    // Clearing the arrivals when a stroke begins keeps the gap between two strokes from counting
    // as a pause.
    const auto begin = QObject::connect(layer, &VelloPaletteWidget::sigPlayTrackBegin,
                                        [&](QPointF, float, short) { arrivals.clear(); });
    const auto point =
        QObject::connect(layer, &VelloPaletteWidget::sigPlayTrackCapture, [&](QPointF, float, short) {
            arrivals.push_back(clock.nsecsElapsed() / 1e6);
            // The first point has no predecessor to measure from. Arrivals at 100.0 and 140.3 ms
            // with a gap of 40 add 0.3 ms.
            if (arrivals.size() > 1)
                extra.push_back(arrivals[arrivals.size() - 1] - arrivals[arrivals.size() - 2] - gapMs);
        });
    const auto finish =
        QObject::connect(layer, &VelloPaletteWidget::sigPlayTrackFinish, &loop, &QEventLoop::quit);
    canvas.startPlayTrack(0);
    loop.exec();
    // The lambdas hold references to locals while the widget lives on, so they must be
    // disconnected before returning.
    QObject::disconnect(begin);
    QObject::disconnect(point);
    QObject::disconnect(finish);
    return extra;
}

// Starts a replay whose second point comes ten minutes after its first, and stops it within that
// pause; the ms the stop took.
double stopInLongPause(VelloCanvasWidget& canvas, VelloPaletteWidget* layer)
{
    auto pen = QSharedPointer<PalettePenItem>::create();
    pen->m_point = QPointF(1000, 1000);
    pen->m_points = {QPointF(1000, 1000), QPointF(5000, 1000)};
    pen->m_widths = {1.5, 1.5};
    pen->m_times = {0, 600000};
    std::vector<tagTrails> records;
    buildCanvasTrails(CanvasItemList{pen}, &records);
    void* address = &records;
    canvas.setCanvasItem(&address, true);
    QEventLoop loop;
    // The first point shown ends the loop, which leaves the replay waiting for the second.
    const auto point =
        QObject::connect(layer, &VelloPaletteWidget::sigPlayTrackCapture, &loop, &QEventLoop::quit);
    canvas.startPlayTrack(0);
    loop.exec();
    QObject::disconnect(point);
    // Well into the pause by now on any machine.
    QThread::msleep(50);
    QElapsedTimer clock;
    clock.start();
    // Only this call is timed; a stop that waited for the pause to run out would show up as
    // minutes.
    canvas.pausePlayTrack();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen needs no display, and a platform chosen by the user is kept. This must come before
    // QApplication, which reads the variable when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    VelloCanvasWidget canvas;
    canvas.setCurrentDeviceSize(17407, 10751);
    QSize size(1920, 1080);
    canvas.setCanvasSize(size);
    canvas.show();
    QApplication::processEvents();
    auto* layer = canvas.findChild<VelloPaletteWidget*>();
    // This listener frees the record carried by the signal, so no other listener may delete it or
    // keep it.
    QObject::connect(&canvas, &VelloCanvasWidget::sigAddLine,
                     [](void* record) { delete static_cast<tagTrails*>(record); });

    const auto strokes = handwriting(10000, 17);
    // An untimed run with another seed takes the first-use costs out of the figures.
    drive(layer, handwriting(2000, 3), nullptr, nullptr); // warm-up
    canvas.clear();
    std::vector<double> bufferTimes, screenTimes;
    drive(layer, strokes, &bufferTimes, &screenTimes);
    const Figures toBuffer = figures(bufferTimes);
    const Figures withRepaint = figures(screenTimes);
    // The sample count, canvas size and pen width are written into this text by hand and must
    // follow changes to the values above.
    std::printf("mouse samples into a 1920 x 1080 board (%zu strokes, 10000 samples, pen width 1.5):\n",
                strokes.size());
    std::printf("  event to back buffer:       mean %.1f us, median %.1f us, 99th %.1f us, worst %.1f us\n",
                toBuffer.mean / 1e3, toBuffer.median / 1e3, toBuffer.p99 / 1e3, toBuffer.worst / 1e3);
    std::printf("  up to the repainted widget: mean %.1f us, median %.1f us, 99th %.1f us, worst %.1f us\n",
                withRepaint.mean / 1e3, withRepaint.median / 1e3, withRepaint.p99 / 1e3,
                withRepaint.worst / 1e3);

    std::vector<tagTrails> page = storedPage(500, 100);
    size_t bytes = 0;
    for (const auto& record : page) {
        bytes += record.Trail_Data.size();
    }
    std::vector<double> reloads, parses;
    for (int round = 0; round < 6; ++round) {
        void* address = &page;
        QElapsedTimer clock;
        clock.start();
        canvas.setCanvasItem(&address, true);
        reloads.push_back(double(clock.nsecsElapsed()));
        CanvasItemList items;
        clock.restart();
        // Parsing the same page on its own shows how much of setCanvasItem's time goes to reading
        // JSON.
        parseCanvasTrails(items, &page);
        parses.push_back(double(clock.nsecsElapsed()));
    }
    // The first of the six rounds serves as warm-up and is dropped, leaving five.
    reloads.erase(reloads.begin());
    parses.erase(parses.begin());
    const Figures reload = figures(reloads);
    const Figures parse = figures(parses);
    std::printf("reload of a page of 500 stored strokes (100 points each, %.1f MB of item JSON):\n",
                bytes / 1e6);
    std::printf("  setCanvasItem: mean %.1f ms, best %.1f ms (of which reading the JSON: mean %.1f ms)\n",
                reload.mean / 1e6, *std::min_element(reloads.begin(), reloads.end()) / 1e6, parse.mean / 1e6);

    std::printf("replay of 5 strokes of 21 points: what a pause on the board adds to its recorded time\n");
    for (int gapMs : {10, 40, 160}) {
        const Figures extra = figures(replayPauses(canvas, layer, gapMs));
        std::printf("  points %3d ms apart: mean %.2f ms, median %.2f ms, 99th %.2f ms, worst %.2f ms\n",
                    gapMs, extra.mean, extra.median, extra.p99, extra.worst);
    }
    std::vector<double> stops;
    for (int round = 0; round < 5; ++round)
        stops.push_back(stopInLongPause(canvas, layer));
    // These values are already in milliseconds, so they are printed without conversion.
    const Figures stop = figures(stops);
    std::printf("a stop within a recorded pause of ten minutes returns in: mean %.2f ms, worst %.2f ms\n",
                stop.mean, stop.worst);
    return 0;
}
