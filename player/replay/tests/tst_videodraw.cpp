/*
 * Runs real drawings from JSON text built in memory and judges them by the pixels of the picture
 * and by the signals a Recorder collects. The drawing works on its own thread, so a test waits for
 * the recorder to show an end before it looks at the picture. To show that a signal was not sent,
 * a test first stops the drawing, which joins the thread, and then delivers the posted events.
 */
#include "VideoDraw.h"
#include "VloWait.h"

#include <QtTest>

#include <string>

namespace {

// A handwriting text of the given strokes, points as (x, y) pen units.
std::string handwriting(const QList<QList<QPoint>>& strokes)
{
    // A comma goes before each stroke and point except the first, so no strokes at all give
    // {"Trace":[]}.
    std::string text = "{\"Trace\":[";
    for (int s = 0; s < strokes.size(); ++s) {
        text += s ? ",[" : "[";
        for (int p = 0; p < strokes[s].size(); ++p) {
            text += p ? "," : "";
            text += "{\"x\":" + std::to_string(strokes[s][p].x()) +
                    ",\"y\":" + std::to_string(strokes[s][p].y()) + "}";
        }
        text += "]";
    }
    return text + "]}";
}

// The text is captured by value because the reader runs later, when the caller's temporary string
// is gone. A code other than 0 plays a failed read.
VideoDraw::ContentReader serving(const std::string& text, int code = 0)
{
    return [text, code](std::string& out) {
        out = text;
        return code;
    };
}

// Records the drawing's signals on the GUI thread, as a real receiver gets them.
struct Recorder : QObject
{
    QList<int> progress;
    QList<int> results;
    int finished = 0;

    explicit Recorder(VideoDraw* draw)
    {
        // The recorder is the context object, so the lambdas run on its thread and the lists need
        // no lock. Declared after the drawing in each test, it is destroyed first, and its
        // connections go with it.
        connect(
            draw, &VideoDraw::sigExportVideoProgress, this, [this](int p) { progress << p; },
            Qt::QueuedConnection);
        connect(
            draw, &VideoDraw::sigVideoExportResult, this, [this](int r) { results << r; },
            Qt::QueuedConnection);
        connect(
            draw, &VideoDraw::sigDrawFinished, this, [this] { ++finished; }, Qt::QueuedConnection);
    }
};

// The area must lie inside the image. QRect's bottom() and right() are the last row and column
// within it, hence the <= in both loops. A threshold of 250 also counts faint edge pixels that 160
// leaves out.
int darkPixels(const QImage& image, const QRect& area, int threshold = 160)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < threshold)
                ++count;
    return count;
}

// Each stroke is 400 units long, about 400 * 530 / 16650 = 12.7 pixels, so that hundreds of them
// can be drawn in a test.
QList<QList<QPoint>> shortStrokes(int n)
{
    QList<QList<QPoint>> strokes;
    for (int i = 0; i < n; ++i)
        strokes << QList<QPoint>{{2000 + 80 * i, 1000}, {2000 + 80 * i, 1400}};
    return strokes;
}

} // namespace

class TestVideoDraw : public QObject
{
    Q_OBJECT

private slots:
    void pictureIsPortrait()
    {
        VideoDraw draw(serving(handwriting({})));
        QCOMPARE(draw.pictureSize(), QSize(530, 720));
        // No drawing was started: the picture is white from construction on.
        QCOMPARE(draw.picture().pixel(10, 10), qRgb(255, 255, 255));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("firstStroke");

        // y takes the low 15 bits, so (3 << 15) | 5 is 98309. The largest pair used here still
        // fits an int: 16650 is below 32768, and 22600 << 15 is 740556800.
        QTest::newRow("points") << R"({"Trace":[[{"x":3,"y":5},{"x":22600,"y":16650}]]})" << 0
                                << QList<int>{(3 << 15) | 5, (22600 << 15) | 16650};
        QTest::newRow("decimal x counts as 0") << R"({"Trace":[[{"x":3.5,"y":7}]]})" << 0 << QList<int>{7};
        QTest::newRow("missing y") << R"({"Trace":[[{"x":2}]]})" << 0 << QList<int>{2};
        QTest::newRow("empty trace") << R"({"Trace":[]})" << 0 << QList<int>{};
        QTest::newRow("not json") << "{\"Trace\":[" << 1 << QList<int>{};
        // A point sits at depth four: object, Trace array, stroke array, point object. The two
        // arrays inside x make it six.
        QTest::newRow("nested too deep") << R"({"Trace":[[{"x":[[1]]}]]})" << 1 << QList<int>{};
        // A parser that recursed into each bracket without a limit could run out of stack here.
        QTest::newRow("very deep") << QString(100000, '[') << 1 << QList<int>{};
        QTest::newRow("array") << "[1,2]" << 2 << QList<int>{};
        QTest::newRow("no trace") << R"({"Image":[]})" << 2 << QList<int>{};
        QTest::newRow("trace of numbers") << R"({"Trace":[1]})" << 2 << QList<int>{};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QList<int>, firstStroke);
        QList<QList<int>> strokes;
        QCOMPARE(VideoDraw::parseTrace(text.toStdString(), strokes), result);
        // An empty expected stroke means that only the result code is checked.
        if (!firstStroke.isEmpty())
            QCOMPARE(strokes.value(0), firstStroke);
    }

    void progress_data()
    {
        QTest::addColumn<int>("strokes");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("reports");

        // With 50 strokes each one is worth 100 / 50 = 2 percent. With 250 a stroke is worth less
        // than 1, so one percent is reported every 250 / 100 = 2 strokes, rounded down; that makes
        // 125 reports, of which those after the 100th stay at 100.
        QTest::newRow("50 strokes: 2 a stroke") << 50 << 2 << 50;
        QTest::newRow("250 strokes: 1 every 2") << 250 << 1 << 125;
    }
    void progress()
    {
        QFETCH(int, strokes);
        QFETCH(int, step);
        QFETCH(int, reports);
        VideoDraw draw(serving(handwriting(shortStrokes(strokes))));
        Recorder recorder(&draw);
        draw.startDraw();
        VLO_TRY_COMPARE(recorder.finished, 1);
        // The running reports, capped at 100, then 100 once more as the drawing ends.
        QCOMPARE(recorder.progress.size(), reports + 1);
        for (int i = 0; i < reports; ++i)
            QCOMPARE(recorder.progress.at(i), qMin(step * (i + 1), 100));
        QCOMPARE(recorder.progress.last(), 100);
        QVERIFY(recorder.results.isEmpty());
    }

    void strokeLandsUprightOnThePicture()
    {
        // A line along the paper's short side at the middle of its long side: a horizontal line
        // across the middle row of the picture.
        VideoDraw draw(serving(handwriting({{{11300, 1000}, {11300, 5000}, {11300, 9000}, {11300, 15000}}})));
        Recorder recorder(&draw);
        draw.startDraw();
        VLO_TRY_COMPARE(recorder.finished, 1);
        const QImage picture = draw.picture();
        // Pen x 11300 falls on row (22600 - 11300) * 720 / 22600 = 360, and pen y 1000 to 15000
        // spans columns 31 to 477. The checked band of 300 columns therefore lies wholly within
        // the line.
        QVERIFY(darkPixels(picture, QRect(100, 357, 300, 6)) > 200);
        QCOMPARE(darkPixels(picture, QRect(0, 0, 530, 340)), 0);
        QCOMPARE(darkPixels(picture, QRect(0, 380, 530, 340)), 0);
    }

    void shortStrokesLeaveDots()
    {
        // One point; and points all within 3 pixels of the first.
        VideoDraw draw(serving(handwriting({{{11300, 8325}}, {{2000, 2000}, {2030, 2030}, {2060, 2000}}})));
        Recorder recorder(&draw);
        draw.startDraw();
        VLO_TRY_COMPARE(recorder.finished, 1);
        const QImage picture = draw.picture();
        // Pen y gives the column and pen x, counted from the far end, the row: this point lands on
        // (265, 360), the middle of a 5 x 5 box. The other dot lands on (63, 656).
        const QRect centre(QPoint(int(8325 * 530 / 16650.0), int((22600 - 11300) * 720 / 22600.0)) -
                               QPoint(2, 2),
                           QSize(5, 5));
        const QRect corner(QPoint(int(2000 * 530 / 16650.0), int((22600 - 2000) * 720 / 22600.0)) -
                               QPoint(2, 2),
                           QSize(5, 5));
        QVERIFY(darkPixels(picture, centre, 250) > 0);
        QVERIFY(darkPixels(picture, corner, 250) > 0);
        // The two boxes hold all the ink, so no line joins one stroke to the next.
        QCOMPARE(darkPixels(picture, picture.rect(), 250),
                 darkPixels(picture, centre, 250) + darkPixels(picture, corner, 250));
    }

    void emptyTraceFinishesAtOnce()
    {
        VideoDraw draw(serving(R"({"Trace":[]})"));
        Recorder recorder(&draw);
        draw.startDraw();
        VLO_TRY_COMPARE(recorder.finished, 1);
        // Without strokes there are no running reports, only the 100 that closes a drawing.
        QCOMPARE(recorder.progress, QList<int>{100});
    }

    void unreadableFileReportsOne()
    {
        VideoDraw draw(serving("", -1));
        Recorder recorder(&draw);
        draw.startDraw();
        // The reader's failure arrives as result 1, the same number parseTrace gives for text that
        // is not JSON.
        VLO_TRY_COMPARE(recorder.results, QList<int>{1});
        // Once the drawing's thread has ended, all it sent is among the posted events.
        draw.stopDraw();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(recorder.finished, 0);
        QVERIFY(recorder.progress.isEmpty());
    }

    void stopsAtAnyMoment()
    {
        VideoDraw draw(serving(handwriting(shortStrokes(300))));
        Recorder recorder(&draw);
        // The delays put the stop at different points, from the thread's start to well into the
        // strokes. One object is used throughout, so each start also follows a stopped drawing.
        for (int delay : {0, 1, 5, 13, 40, 120}) {
            draw.startDraw();
            QTest::qWait(delay);
            draw.stopDraw();
        }
        draw.startDraw(); // a finished or stopped drawing starts again with a white picture
        draw.stopDraw();
        // The stop has ended the drawing's thread: all it sent is among the posted events.
        QCoreApplication::sendPostedEvents();
        // None of the seven starts may reach the end: 300 strokes must take longer than the
        // longest delay of 120 ms.
        QCOMPARE(recorder.finished, 0);
    }
};

QTEST_MAIN(TestVideoDraw)
#include "tst_videodraw.moc"
