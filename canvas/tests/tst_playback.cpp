#include "CanvasTestSupport.h"
#include "VloAppDir.h"
#include "VloThreadSleep.h"
#include "VloWait.h"

#include <QElapsedTimer>

#include <QtTest>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

const QSize kCanvas(800, 450);

QSharedPointer<PalettePenItem> stroke(double y, const QVector<int32_t>& times, QColor color = Qt::blue)
{
    auto pen = QSharedPointer<PalettePenItem>::create();
    pen->m_point = QPointF(100, y);
    for (int i = 0; i < times.size(); ++i) {
        pen->m_points.append(QPointF(200 + 200 * i, y));
        pen->m_widths.append(8.0);
    }
    pen->m_times = times;
    pen->m_color = color;
    return pen;
}

void load(VelloCanvasWidget* canvas, const CanvasItemList& items)
{
    std::vector<tagTrails> records;
    buildCanvasTrails(items, &records);
    void* address = &records;
    canvas->setCanvasItem(&address, true);
}

// Every replay step in order, with the time it reached the GUI thread.
class StepLog : public QObject
{
public:
    explicit StepLog(VelloCanvasWidget* canvas)
    {
        VelloPaletteWidget* layer = strokeLayer(canvas);
        connect(layer, &VelloPaletteWidget::sigPlayTrackBegin, this,
                [this](QPointF, float, short type) { add(QString("B%1").arg(type)); });
        connect(layer, &VelloPaletteWidget::sigPlayTrackCapture, this,
                [this](QPointF, float, short type) { add(QString("C%1").arg(type)); });
        connect(layer, &VelloPaletteWidget::sigPlayImage, this, [this] { add("I"); });
        connect(canvas, &VelloCanvasWidget::sigPlayStepPlus, this, [this] { add("S"); });
        connect(layer, &VelloPaletteWidget::sigPlayTrackFinish, this, [this] { add("F"); });
        m_clock.start();
    }

    QStringList steps;
    QVector<qint64> times;

    bool waitFor(const QString& step, int timeout = VloWait::kWaitMs)
    {
        return QTest::qWaitFor([&] { return steps.contains(step); }, timeout);
    }

private:
    void add(const QString& step)
    {
        steps.append(step);
        times.append(m_clock.elapsed());
    }
    QElapsedTimer m_clock;
};

// Starts the replay at `position`; the id of the one thread it started, or 0.
int startReplay(VelloCanvasWidget* canvas, int position)
{
    const QSet<int> before = VloThreadSleep::threads();
    if (!canvas->startPlayTrack(position))
        return 0;
    const QSet<int> started = VloThreadSleep::threads() - before;
    return started.size() == 1 ? *started.begin() : 0;
}

// Delivers a replay's steps one at a time, this thread processing no other events in between:
// each round waits until the replay's thread sleeps, then delivers what it handed over. A thread
// that sleeps with nothing handed over sleeps in a recorded pause, and that round is logged as
// "P". As this thread looks every half millisecond, a short pause may pass unseen on a busy
// machine; a "P" never shows where the replay did not pause. While it looks, this thread holds
// none of the locks the replay's thread takes, so that thread sleeps only in a pause or once it
// has handed a step over. The rounds up to the replay's end, joined by spaces; empty when the
// replay did not end within the wait bound.
QString deliverInRounds(StepLog& log, int thread)
{
    VloThreadSleep replay(thread);
    const QDeadlineTimer deadline(VloWait::kWaitMs);
    QStringList rounds;
    while (!log.steps.contains("F")) {
        // The first round finds the new thread's first sleep; each later one a sleep after the
        // delivery that woke it.
        const bool first = rounds.isEmpty();
        while (!(first ? replay.isAsleep() : replay.sleptAgain()) &&
               VloThreadSleep::threads().contains(thread)) {
            if (deadline.hasExpired())
                return QString();
            QThread::usleep(500);
        }
        replay.mark();
        const int before = log.steps.size();
        QCoreApplication::sendPostedEvents();
        rounds << (log.steps.size() == before ? QStringLiteral("P") : log.steps.mid(before).join(' '));
        if (deadline.hasExpired())
            return QString();
    }
    return rounds.join(' ');
}

// Runs `call`, which must not wait for the replay's recorded pause of minutes: one that has not
// returned within the wait bound ends the test, naming it, instead of holding it to its limit.
template <typename Call> void returnsWithoutWaitingThePause(const char* what, Call call)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!returned.wait_for(lock, std::chrono::milliseconds(VloWait::kWaitMs), [&] { return done; }))
            qFatal("%s waited for the recorded pause: %s", what,
                   VloWait::ranOut(VloWait::kWaitMs).constData());
    });
    call();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    watch.join();
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid() && m_files.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    // A page [stroke, image, eraser stroke] replays in order; each item ends with a step signal.
    void order()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        const QString path = m_files.filePath("step.png");
        picture.save(path);
        auto image = QSharedPointer<PaletteImageItem>::create();
        image->m_path = path;
        image->m_width = 80;
        image->m_height = 80;
        auto eraser = QSharedPointer<PaletteEraserItem>::create();
        eraser->m_point = QPointF(100, 600);
        eraser->m_points = {QPointF(100, 600), QPointF(140, 600)};
        load(canvas.get(), {stroke(300, {0, 10, 20}, Qt::red), image, eraser});

        StepLog log(canvas.get());
        QVERIFY(canvas->startPlayTrack(0));
        // No drawing input while the replay runs.
        press(strokeLayer(canvas.get()), QPointF(700, 400));
        release(strokeLayer(canvas.get()), QPointF(700, 400));
        QVERIFY(log.waitFor("F"));
        QCOMPARE(log.steps, QStringList({"B1", "C1", "C1", "C1", "S", "I", "S", "B2", "C2", "C2", "S", "F"}));
        QCOMPARE(sink.size(), size_t(0));
        QCOMPARE(strokeLayer(canvas.get())->inputState(), int(VelloPaletteWidget::STROKE_STATE_IDLE));
        // Replayed segments take the stroke's own colour and width.
        QCOMPARE(layerPicture(strokeLayer(canvas.get())).pixelColor(150, 150), QColor(Qt::red));
        // Ended on its own, the replay can be started again once its thread is released.
        QVERIFY(canvas->startPlayTrack(2));
        QVERIFY(QTest::qWaitFor([&] { return log.steps.count("F") == 2; }, VloWait::kWaitMs));
    }

    // Pauses are the differences of the recorded times: 0, 160, 160, 400 give 160, none, 240, and
    // none comes between the begin and the first point. (What a pause adds to its recorded time
    // is a figure of bench_canvas_board.)
    void timing()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(), {stroke(100, {0, 160, 160, 400})});
        StepLog log(canvas.get());
        const int thread = startReplay(canvas.get(), 0);
        QVERIFY(thread);
        const QString rounds = deliverInRounds(log, thread);
        QVERIFY2(!rounds.isEmpty(), "the replay did not end");
        QVERIFY2(QRegularExpression("^B1 C1 (P )?C1 C1 (P )?C1 S F$").match(rounds).hasMatch(),
                 qPrintable(rounds));
        // A step is logged once its thread handed it over, and that thread pauses only after the
        // step before was logged, so each pause lies whole between the two.
        const qint64 first = log.times[2] - log.times[1];
        const qint64 third = log.times[4] - log.times[3];
        QVERIFY2(first >= 155, qPrintable(QString::number(first)));
        QVERIFY2(third >= 235, qPrintable(QString::number(third)));
    }

    // A stop within a ten-minute recorded pause does not wait for it, and leaves the stroke
    // behind.
    void stopDuringLongPause()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(), {stroke(100, {0, 600000}), stroke(200, {0, 10})});
        StepLog log(canvas.get());
        int thread = startReplay(canvas.get(), 0);
        QVERIFY(thread);
        // Marked as the replay's thread hands over the first point; its next sleep is the pause.
        VloThreadSleep replay(thread);
        connect(strokeLayer(canvas.get()), &VelloPaletteWidget::sigPlayTrackCapture, &log,
                [&replay] { replay.mark(); });
        QVERIFY(log.waitFor("C1"));
        VLO_TRY_VERIFY(replay.sleptAgain());
        returnsWithoutWaitingThePause("a stop", [&] { canvas->pausePlayTrack(); });
        // Any step the stopped replay had queued for the log comes before this.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.steps, QStringList({"B1", "C1"}));
        QCOMPARE(strokeLayer(canvas.get())->inputState(), int(VelloPaletteWidget::STROKE_STATE_IDLE));
        QVERIFY(!strokeLayer(canvas.get())->isPlaybackRunning());

        // Destroying a canvas in the middle of such a pause does not wait for it either.
        thread = startReplay(canvas.get(), 0);
        QVERIFY(thread);
        replay = VloThreadSleep(thread);
        QVERIFY(QTest::qWaitFor([&] { return log.steps.count("C1") == 2; }, VloWait::kWaitMs));
        VLO_TRY_VERIFY(replay.sleptAgain());
        returnsWithoutWaitingThePause("destroying the canvas", [&] { canvas.reset(); });
    }

    // Times that span the whole 32-bit range are one long pause, not a negative one.
    void timesAcross32Bits()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(),
             {stroke(100, {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})});
        StepLog log(canvas.get());
        const int thread = startReplay(canvas.get(), 0);
        QVERIFY(thread);
        // The replay's thread sleeps between its steps: in the pause before the second point, or
        // after handing that point to this thread. Marked as it hands over the first one.
        VloThreadSleep replay(thread);
        connect(strokeLayer(canvas.get()), &VelloPaletteWidget::sigPlayTrackCapture, &log,
                [&replay] { replay.mark(); });
        QVERIFY(log.waitFor("C1"));
        VLO_TRY_VERIFY(replay.sleptAgain());
        // A point handed over comes before this.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.steps, QStringList({"B1", "C1"}));
        canvas->endPlayTrack();
        QVERIFY(!strokeLayer(canvas.get())->isPlaybackRunning());
    }

    // A start at position 2 replays the third item only; the first two stay on the board.
    void startInTheMiddle()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(), {stroke(100, {0, 1}), stroke(200, {0, 1}), stroke(300, {0, 1}, Qt::green)});
        const QImage before = layerPicture(strokeLayer(canvas.get()));
        StepLog log(canvas.get());
        QVERIFY(canvas->startPlayTrack(2));
        QVERIFY(!canvas->startPlayTrack(3));
        QVERIFY(log.waitFor("F"));
        QCOMPARE(log.steps, QStringList({"B1", "C1", "C1", "S", "F"}));
        QCOMPARE(layerPicture(strokeLayer(canvas.get())).pixelColor(200, 50), before.pixelColor(200, 50));
    }

    // A second start while a replay runs is ignored.
    void secondStartIgnored()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(), {stroke(100, {0, 300})});
        StepLog log(canvas.get());
        QVERIFY(canvas->startPlayTrack(0));
        QVERIFY(canvas->startPlayTrack(0));
        QVERIFY(log.waitFor("F"));
        // No second replay waits to run, and any step one had queued for the log comes before this.
        VLO_TRY_VERIFY(!strokeLayer(canvas.get())->isPlaybackRunning());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.steps.count("B1"), 1);
    }

    void refusedStarts()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QVERIFY(!canvas->startPlayTrack(0));
        load(canvas.get(), {stroke(100, {0})});
        QVERIFY(!canvas->startPlayTrack(1));
        QVERIFY(!canvas->startPlayTrack(-1));
        QVERIFY(!strokeLayer(canvas.get())->isPlaybackRunning());
    }

    // A page load stops a replay before it touches the list.
    void loadStopsReplay()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        load(canvas.get(), {stroke(100, {0, 600000})});
        StepLog log(canvas.get());
        const int thread = startReplay(canvas.get(), 0);
        QVERIFY(thread);
        VloThreadSleep replay(thread);
        connect(strokeLayer(canvas.get()), &VelloPaletteWidget::sigPlayTrackCapture, &log,
                [&replay] { replay.mark(); });
        QVERIFY(log.waitFor("C1"));
        VLO_TRY_VERIFY(replay.sleptAgain());
        returnsWithoutWaitingThePause("a page load", [&] { load(canvas.get(), {stroke(200, {0})}); });
        QVERIFY(!strokeLayer(canvas.get())->isPlaybackRunning());
        QCOMPARE(canvas->getItemCount(), 1);
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
