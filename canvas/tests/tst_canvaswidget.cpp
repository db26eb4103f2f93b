/*
 * Checks the canvas widget through its public calls and its two layers, without decoding a
 * picture. A page is made as a list of items, turned into stored records and handed to
 * setCanvasItem; the tests then compare item counts, undo state, sizes, cursors or the records the
 * canvas emits. The device size outlives each canvas, because it belongs to the process, so a test
 * that depends on it has to set its own.
 */
#include "CanvasTestSupport.h"
#include "VloAppDir.h"

#include <QtTest>

namespace {

// A stroke of two points, the first in m_point and the next in m_points: pen(1) runs from (1, 10)
// to (11, 20).
QSharedPointer<PalettePenItem> pen(double x)
{
    auto item = QSharedPointer<PalettePenItem>::create();
    item->m_point = QPointF(x, 10);
    item->m_points = {QPointF(x + 10, 20)};
    item->m_color = Qt::black;
    return item;
}

QSharedPointer<PaletteImageItem> image()
{
    auto item = QSharedPointer<PaletteImageItem>::create();
    // No file is needed, as the tests using this item look only at its kind and at whether it is
    // in effect.
    item->m_path = "/nonexistent.png";
    return item;
}

// Loads the items, then undoes until `undone` of them are undone.
void loadPage(VelloCanvasWidget* canvas, const CanvasItemList& items, int undone = 0)
{
    std::vector<tagTrails> records;
    buildCanvasTrails(items, &records);
    // The records travel as a void pointer, so the compiler cannot check their type: it has to be
    // a std::vector<tagTrails>.
    void* address = &records;
    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY(canvas->setCanvasItem(&address, true));
    for (int i = 0; i < undone; ++i) {
        canvas->undo();
    }
}

} // namespace

// QtTest runs the private slots in their declared order, initTestCase first and cleanupTestCase
// last. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestCanvasWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    // The temporary directory is deleted with the test object, so the override must not outlast
    // it.
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    void newCanvas()
    {
        VelloCanvasWidget canvas;
        QCOMPARE(int(canvas.penStatus()), int(PEN_MODE_PEN));
        QCOMPARE(canvas.penWidth(), 2);
        QCOMPARE(canvas.penWidthF(), 1.5);
        QCOMPARE(canvas.penColor(), QColor(Qt::white));
        QCOMPARE(int(canvas.canvasDirection()), int(CANVAS_DIRECTION_NORMAL));
        QVERIFY(!canvas.bIsModify());
        QVERIFY(!canvas.canvasExistImageItem());
        QVERIFY(canvas.getOriginalCanvasItem());
        QCOMPARE(canvas.getItemCount(), 0);
        // The whole and the fractional width are kept apart: setting 2.5 second leaves the 5 as it
        // was.
        canvas.setPenWidth(5);
        canvas.setPenWidthF(2.5);
        QCOMPARE(canvas.penWidth(), 5);
        QCOMPARE(canvas.penWidthF(), 2.5);
        QVERIFY(canvas.test());
    }

    // Three items with the undo position 1: one is left.
    void originalItemsDropUndone()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        loadPage(canvas.get(), {pen(1), pen(2), pen(3)}, 2);
        // Undone items still count, until fetching the records drops them for good: 3 before the
        // call, 1 after it.
        QCOMPARE(canvas->getItemCount(), 3);
        std::vector<tagTrails> records;
        void* address = &records;
        QVERIFY(canvas->getOriginalCanvasItem(&address));
        QCOMPARE(canvas->getItemCount(), 1);
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].Trail_Type, 0);
        // Both a null address and an address holding a null pointer are refused.
        void* none = nullptr;
        QVERIFY(!canvas->getOriginalCanvasItem(&none));
        QVERIFY(!canvas->getOriginalCanvasItem(nullptr));
    }

    // [stroke, image, stroke, image] with the undo position 2: [image, image] at position 2.
    void clearPalette()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        loadPage(canvas.get(), {pen(1), image(), pen(2), image()}, 2);
        canvas->clearPalette();
        QCOMPARE(canvas->getItemCount(), 2);
        // Undo without redo puts the position at the end of the remaining list.
        QVERIFY(strokeLayer(canvas.get())->canUndo());
        QVERIFY(!strokeLayer(canvas.get())->canRedo());
        for (const auto& item : itemList(canvas.get())) {
            QVERIFY(item.dynamicCast<PaletteImageItem>());
        }
    }

    // The image is the last of four items, so a single undo takes it out of effect although it
    // stays in the list.
    void existImage_data()
    {
        QTest::addColumn<int>("undone");
        QTest::addColumn<bool>("exists");
        QTest::newRow("position 4") << 0 << true;
        QTest::newRow("position 3") << 1 << false;
    }
    void existImage()
    {
        QFETCH(int, undone);
        QFETCH(bool, exists);
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        loadPage(canvas.get(), {pen(1), pen(2), pen(3), image()}, undone);
        QCOMPARE(canvas->canvasExistImageItem(), exists);
    }

    void clearAll()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        loadPage(canvas.get(), {pen(1), image()});
        canvas->clear();
        QCOMPARE(canvas->getItemCount(), 0);
        // Unlike clearPalette, clear leaves nothing to undo or redo.
        QVERIFY(!strokeLayer(canvas.get())->canUndo());
        QVERIFY(!strokeLayer(canvas.get())->canRedo());
    }

    void pixmapSizes_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("picture");
        // The picture keeps the canvas's shape inside the box: 425/850 = 0.5 is smaller than
        // 313/600, giving 425 x 300. For a portrait canvas the box is turned to 313 x 425, and a
        // width of 0 gives the canvas's own size.
        QTest::newRow("landscape") << QSize(850, 600) << 425 << 313 << QSize(425, 300);
        QTest::newRow("portrait") << QSize(600, 850) << 425 << 313 << QSize(300, 425);
        QTest::newRow("full size") << QSize(850, 600) << 0 << 313 << QSize(850, 600);
    }
    void pixmapSizes()
    {
        QFETCH(QSize, canvas);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, picture);
        auto board = makeCanvas(canvas, 1600, 900);
        QCOMPARE(board->getCanvasPixmap(w, h).size(), picture);
    }

    // Every record after setNotePageIndex carries the page, whole.
    void pageIndexInRecords()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        RecordSink sink(canvas.get());
        // Above 255 on purpose: cut to eight bits, 300 would arrive as 44.
        int page = 300;
        int note = 12;
        canvas->setNotePageIndex(page);
        canvas->setNoteId(note);
        press(strokeLayer(canvas.get()), QPointF(20, 20));
        release(strokeLayer(canvas.get()), QPointF(20, 20));
        QCOMPARE(sink.last().Page_Index, 300);
        QCOMPARE(sink.last().Note_ID, 12);
    }

    void canvasSize()
    {
        VelloCanvasWidget alone;
        QSize empty;
        // Without a parent there is no size to take over, so the empty size stays empty.
        alone.setCanvasSize(empty);
        QVERIFY(empty.isEmpty());

        QWidget host;
        host.resize(640, 360);
        auto* canvas = new VelloCanvasWidget(VelloCanvasWidget::CANVAS_WINDOW_STUDENT, &host);
        QSize size;
        // An empty size is filled in from the parent, and the canvas and both layers follow it.
        canvas->setCanvasSize(size);
        QCOMPARE(size, QSize(640, 360));
        QCOMPARE(canvas->size(), QSize(640, 360));
        QCOMPARE(imageLayer(canvas)->size(), QSize(640, 360));
        QCOMPARE(strokeLayer(canvas)->size(), QSize(640, 360));
        QCOMPARE(canvas->getInitCanvasSize(), QSize(640, 360));
        QSize zoomed(1280, 720);
        canvas->setCanvasSize(zoomed);
        // The initial size is the first one set; zooming does not replace it.
        QCOMPARE(canvas->getInitCanvasSize(), QSize(640, 360));
        host.resize(300, 400);
        canvas->setCanvasDirection(CANVAS_DIRECTION_ROTATED);
        // Turning the canvas takes the parent's size at that moment, not the zoomed 1280 x 720.
        QCOMPARE(canvas->size(), QSize(300, 400));
    }

    // The device size is one for the process: setting it on one canvas holds for all.
    void deviceSizeShared()
    {
        VelloCanvasWidget first;
        VelloCanvasWidget second;
        first.setCurrentDeviceSize(22600, 16650);
        QCOMPARE(VelloCanvasWidget::getDeviceAspectRatio(), 22600.0 / 16650.0);
        second.setCurrentDeviceSize(17407, 10751);
        QCOMPARE(VelloCanvasWidget::getDeviceAspectRatio(), 17407.0 / 10751.0);
        // A zero side is ignored, and the last valid ratio stays.
        second.setCurrentDeviceSize(0, 10751);
        QCOMPARE(VelloCanvasWidget::getDeviceAspectRatio(), 17407.0 / 10751.0);
    }

    void cursors()
    {
        VelloCanvasWidget canvas;
        canvas.setPenStatus(PEN_MODE_DRAG);
        QCOMPARE(canvas.cursor().shape(), Qt::BitmapCursor);
        QVERIFY(!canvas.cursor().pixmap().isNull());
        QCOMPARE(canvas.cursor().hotSpot(),
                 QPoint(canvas.cursor().pixmap().width() / 2, canvas.cursor().pixmap().height() / 2));
        canvas.setPenStatus(PEN_MODE_ERASER);
        QCOMPARE(canvas.cursor().pixmap().size(), QSize(41, 41));
        // The bitmap cursor of the tool before must not linger here.
        canvas.setPenStatus(PEN_MODE_PEN);
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        canvas.setPenStatus(PEN_MODE_SELECT);
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
    }

    // In the drag tool a left drag anywhere on the board moves the whole canvas.
    void panning()
    {
        QWidget host;
        host.resize(1000, 800);
        auto* canvas = new VelloCanvasWidget(VelloCanvasWidget::CANVAS_WINDOW_MAIN, &host);
        canvas->setCurrentDeviceSize(1600, 900);
        QSize size(800, 450);
        canvas->setCanvasSize(size);
        host.show();
        canvas->setPenStatus(PEN_MODE_DRAG);
        VelloPaletteWidget* layer = strokeLayer(canvas);
        // Only the left button pans, so this drag must leave the canvas in place.
        press(layer, QPointF(10, 10), Qt::RightButton);
        move(layer, QPointF(50, 50), Qt::RightButton);
        QCOMPARE(canvas->pos(), QPoint(0, 0));
        release(layer, QPointF(50, 50), Qt::RightButton);

        press(layer, QPointF(10, 10));
        QCOMPARE(canvas->cursor().shape(), Qt::BitmapCursor);
        move(layer, QPointF(40, 30));
        // The canvas moves by the pointer's way since the press: (40, 30) - (10, 10) = (30, 20).
        QCOMPARE(canvas->pos(), QPoint(30, 20));
        release(layer, QPointF(40, 30));
        // Once released, the pointer no longer pulls the canvas along.
        move(layer, QPointF(90, 90), Qt::NoButton);
        QCOMPARE(canvas->pos(), QPoint(30, 20));
        // Panning must leave no stroke behind.
        QCOMPARE(canvas->getItemCount(), 0);
    }
};

// Supplies main with a QApplication, which widgets need. The moc include has to follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCanvasWidget)
#include "tst_canvaswidget.moc"
