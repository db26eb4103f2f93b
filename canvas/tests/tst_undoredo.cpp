/*
 * Loads a canvas with ready-made items, steps through them with undo and redo, and checks the
 * records sent out, the layer's picture and the item list. The helpers turn items into stored
 * records numbered from 1, so the keys in later records show which item was meant. Undo sends a
 * delete and moves the undo position back but leaves the item in the list; redo sends an insert
 * and moves the position forward. Items past the position are dropped by getOriginalCanvasItem, a
 * new stroke or reloadTeaching.
 */
#include "CanvasTestSupport.h"
#include "VloAppDir.h"

#include <QtTest>

namespace {

const QSize kCanvas(800, 450);

// x shifts the whole stroke, so items can be told apart by their points: penItem(50) has (60, 100)
// and (70, 140). Widths and times hold one entry per point.
QSharedPointer<PalettePenItem> penItem(double x, QColor color = Qt::blue)
{
    auto pen = QSharedPointer<PalettePenItem>::create();
    pen->m_point = QPointF(x, 100);
    pen->m_points = {QPointF(x + 10, 100), QPointF(x + 20, 140)};
    pen->m_widths = {3.0, 3.0};
    pen->m_times = {0, 16};
    pen->m_color = color;
    return pen;
}

QSharedPointer<PaletteEraserItem> eraserItem(double x)
{
    auto eraser = QSharedPointer<PaletteEraserItem>::create();
    eraser->m_point = QPointF(x, 100);
    eraser->m_points = {QPointF(x, 100)};
    return eraser;
}

QSharedPointer<PaletteImageItem> imageItem()
{
    auto image = QSharedPointer<PaletteImageItem>::create();
    image->m_point = QPointF(10, 10);
    image->m_width = 100;
    image->m_height = 50;
    // No such file is expected to exist: load, undo and redo have to work from the record alone,
    // without the picture.
    image->m_path = "/nonexistent/picture.png";
    return image;
}

// Stored records of the items, with trail ids 1, 2, 3, ...
std::vector<tagTrails> stored(const CanvasItemList& items)
{
    std::vector<tagTrails> records;
    buildCanvasTrails(items, &records);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].Trail_ID = int32_t(i + 1);
    }
    return records;
}

bool load(VelloCanvasWidget* canvas, std::vector<tagTrails>& records)
{
    // setCanvasItem takes the address of a pointer to the vector, so that pointer needs a variable
    // of its own.
    void* address = &records;
    return canvas->setCanvasItem(&address, true);
}

// The undo position, read where it shows: the count left after the undone items are dropped.
int undoPosition(VelloCanvasWidget* canvas)
{
    // This drops the undone items for good, so the tests call it only after their last undo or
    // redo.
    canvas->getOriginalCanvasItem();
    return canvas->getItemCount();
}

} // namespace

class TestUndoRedo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    void emptyCanvas()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        QVERIFY(!layer->canUndo());
        QVERIFY(!layer->canRedo());
        // With nothing to step over, neither call may send a record, and getOriginalCanvasItem
        // below still returns a pointer that is not null.
        canvas->undo();
        canvas->redo();
        QCOMPARE(sink.size(), size_t(0));
        QVERIFY(canvas->getOriginalCanvasItem() != nullptr);
        QCOMPARE(canvas->getItemCount(), 0);
    }

    // At most ten steps back in a row.
    void tenUndos()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        CanvasItemList items;
        for (int i = 0; i < 11; ++i) {
            items.append(penItem(20 * i));
        }
        auto records = stored(items);
        QVERIFY(load(canvas.get(), records));
        // Eleven calls on eleven items: the last call is refused and sends nothing, which leaves
        // the first item in effect and the undo position at 1.
        for (int i = 0; i < 11; ++i) {
            canvas->undo();
        }
        QCOMPARE(sink.size(), size_t(10));
        for (size_t i = 0; i < sink.size(); ++i) {
            const tagTrails& record = *sink.records[i];
            QCOMPARE(record.Trail_Operation, 2);
            // The newest item goes first: i = 0 gives 11 and i = 9 gives 2. A delete names its
            // item by this key and carries no data.
            QCOMPARE(record.Trail_Unique, uint32_t(11 - i));
            QCOMPARE(record.Note_ID, 0);
            QCOMPARE(record.Page_Index, 1);
            QVERIFY(record.Trail_Data.empty());
        }
        QVERIFY(!strokeLayer(canvas.get())->canUndo());
        QCOMPARE(undoPosition(canvas.get()), 1);
    }

    // Undo, undo, redo: two deletes and an insert that carries the item again.
    void undoUndoRedo()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        int note = 9;
        int page = 300;
        canvas->setNoteId(note);
        canvas->setNotePageIndex(page);
        auto records = stored({penItem(10), penItem(50, Qt::red), penItem(90)});
        QVERIFY(load(canvas.get(), records));
        // The undo position goes from 3 to 1 and back to 2, so the redo must bring back item 2,
        // the only red one.
        canvas->undo();
        canvas->undo();
        canvas->redo();
        QCOMPARE(sink.size(), size_t(3));
        QCOMPARE(sink.records[0]->Trail_Operation, 2);
        QCOMPARE(sink.records[0]->Trail_Unique, 3u);
        QCOMPARE(sink.records[1]->Trail_Unique, 2u);
        const tagTrails& insert = *sink.records[2];
        QCOMPARE(insert.Trail_Operation, 0);
        QCOMPARE(insert.Trail_Unique, 2u);
        QCOMPARE(insert.Note_ID, 9);
        QCOMPARE(insert.Page_Index, 300);
        QCOMPARE(insert.Trail_Type, 0);
        QCOMPARE(insert.Trail_Color, std::string("4294901760"));
        // Zero although the item was loaded with trail id 2: the insert goes out without a stored
        // id, as the record of a new stroke does.
        QCOMPARE(insert.Trail_ID, 0);
        // The insert carries the item itself.
        CanvasItemList again;
        std::vector<tagTrails> one{insert};
        QVERIFY(parseCanvasTrails(again, &one));
        QCOMPARE(again[0].dynamicCast<PalettePenItem>()->m_points, penItem(50)->m_points);
        QCOMPARE(undoPosition(canvas.get()), 2);
    }

    void redoRecordKinds()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        // Undo goes through these backwards and redo forwards, so the inserts come out as types 0,
        // 2 and 1 for pen, eraser and picture.
        auto records = stored({penItem(10), eraserItem(30), imageItem()});
        QVERIFY(load(canvas.get(), records));
        canvas->undo();
        canvas->undo();
        canvas->undo();
        QCOMPARE(sink.records[0]->Trail_Unique, 3u); // the image's delete, like any other
        sink.clear();
        canvas->redo();
        canvas->redo();
        canvas->redo();
        QCOMPARE(sink.size(), size_t(3));
        QCOMPARE(sink.records[0]->Trail_Type, 0);
        QVERIFY(!sink.records[0]->Trail_Color.empty());
        QCOMPARE(sink.records[1]->Trail_Type, 2);
        QVERIFY(sink.records[1]->Trail_Color.empty());
        QCOMPARE(sink.records[2]->Trail_Type, 1);
        QCOMPARE(QByteArray::fromStdString(sink.records[2]->Trail_Data),
                 QByteArray("{\"Image\":[{\"x\":10.0,\"y\":10.0,\"w\":100,\"h\":50,\"a\":0,"
                            "\"n\":\"/nonexistent/picture.png\"}]}"));
        QVERIFY(!strokeLayer(canvas.get())->canRedo());
    }

    // Undo takes the stroke off the layer, redo puts it back.
    void undoRedraws()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        auto records = stored({penItem(100)});
        QVERIFY(load(canvas.get(), records));
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        // Taken with the loaded stroke in effect; the picture after the redo has to match it pixel
        // for pixel.
        const QImage shown = layerPicture(layer);
        canvas->undo();
        QVERIFY(layerPicture(layer) != shown);
        QVERIFY(layerPicture(layer).isNull() == false);
        canvas->redo();
        QCOMPARE(layerPicture(layer), shown);
    }

    // Undo, then a new stroke: the undone item is gone for good and nothing can be redone.
    void newStrokeAfterUndo()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        auto records = stored({penItem(10), penItem(50)});
        QVERIFY(load(canvas.get(), records));
        canvas->undo();
        press(strokeLayer(canvas.get()), QPointF(300, 300));
        release(strokeLayer(canvas.get()), QPointF(300, 300));
        // One item is left in effect and the new stroke makes two, the same count as after the
        // load. The next two checks tell the cases apart: no redo is left, and the first item is
        // still number 1.
        QCOMPARE(canvas->getItemCount(), 2);
        QVERIFY(!strokeLayer(canvas.get())->canRedo());
        QCOMPARE(itemList(canvas.get())[0]->m_id, 1);
    }

    void reloadTeaching_data()
    {
        QTest::addColumn<int>("undos");
        QTest::addColumn<int>("strokesLeft");
        QTest::newRow("all in effect") << 0 << 2;
        QTest::newRow("one undone") << 1 << 1;
    }
    // The images leave, the strokes in effect stay; undone strokes, already deleted from
    // storage, do not come back.
    void reloadTeaching()
    {
        QFETCH(int, undos);
        QFETCH(int, strokesLeft);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        // Two strokes stand around an image. One undo takes the second stroke out of effect, so
        // the reload keeps only the first; without an undo both stay.
        auto records = stored({penItem(10), imageItem(), penItem(50)});
        QVERIFY(load(canvas.get(), records));
        for (int i = 0; i < undos; ++i) {
            canvas->undo();
        }
        // Removes the delete sent by the undo, so the zero below shows that the reload itself
        // sends nothing.
        sink.clear();
        canvas->reloadTeaching();
        QCOMPARE(sink.size(), size_t(0));
        QCOMPARE(canvas->getItemCount(), strokesLeft);
        QCOMPARE(undoPosition(canvas.get()), strokesLeft);
        for (const auto& item : itemList(canvas.get())) {
            QVERIFY(item.dynamicCast<PalettePenItem>());
        }
    }

    // A load that meets a text it cannot read keeps every other record, ends with the undo
    // position at the item count and reports the failure.
    void loadWithUnreadableRecord()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        auto records = stored({penItem(10), penItem(50), penItem(90)});
        records[1].Trail_Data.clear();
        QVERIFY(!load(canvas.get(), records));
        QCOMPARE(canvas->getItemCount(), 2);
        canvas->undo();
        QCOMPARE(sink.size(), size_t(1));
        // The third record is now second in the list but keeps its own number, so the delete must
        // say 3, not 2.
        QCOMPARE(sink.last().Trail_Unique, 3u);
        QCOMPARE(undoPosition(canvas.get()), 1);

        void* none = nullptr;
        QVERIFY(!canvas->setCanvasItem(&none, true));
        QVERIFY(!canvas->setCanvasItem(nullptr, true));
    }
};

// Supplies main with the Qt application object. The moc output is included after it because a
// Q_OBJECT class declared in a source file needs its meta-object code compiled where the class is
// visible.
QTEST_MAIN(TestUndoRedo)
#include "tst_undoredo.moc"
