/*
 * Drives a canvas with simulated mouse and pen-device input and checks what a finished stroke
 * leaves behind: the record sent out, the item in the canvas list and the pixels on the stroke
 * layer. Mouse tests send press, move and release to the layer in its own pixels, while pen-device
 * tests call beginDrawLine, doingDrawLine and endDrawLine on the canvas in device units. A commit
 * shows as one more record in the sink. Each test builds its own canvas, but the app directory
 * override holds for the whole run.
 */
#include "CanvasTestSupport.h"
#include "VelloTrailKey.h"
#include "VloAppDir.h"
#include "VloItemJson.h"
#include "VloUtility.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Device 1600 x 900 on a canvas of 800 x 450: one device unit is half a pixel.
constexpr int kDeviceW = 1600;
constexpr int kDeviceH = 900;
// Mouse positions are in these pixels and records in device units, so both axes are doubled on the
// way: a click at (100, 50) is recorded as (200, 100).
const QSize kCanvas(800, 450);

// Looks at alpha alone, so an opaque black pixel counts as drawn. A null picture passes as blank,
// because no pixel is visited.
bool blank(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The returned document owns the whole tree, so callers keep it in a local variable while they
// hold references into it, such as trace in dragWidths.
rapidjson::Document parsed(const tagTrails& record)
{
    rapidjson::Document document;
    VloItemJson::parse(record.Trail_Data, document);
    return document;
}

} // namespace

class TestStrokeLayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    // Runs after the last test while m_app still exists, so the override is dropped before the
    // temporary directory is removed with its owner.
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    // A click without movement: one fitted point drawn as a dot, one point and two widths (the
    // pen's 1.2 from the press, then the point's 1.5), and this record.
    void clickRecord()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        // Read before the press, so elapsed covers at least the time from press to release and is
        // an upper limit for the t recorded at the release.
        const unsigned before = getCurrentMsec();
        press(layer, QPointF(100, 50));
        release(layer, QPointF(100, 50));
        const unsigned elapsed = getCurrentMsec() - before;

        QCOMPARE(sink.size(), size_t(1));
        const tagTrails& record = sink.last();
        const QByteArray text = QByteArray::fromStdString(record.Trail_Data);
        // The release time differs from run to run, so it is cut out of the text here, checked
        // against elapsed and put back into the expected text. The $ ties the match to the last
        // point, since the first has a t of its own.
        const QRegularExpressionMatch time =
            QRegularExpression("\"t\":(\\d+),\"w\":1.2\\}\\]\\}$").match(text);
        QVERIFY2(time.hasMatch(), text.constData());
        QVERIFY(time.captured(1).toUInt() <= elapsed);
        QCOMPARE(
            text,
            QByteArray(
                "{\"Trace\":[{\"x\":200.0,\"y\":100.0,\"t\":0,\"w\":1.2},{\"x\":200.0,\"y\":100.0,\"t\":") +
                time.captured(1).toLatin1() + "," + "\"w\":1.2}]}");
        QCOMPARE(record.Trail_Type, 0);
        QCOMPARE(record.Trail_Operation, 0);
        // 4294967295 is 0xFFFFFFFF: alpha, red, green and blue all at 255.
        QCOMPARE(record.Trail_Color, std::string("4294967295")); // the data record's white
        QCOMPARE(record.Page_Index, 1);
        QCOMPARE(record.Note_ID, 0);
        QCOMPARE(record.Trail_ID, 0);

        const auto& list = itemList(canvas.get());
        QCOMPARE(list.size(), 1);
        const auto pen = list[0].dynamicCast<PalettePenItem>();
        QCOMPARE(pen->m_points.size(), 1);
        // The widths run one ahead of the points: the first belongs to the press, the second to
        // the single point. Both trace entries still carry 1.2, so the 1.5 shows in the item but
        // not in the record.
        QCOMPARE(pen->m_widths, (QVector<double>{1.2, 1.5}));
        QCOMPARE(record.Trail_Unique, uint32_t(pen->m_id));
        QVERIFY(canvas->bIsModify());
        // The dot is on the layer.
        QVERIFY(qAlpha(layerPicture(layer).pixel(100, 50)) > 0);
    }

    // The fitter works in single precision: every drawn point of a drag records the pen width
    // as a float, while the header and the first point keep the press's 1.2.
    void dragWidths()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        canvas->setPenWidthF(1.2);
        QVector<QPointF> path;
        for (int i = 0; i < 30; ++i) {
            path.append(QPointF(100 + 8 * i, 100 + 20 * std::sin(i / 4.0)));
        }
        drag(strokeLayer(canvas.get()), path);
        QCOMPARE(sink.size(), size_t(1));

        const rapidjson::Document document = parsed(sink.last());
        const rapidjson::Value& trace = document["Trace"];
        // Keeps the loop below from passing without an entry to check.
        QVERIFY(trace.Size() > 10);
        QCOMPARE(trace[0]["w"].GetDouble(), 1.2);
        QCOMPARE(trace[1]["w"].GetDouble(), 1.2);
        for (rapidjson::SizeType i = 2; i < trace.Size(); ++i) {
            // double(1.2f) is 1.2000000476837158, about 4 parts in 100 million away from 1.2.
            // QCOMPARE on doubles allows only about 1 part in 10^12, so the two widths are told
            // apart.
            QCOMPARE(trace[i]["w"].GetDouble(), double(1.2f));
        }
        QVERIFY(QByteArray::fromStdString(sink.last().Trail_Data).contains("\"w\":1.2000000476837158}"));
        const auto pen = itemList(canvas.get())[0].dynamicCast<PalettePenItem>();
        QCOMPARE(pen->m_widths.size(), pen->m_points.size() + 1);
        QCOMPARE(int(trace.Size()), pen->m_points.size() + 1);
    }

    // Fewer than six samples draw nothing until the release, which draws them as they came.
    void shortDragDrawsAtRelease()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        press(layer, QPointF(50, 50));
        move(layer, QPointF(80, 60));
        move(layer, QPointF(110, 70));
        move(layer, QPointF(140, 80));
        // The press and three moves make four samples, so the layer has to be empty here.
        QVERIFY(blank(layerPicture(layer)));
        release(layer, QPointF(140, 80));
        QVERIFY(!blank(layerPicture(layer)));
        const auto pen = itemList(canvas.get())[0].dynamicCast<PalettePenItem>();
        // Positions are doubled to device units. The release repeats the last move's position and
        // adds no second (280, 160).
        QCOMPARE(pen->m_points, (QVector<QPointF>{QPointF(100, 100), QPointF(160, 120), QPointF(220, 140),
                                                  QPointF(280, 160)}));
    }

    // Each row gives the eraser's x and the expected left edge. The fraction is cut off first:
    // 35.2 becomes pixel 35, and 35 - 20 = 15. For 15.7 the square would start at -5, so it starts
    // at pixel 15 itself.
    void eraserSquare_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("left");
        QTest::newRow("15.7: the point itself") << 15.7 << 15;
        QTest::newRow("20.5: 20 to the left") << 20.5 << 0;
        QTest::newRow("35.2") << 35.2 << 15;
        QTest::newRow("200") << 200.0 << 180;
    }
    // The eraser clears 41 x 41 pixels, both corners included, from 20 pixels left and above.
    void eraserSquare()
    {
        QFETCH(double, x);
        QFETCH(int, left);
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        // A band 100 pixels high across the layer: few samples, so they are drawn as they came.
        canvas->setPenWidthF(100);
        // Centred on y = 100, the band covers about 50 to 150, so rows 79 and 121, just outside
        // the eraser square, are still painted and can show its edges.
        drag(layer, {QPointF(1, 100), QPointF(200, 100), QPointF(400, 100)});
        sink.clear();

        canvas->setPenStatus(PEN_MODE_ERASER);
        press(layer, QPointF(x, 100.4));
        release(layer, QPointF(x, 100.4));
        const QImage picture = layerPicture(layer);
        // 100.4 falls in pixel row 100, and 100 - 20 = 80. Adding 40, not 41, gives the last
        // cleared row: 80 to 120 are 41 rows.
        const int top = 80;
        const int right = left + 40;
        const int bottom = top + 40;
        QCOMPARE(qAlpha(picture.pixel(left, 100)), 0);
        QCOMPARE(qAlpha(picture.pixel(right, 100)), 0);
        QVERIFY(qAlpha(picture.pixel(right + 1, 100)) > 0);
        // With left at 0 there is no pixel further left to read.
        if (left > 0) {
            QVERIFY(qAlpha(picture.pixel(left - 1, 100)) > 0);
        }
        QCOMPARE(qAlpha(picture.pixel(left + 5, top)), 0);
        QVERIFY(qAlpha(picture.pixel(left + 5, top - 1)) > 0);
        QCOMPARE(qAlpha(picture.pixel(left + 5, bottom)), 0);
        QVERIFY(qAlpha(picture.pixel(left + 5, bottom + 1)) > 0);

        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(sink.last().Trail_Type, 2);
        QVERIFY(sink.last().Trail_Color.empty());
        const rapidjson::Document document = parsed(sink.last());
        const rapidjson::Value& trace = document["Trace"];
        QCOMPARE(trace.Size(), rapidjson::SizeType(2));
        QVERIFY(!trace[0].HasMember("t"));
        QVERIFY(trace[0]["w"].IsInt());
        QVERIFY(trace[1]["w"].IsInt());
        // The recorded position has been through single precision. 15.7 and 35.2 have no exact
        // float, so comparing with x * 2 would fail for them; 20.5 and 200 are exact.
        QCOMPARE(trace[1]["x"].GetDouble(), double(float(x)) * 2);
    }

    // In the first three rows the button is right and the mode refuses the stroke; in the last two
    // the mode draws and the button is wrong.
    void ignoredInput_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("button");
        QTest::newRow("select") << int(PEN_MODE_SELECT) << int(Qt::LeftButton);
        QTest::newRow("drag") << int(PEN_MODE_DRAG) << int(Qt::LeftButton);
        QTest::newRow("arrow") << int(PEN_MODE_ARROW) << int(Qt::LeftButton);
        QTest::newRow("pen, right button") << int(PEN_MODE_PEN) << int(Qt::RightButton);
        QTest::newRow("eraser, middle button") << int(PEN_MODE_ERASER) << int(Qt::MiddleButton);
    }
    void ignoredInput()
    {
        QFETCH(int, mode);
        QFETCH(int, button);
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        canvas->setPenStatus(penMode(mode));
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        const auto b = Qt::MouseButton(button);
        press(layer, QPointF(10, 10), b);
        // With the press this makes twelve samples, enough for an accepted pen stroke to show on
        // the layer even before the release.
        for (int i = 1; i < 12; ++i) {
            move(layer, QPointF(10 + 9 * i, 10 + 5 * i), b);
        }
        release(layer, QPointF(110, 65), b);
        QCOMPARE(sink.size(), size_t(0));
        QCOMPARE(canvas->getItemCount(), 0);
        QVERIFY(blank(layerPicture(layer)));
    }

    // Two commits in the same millisecond get different keys.
    void keysNeverRepeat()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        for (int i = 0; i < 20; ++i) {
            press(layer, QPointF(10 + 10 * i, 10));
            release(layer, QPointF(10 + 10 * i, 10));
        }
        QCOMPARE(sink.size(), size_t(20));
        for (size_t i = 1; i < sink.size(); ++i) {
            QVERIFY(sink.records[i]->Trail_Unique > sink.records[i - 1]->Trail_Unique);
        }
        // The same is asked of the generator directly, without the slower canvas in between, so
        // that many calls can share one millisecond.
        uint32_t last = nextTrailKey();
        for (int i = 0; i < 1000; ++i) {
            const uint32_t key = nextTrailKey();
            QVERIFY(key > last);
            last = key;
        }
    }

    // A pen device as the students' canvases drive it: begin with type 0, samples, end with 1.
    void penDeviceStroke()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        // Pen-device positions are already in device units: (200, 200) is stored as it is, where a
        // mouse press there would become (400, 400).
        canvas->beginDrawLine(QPointF(200, 200), 1.5f, 0);
        for (int i = 1; i < 12; ++i) {
            canvas->doingDrawLine(QPointF(200 + 20 * i, 200 + 6 * i), 1.5f, 1);
        }
        canvas->endDrawLine(1);
        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(sink.last().Trail_Color, std::string("4278190080")); // the layer pen's black
        const auto pen = itemList(canvas.get())[0].dynamicCast<PalettePenItem>();
        QCOMPARE(pen->m_point, QPointF(200, 200));
        // There is no extra width for the press here, unlike mouse strokes, where m_widths is one
        // longer than m_points.
        QCOMPARE(pen->m_widths.size(), pen->m_points.size());
        // The last sample has i = 11: 200 + 220 = 420 and 200 + 66 = 266.
        QCOMPARE(pen->m_points.last(), QPointF(420, 266));

        // After setPenColor both kinds of stroke take the colour.
        canvas->setPenColor(Qt::red);
        // A begin and an end without samples between them still commit a stroke. Its red is
        // 0xFFFF0000, against 0xFF000000 for the stroke before.
        canvas->beginDrawLine(QPointF(100, 100), 1.5f, 0);
        canvas->endDrawLine(1);
        QCOMPARE(sink.last().Trail_Color, std::string("4294901760"));
        press(strokeLayer(canvas.get()), QPointF(30, 30));
        release(strokeLayer(canvas.get()), QPointF(30, 30));
        QCOMPARE(sink.last().Trail_Color, std::string("4294901760"));
    }

    // Each row breaks one condition of a commit: a good begin with the wrong end, a wrong begin
    // with a good end, and both good but in eraser mode.
    void penDeviceWithoutCommit_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("beginType");
        QTest::addColumn<int>("endType");
        QTest::newRow("end with type 0") << int(PEN_MODE_PEN) << 0 << 0;
        QTest::newRow("begin with type 1") << int(PEN_MODE_PEN) << 1 << 1;
        QTest::newRow("eraser") << int(PEN_MODE_ERASER) << 0 << 1;
    }
    // Nothing is committed: an end of type 0, a begin other than type 0, a pen-device eraser
    // (which draws nothing and must not leave an empty stroke behind).
    void penDeviceWithoutCommit()
    {
        QFETCH(int, mode);
        QFETCH(int, beginType);
        QFETCH(int, endType);
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        canvas->setPenStatus(penMode(mode));
        canvas->beginDrawLine(QPointF(200, 200), 1.5f, short(beginType));
        for (int i = 1; i < 10; ++i) {
            canvas->doingDrawLine(QPointF(200 + 30 * i, 200), 1.5f, 1);
        }
        canvas->endDrawLine(short(endType));
        QCOMPARE(sink.size(), size_t(0));
        QCOMPARE(canvas->getItemCount(), 0);
    }

    // Without pressure a hover sample ends the stroke as an end of type 1 does.
    void hoverEndsStrokeWithoutPressure()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        canvas->beginDrawLine(QPointF(200, 200), 1.5f, 0);
        canvas->doingDrawLine(QPointF(260, 200), 1.5f, 1);
        canvas->doingFloatLine(QPointF(300, 200));
        QCOMPARE(sink.size(), size_t(1));
        // The hover sample has already closed the stroke, so this end finds nothing to commit and
        // the count stays at one.
        canvas->endDrawLine(1);
        QCOMPARE(sink.size(), size_t(1));
    }

    // Each input takes the board alone: the mouse is ignored during a pen-device stroke and
    // the pen device during a mouse stroke.
    void inputsExclusive()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        canvas->beginDrawLine(QPointF(200, 200), 1.5f, 0);
        // The whole click falls inside the open pen-device stroke. It is dropped, not kept for
        // later: the end below brings the count to one, not two.
        press(layer, QPointF(300, 300));
        release(layer, QPointF(300, 300));
        QCOMPARE(sink.size(), size_t(0));
        canvas->endDrawLine(1);
        QCOMPARE(sink.size(), size_t(1));

        press(layer, QPointF(300, 300));
        // Now the mouse stroke is the open one: a complete begin and end pass without a record,
        // and the release still commits.
        canvas->beginDrawLine(QPointF(200, 200), 1.5f, 0);
        canvas->endDrawLine(1);
        QCOMPARE(sink.size(), size_t(1));
        release(layer, QPointF(300, 300));
        QCOMPARE(sink.size(), size_t(2));
        QCOMPARE(layer->inputState(), int(VelloPaletteWidget::STROKE_STATE_IDLE));
    }

    // After two undos a new stroke drops the undone items before it is appended.
    void commitDropsUndone()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        for (int i = 0; i < 3; ++i) {
            press(layer, QPointF(20 + 30 * i, 20));
            release(layer, QPointF(20 + 30 * i, 20));
        }
        canvas->undo();
        canvas->undo();
        // Undo only moves the undo position, here from 3 to 1, and the undone items stay in the
        // list for a redo. The next commit cuts the list to 1 and appends, which gives 2.
        QCOMPARE(canvas->getItemCount(), 3);
        press(layer, QPointF(200, 200));
        release(layer, QPointF(200, 200));
        QCOMPARE(canvas->getItemCount(), 2);
        QCOMPARE(itemList(canvas.get())[1]->m_id, int32_t(sink.last().Trail_Unique));
    }

    void doubleClickSignal()
    {
        auto canvas = makeCanvas(kCanvas, kDeviceW, kDeviceH);
        QSignalSpy spy(canvas.get(), &VelloCanvasWidget::sigDbClickCanvas);
        // The event goes to the stroke layer while the spy listens on the canvas, so the double
        // click has to get from one to the other and be reported once.
        QTest::mouseDClick(strokeLayer(canvas.get()), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TestStrokeLayer)
#include "tst_strokelayer.moc"
