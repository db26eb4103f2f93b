/*
 * Checks the code behind the canvas that needs no widget: the mapping between device and canvas
 * points, the item classes and their defaults, and the turning of items into trail records and
 * back. Items go out as JSON text plus a type number and a colour through buildItemTrail or
 * buildCanvasTrails, and parseCanvasTrails rebuilds items from such records. The device size is
 * set through free functions and outlasts a single test, so each mapping test sets its own size
 * before it measures anything.
 */
#include "PaletteImageItem.h"
#include "PaletteLineItem.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VloAppDir.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A kind of item the trail routines do not know.
class OtherItem : public PaletteLineBase
{
};

// Builds an input record for the parse tests. Fields without a parameter here keep the defaults of
// tagTrails, and the id lets a test tell which record a parsed item came from.
tagTrails trail(const std::string& data, int32_t type, int32_t id = 0,
                const std::string& color = std::string())
{
    tagTrails record;
    record.Trail_Data = data;
    record.Trail_Type = type;
    record.Trail_ID = id;
    record.Trail_Color = color;
    return record;
}

} // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row.
class TestCanvasModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        // Points the application directory at a temporary one before the first test, so that the
        // tests do not depend on the real directory.
        VloAppDir::setOverride(m_app.path());
    }
    // An empty override ends the redirection before m_app is destroyed and its directory deleted
    // with it.
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    void deviceMapping_data()
    {
        QTest::addColumn<int>("deviceW");
        QTest::addColumn<int>("deviceH");
        QTest::addColumn<int>("canvasW");
        QTest::addColumn<int>("canvasH");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPointF>("device");
        QTest::addColumn<QPointF>("canvas");
        // The column is declared as int, and Qt Test insists that a row's value has exactly the
        // column's type, so the enum values are stored as int and cast back in the test.
        const int normal = CANVAS_DIRECTION_NORMAL, rotated = CANVAS_DIRECTION_ROTATED;
        // Unrotated, one factor serves both axes: 22600 / 400 = 56.5, so 11300 becomes 200 and
        // 8325 becomes about 147.3, not the middle of the 300 high canvas.
        QTest::newRow("normal") << 22600 << 16650 << 400 << 300 << normal << QPointF(11300, 8325)
                                << QPointF(200, 8325 / 56.5);
        // Rotated, the axes swap and each has its own factor: x = 16650 * 400 / 16650 = 400, and y
        // = 300 - 0 * 300 / 22600 = 300.
        QTest::newRow("rotated corner")
            << 22600 << 16650 << 400 << 300 << rotated << QPointF(0, 16650) << QPointF(400, 300);
        QTest::newRow("rotated middle")
            << 22600 << 16650 << 400 << 300 << rotated << QPointF(11300, 8325) << QPointF(200, 150);
        QTest::newRow("rotated origin")
            << 22600 << 16650 << 400 << 300 << rotated << QPointF(0, 0) << QPointF(0, 300);
        QTest::newRow("rotated far corner")
            << 22600 << 16650 << 400 << 300 << rotated << QPointF(22600, 16650) << QPointF(400, 0);
        // The factor is 17407 / 1600 = 10.879375, which puts the device's bottom edge at about
        // 988.2, slightly beyond the canvas height of 988.
        QTest::newRow("board") << 17407 << 10751 << 1600 << 988 << normal << QPointF(17407, 10751)
                               << QPointF(1600, 10751 / 10.879375);
        // Taller than wide: the height divides, so the device width reaches past the right edge.
        QTest::newRow("portrait") << 22600 << 16650 << 300 << 400 << normal << QPointF(22600, 0)
                                  << QPointF(400, 0);
        // With equal sides the factor is 1000 / 250 = 4, so a device height of 500 fills just half
        // of the canvas.
        QTest::newRow("square") << 1000 << 500 << 250 << 250 << normal << QPointF(1000, 500)
                                << QPointF(250, 125);
    }
    void deviceMapping()
    {
        QFETCH(int, deviceW);
        QFETCH(int, deviceH);
        QFETCH(int, canvasW);
        QFETCH(int, canvasH);
        QFETCH(int, direction);
        QFETCH(QPointF, device);
        QFETCH(QPointF, canvas);
        setDeviceSize(deviceW, deviceH);
        QPointF point = device;
        mapDeviceToCanvas(point, CanvasDirection(direction), canvasW, canvasH);
        // The tolerance is absolute because some rows expect 0, where Qt's relative comparison of
        // doubles would reject even a tiny rounding error.
        QVERIFY(std::fabs(point.x() - canvas.x()) < 1e-9);
        QVERIFY(std::fabs(point.y() - canvas.y()) < 1e-9);
    }

    void deviceScaleRoundTrip()
    {
        setDeviceSize(17407, 10751);
        // Pins the factor itself; the round trip below would also pass with a wrong one, as long
        // as both directions used the same.
        QCOMPARE(getDeviceScale(1600, 988), 10.879375);
        QPointF point(1234.5, 678.25);
        scaleDeviceToCanvas(point, 1600, 988);
        scaleCanvasToDevice(point, 1600, 988);
        QVERIFY(std::fabs(point.x() - 1234.5) < 1e-9 && std::fabs(point.y() - 678.25) < 1e-9);

        // The rotated mapping has no inverse in scaleCanvasToDevice.
        setDeviceSize(22600, 16650);
        // The rotated mapping gives about (96.1, 150); multiplying that by the plain factor 56.5
        // gives about (5429, 8475), far from the starting point.
        QPointF turned(11300, 4000);
        mapDeviceToCanvas(turned, CANVAS_DIRECTION_ROTATED, 400, 300);
        scaleCanvasToDevice(turned, 400, 300);
        QVERIFY(turned != QPointF(11300, 4000));
    }

    // A size that is not positive leaves the last valid one in force.
    void deviceSizeNotPositive_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero width") << 0 << 100;
        QTest::newRow("zero height") << 100 << 0;
        QTest::newRow("negative") << -5 << -5;
    }
    void deviceSizeNotPositive()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // A valid size goes in first, so that the checks below can tell a refused size from one
        // left by an earlier test.
        setDeviceSize(17407, 10751);
        setDeviceSize(width, height);
        QCOMPARE(deviceWidth(), 17407);
        QCOMPARE(deviceHeight(), 10751);
        QPointF point(100, 100);
        mapDeviceToCanvas(point, CANVAS_DIRECTION_ROTATED, 800, 600);
        // A stored zero would end up as a divisor in the rotated mapping and give an infinite or
        // undefined coordinate.
        QVERIFY(std::isfinite(point.x()) && std::isfinite(point.y()));
    }

    void itemKinds()
    {
        const QSharedPointer<PaletteLineBase> eraser(new PaletteEraserItem);
        const QSharedPointer<PaletteLineBase> pen(new PalettePenItem);
        const QSharedPointer<PaletteLineBase> image(new PaletteImageItem);
        QVERIFY(eraser.dynamicCast<PaletteLineItem>());
        // An eraser is a line item but not a pen, so code that casts to PaletteLineItem gets both
        // kinds, while a cast to PalettePenItem tells them apart.
        QVERIFY(!eraser.dynamicCast<PalettePenItem>());
        QVERIFY(pen.dynamicCast<PaletteLineItem>());
        QVERIFY(!image.dynamicCast<PaletteLineItem>());
        QVERIFY(!image.dynamicCast<PalettePenItem>());
        const auto asImage = image.dynamicCast<PaletteImageItem>();
        QCOMPARE(asImage->m_scale, 0.0);
        QVERIFY(asImage->m_pixmap.isNull());
        // A new pen item has no colour of its own until one is assigned.
        QVERIFY(!pen.dynamicCast<PalettePenItem>()->m_color.isValid());
    }

    void dataRecordDefaults()
    {
        const VelloCanvasWidget_Data data;
        // The undo position starts at -1 with an empty item list, whereas pages count from 1.
        QCOMPARE(data.m_undoPos, -1);
        QCOMPARE(data.m_penWidthF, 1.5);
        QCOMPARE(data.m_penWidth, 2);
        QCOMPARE(data.m_penColor, QColor(Qt::white));
        QCOMPARE(data.m_pageIndex, 1);
        QCOMPARE(data.m_noteId, 0);
        QCOMPARE(data.m_playPos, 0);
        QVERIFY(!data.m_bPlaying && !data.m_bModified && data.m_items.isEmpty());
        QCOMPARE(int(data.m_direction), int(CANVAS_DIRECTION_NORMAL));
        QCOMPARE(int(data.m_penMode), int(PEN_MODE_PEN));
    }

    void penTrail()
    {
        auto pen = QSharedPointer<PalettePenItem>::create();
        pen->m_point = QPointF(100.5, 200);
        pen->m_points = {QPointF(100.5, 200), QPointF(104.25, 203)};
        pen->m_widths = {1.5, 1.5};
        pen->m_times = {0, 16};
        pen->m_color = Qt::red;
        auto* record = new tagTrails;
        record->Page_Index = 7;
        QVERIFY(buildItemTrail(pen, &record));
        // m_point is written as an entry of its own ahead of m_points. Both hold (100.5, 200)
        // here, so that point appears twice and two points give three entries.
        QCOMPARE(QByteArray::fromStdString(record->Trail_Data),
                 QByteArray("{\"Trace\":[{\"x\":100.5,\"y\":200.0,\"t\":0,\"w\":1.5},"
                            "{\"x\":100.5,\"y\":200.0,\"t\":0,\"w\":1.5},"
                            "{\"x\":104.25,\"y\":203.0,\"t\":16,\"w\":1.5}]}"));
        QCOMPARE(record->Trail_Type, 0);
        // The colour is the ARGB value as an unsigned decimal: opaque red is 0xFFFF0000, which is
        // 4294901760.
        QCOMPARE(record->Trail_Color, std::string("4294901760"));
        // Building fills in the data, type and colour; the page number set by the caller stays.
        QCOMPARE(record->Page_Index, 7);
        QCOMPARE(record->Trail_ID, 0);
        QVERIFY(record->Trail_StartTime.empty() && record->Trail_EndTime.empty());
        delete record;
    }

    void otherTrails()
    {
        auto eraser = QSharedPointer<PaletteEraserItem>::create();
        eraser->m_point = QPointF(1, 2);
        eraser->m_points = {QPointF(3, 4)};
        auto* record = new tagTrails;
        record->Trail_Color = "keep";
        QVERIFY(buildItemTrail(eraser, &record));
        QCOMPARE(record->Trail_Type, 2);
        // The eraser has no widths or times, so they are written as 0, and its first entry carries
        // no "t" at all.
        QCOMPARE(
            QByteArray::fromStdString(record->Trail_Data),
            QByteArray("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"w\":0},{\"x\":3.0,\"y\":4.0,\"t\":0,\"w\":0}]}"));
        // An eraser has no colour to store, so the text already in the record is left alone.
        QCOMPARE(record->Trail_Color, std::string("keep"));

        auto image = QSharedPointer<PaletteImageItem>::create();
        image->m_point = QPointF(10, 20.5);
        image->m_width = 300;
        image->m_height = 200;
        image->m_angle = 90;
        image->m_path = "/data/page 1.png";
        // The same record is used again: the image text replaces the eraser's, and the type goes
        // from 2 to 1.
        QVERIFY(buildItemTrail(image, &record));
        QCOMPARE(record->Trail_Type, 1);
        QCOMPARE(QByteArray::fromStdString(record->Trail_Data),
                 QByteArray("{\"Image\":[{\"x\":10.0,\"y\":20.5,\"w\":300,\"h\":200,\"a\":90,"
                            "\"n\":\"/data/page 1.png\"}]}"));
        delete record;
    }

    // Refusals leave the record as it was.
    void trailRefused()
    {
        // Both forms of a missing record are refused: a pointer to a null record, and no pointer
        // at all.
        tagTrails* none = nullptr;
        QVERIFY(!buildItemTrail(QSharedPointer<PaletteLineBase>(new PalettePenItem), &none));
        QVERIFY(!buildItemTrail(QSharedPointer<PaletteLineBase>(new PalettePenItem), nullptr));

        tagTrails kept;
        kept.Trail_Data = "old";
        kept.Trail_Type = 2;
        tagTrails* record = &kept;
        QVERIFY(!buildItemTrail(QSharedPointer<PaletteLineBase>(new OtherItem), &record));
        auto broken = QSharedPointer<PalettePenItem>::create();
        // JSON has no way to write infinity, so a stroke with such a coordinate cannot become a
        // record.
        broken->m_points = {QPointF(std::numeric_limits<double>::infinity(), 0)};
        QVERIFY(!buildItemTrail(broken, &record));
        QCOMPARE(kept.Trail_Data, std::string("old"));
        QCOMPARE(kept.Trail_Type, 2);
    }

    void canvasTrails()
    {
        auto pen = QSharedPointer<PalettePenItem>::create();
        pen->m_color = QColor(0, 0, 0);
        CanvasItemList items{pen, QSharedPointer<PaletteLineBase>(new OtherItem),
                             QSharedPointer<PaletteImageItem>::create(),
                             QSharedPointer<PaletteEraserItem>::create()};
        std::vector<tagTrails> records;
        QVERIFY(buildCanvasTrails(items, &records));
        // Four items give three records: the unknown kind is passed over without making the call
        // fail.
        QCOMPARE(records.size(), size_t(3));
        QCOMPARE(records[0].Trail_Type, 0);
        QCOMPARE(records[0].Trail_Color, std::string("4278190080"));
        QCOMPARE(records[1].Trail_Type, 1);
        QVERIFY(records[1].Trail_Color.empty());
        QCOMPARE(records[2].Trail_Type, 2);
        QVERIFY(records[2].Trail_Color.empty());
        for (const tagTrails& record : records) {
            QCOMPARE(record.Trail_Operation, 0);
            QCOMPARE(record.Page_Index, 1);
            QCOMPARE(record.Trail_Unique, 0u);
        }
        std::vector<tagTrails> empty;
        QVERIFY(buildCanvasTrails(CanvasItemList(), &empty));
        QVERIFY(empty.empty());
    }

    void parseTrails()
    {
        const std::vector<tagTrails> records{
            trail("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"t\":0,\"w\":1.2},{\"x\":3.0,\"y\":4.0,\"t\":5,\"w\":2."
                  "0}]}",
                  0, 41, "4278190080"),
            trail("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"w\":0},{\"x\":3.0,\"y\":4.0,\"t\":5,\"w\":2.5}]}", 1,
                  42),
            trail(
                "{\"Image\":[{\"x\":5.5,\"y\":6.5,\"w\":70,\"h\":80,\"a\":180,\"n\":\"a.png\"},{\"x\":1.0}]}",
                1, 43),
            trail("{\"Trace\":[{}]}", 0, 44, ""),
            trail("{\"Trace\":[]}", 0, 45),
            trail("{\"Trace\":[{}]}", 2, 46),
            trail("[1]", 0, 47),
        };
        CanvasItemList items;
        QVERIFY(parseCanvasTrails(items, &records));
        // Seven records give five items. The empty "Trace" list (45) and the text that is an
        // array, not an object (47), yield nothing, yet the call still succeeds.
        QCOMPARE(items.size(), 5);

        const auto pen = items[0].dynamicCast<PalettePenItem>();
        QVERIFY(pen);
        QCOMPARE(pen->m_id, 41);
        QCOMPARE(pen->m_point, QPointF(1, 2));
        // Widths pass through float, hence double(1.2f). A pen keeps the first entry's width but
        // not its time, so after reading there is one more width than times.
        QCOMPARE(pen->m_widths, (QVector<double>{double(1.2f), 2.0}));
        QCOMPARE(pen->m_times, (QVector<int32_t>{5}));
        QCOMPARE(pen->m_color, QColor(Qt::black));

        // Trail type 1 with "Trace" text becomes an eraser stroke.
        const auto eraser = items[1].dynamicCast<PaletteEraserItem>();
        QVERIFY(eraser);
        // Unlike a pen, the eraser does not take over the width of its first entry, here 0.
        QCOMPARE(eraser->m_widths, (QVector<double>{2.5}));

        const auto image = items[2].dynamicCast<PaletteImageItem>();
        QVERIFY(image);
        // The second entry of the "Image" list makes no item of its own; the values come from the
        // first.
        QCOMPARE(image->m_id, 43);
        QCOMPARE(image->m_point, QPointF(5.5, 6.5));
        QCOMPARE(image->m_width, 70);
        QCOMPARE(image->m_height, 80);
        QCOMPARE(image->m_angle, 180);
        QCOMPARE(image->m_path, QString("a.png"));
        QVERIFY(image->m_pixmap.isNull());

        // An empty colour text reads as opaque black.
        const auto plain = items[3].dynamicCast<PalettePenItem>();
        QVERIFY(plain);
        QCOMPARE(plain->m_color, QColor(Qt::black));
        QVERIFY(plain->m_points.isEmpty());
        QVERIFY(items[4].dynamicCast<PaletteEraserItem>());
    }

    // A text that does not parse is skipped; the records after it are still read.
    void parseSkipsUnreadable()
    {
        const std::vector<tagTrails> records{trail("{\"Trace\":[{}]}", 0, 1), trail("", 0, 2),
                                             trail("{\"Trace\":[{}]}", 2, 3)};
        CanvasItemList items;
        // An empty text is not JSON, so the result is false although both readable records became
        // items. False therefore does not mean that the list is empty.
        QVERIFY(!parseCanvasTrails(items, &records));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->m_id, 1);
        QCOMPARE(items[1]->m_id, 3);
        QVERIFY(!parseCanvasTrails(items, nullptr));
    }

    // Items written and read back through records keep their geometry.
    void roundTrip()
    {
        auto pen = QSharedPointer<PalettePenItem>::create();
        pen->m_point = QPointF(1088.123456789, 543.5);
        pen->m_points = {QPointF(1100.1, 550.2), QPointF(1110.3, 560.4)};
        pen->m_widths = {1.2, 1.7, 2.1};
        pen->m_times = {0, 12};
        pen->m_color = QColor(12, 34, 56);
        std::vector<tagTrails> records;
        QVERIFY(buildCanvasTrails(CanvasItemList{pen}, &records));
        CanvasItemList items;
        QVERIFY(parseCanvasTrails(items, &records));
        const auto back = items.value(0).dynamicCast<PalettePenItem>();
        QVERIFY(back);
        QCOMPARE(back->m_point, pen->m_point);
        QCOMPARE(back->m_points, pen->m_points);
        QCOMPARE(back->m_times, pen->m_times);
        // Three widths go in and three come out, but shifted: 1.2 is written for m_point and again
        // for the first point, 1.7 for the second, and 2.1 has no point left.
        QCOMPARE(back->m_widths, (QVector<double>{double(1.2f), double(1.2f), double(1.7f)}));
        QCOMPARE(back->m_color, pen->m_color);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output must be included below;
// without it the program does not link.
QTEST_MAIN(TestCanvasModel)
#include "tst_canvasmodel.moc"
