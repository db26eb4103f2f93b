#include "Action.h"
#include "CanvasTestSupport.h"
#include "PictureFiles.h"
#include "VloAppDir.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Device 1600 x 900 on 800 x 450: two device units per pixel.
const QSize kCanvas(800, 450);

QString picture(const QTemporaryDir& dir, const QString& name, int w, int h, QColor color = Qt::darkGreen)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// A figure of /proc/self/status ("VmRSS", "VmHWM") in kB.
long statusKb(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

QSharedPointer<PaletteImageItem> imageAt(VelloCanvasWidget* canvas, int index)
{
    return itemList(canvas).value(index).dynamicCast<PaletteImageItem>();
}

bool wheel(QWidget* widget, QPointF pos, int delta)
{
    QWheelEvent event(pos, widget->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Opens the image menu with a right press at pos and chooses the action while it is open.
void chooseFromMenu(QWidget* layer, QPointF pos, ActionType_e type)
{
    QTimer::singleShot(0, [type] {
        Action(type)->trigger();
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    });
    press(layer, pos, Qt::RightButton);
    release(layer, pos, Qt::RightButton);
}

} // namespace

class TestImageLayer : public QObject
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

    void addCodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::newRow("picture") << picture(m_files, "small.png", 100, 50) << 0;
        QTest::newRow("10000 pixels wide") << picture(m_files, "wide10000.png", 10000, 1) << 0;
        QTest::newRow("10001 pixels wide") << picture(m_files, "wide10001.png", 10001, 1) << -4;
        QTest::newRow("10001 pixels high") << picture(m_files, "high10001.png", 1, 10001) << -4;
        QTest::newRow("folder") << m_files.path() << -1;
        QTest::newRow("missing") << m_files.filePath("none.png") << -1;
        QFile text(m_files.filePath("text.png"));
        text.open(QIODevice::WriteOnly);
        text.write("not a picture");
        text.close();
        QTest::newRow("not a picture") << text.fileName() << -2;
        // Judged by its bytes, not its name or what an image reader guesses.
        const QString icon = m_files.filePath("icon.png");
        QVERIFY(PictureFiles::writeIconHoldingPng(icon, QSize(64, 64), QSize(64, 64)));
        QTest::newRow("icon under a PNG name") << icon << -2;
        const QString gif = m_files.filePath("screen.jpg");
        QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(100, 100), QSize(10, 10)));
        QTest::newRow("GIF under a JPEG name") << gif << -2;
        const QString fifo = m_files.filePath("fifo.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("FIFO") << fifo << -1;
    }

    // A picture that costs hundreds of megabytes to decode is decoded elsewhere: the board holds
    // only the picture as it shows it.
    void hostilePictureKeepsTheBoardSmall()
    {
        const QString path = m_files.filePath("interlaced.png");
        QVERIFY(PictureFiles::writeInterlacedPng(path, QSize(7999, 8000)));
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QFile refs("/proc/self/clear_refs");
        QVERIFY(refs.open(QIODevice::WriteOnly) && refs.write("5") == 1);
        refs.close();
        const long before = statusKb("VmRSS");
        const int code = canvas->addImage(path, false, 0, 0);
        const long grown = statusKb("VmHWM") - before;
        qInfo("addImage gave %d; peak resident memory grew by %ld kB", code, grown);
        QVERIFY(code == 0 || code == -2);
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew by %1 kB").arg(grown)));
        if (code == 0) {
            QVERIFY(imageAt(canvas.get(), 0)->m_pixmap.width() <= kCanvas.width());
        }
    }
    void addCodes()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QCOMPARE(canvas->addImage(path, false, 0, 0), code);
        QCOMPARE(sink.size(), size_t(code == 0 ? 1 : 0));
        QCOMPARE(canvas->getItemCount(), code == 0 ? 1 : 0);
    }

    // A picture smaller than the layer at scale 1, centred; and its insert record.
    void insertRecord()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        int note = 4;
        int page = 2;
        canvas->setNoteId(note);
        canvas->setNotePageIndex(page);
        const QString path = picture(m_files, "insert.png", 100, 50);
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        QCOMPARE(sink.size(), size_t(1));
        const tagTrails& record = sink.last();
        QCOMPARE(QByteArray::fromStdString(record.Trail_Data),
                 "{\"Image\":[{\"x\":700.0,\"y\":400.0,\"w\":200,\"h\":100,\"a\":0,\"n\":\"" + path.toUtf8() +
                     "\"}]}");
        QCOMPARE(record.Trail_Type, 1);
        QCOMPARE(record.Trail_Operation, 0);
        QCOMPARE(record.Note_ID, 4);
        QCOMPARE(record.Page_Index, 2);
        QVERIFY(record.Trail_Color.empty());
        const auto image = imageAt(canvas.get(), 0);
        QCOMPARE(record.Trail_Unique, uint32_t(image->m_id));
        QCOMPARE(image->m_scale, 1.0);
        QVERIFY(canvas->bIsModify());
        QVERIFY(canvas->canvasExistImageItem());
    }

    void placement_data()
    {
        QTest::addColumn<int>("pw");
        QTest::addColumn<int>("ph");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide: fitted to the width")
            << 1600 << 400 << false << QPointF(0, 250) << QSize(800, 200);
        QTest::newRow("tall: fitted to the height")
            << 200 << 900 << false << QPointF(700, 0) << QSize(100, 450);
        QTest::newRow("fill") << 100 << 50 << true << QPointF(10, 12) << QSize(800, 400);
    }
    void placement()
    {
        QFETCH(int, pw);
        QFETCH(int, ph);
        QFETCH(bool, fill);
        QFETCH(QPointF, corner);
        QFETCH(QSize, shown);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        const QString path = picture(m_files, QString("place%1x%2.png").arg(pw).arg(ph), pw, ph);
        QCOMPARE(canvas->addImage(path, fill, 5, 6), 0);
        const auto image = imageAt(canvas.get(), 0);
        QCOMPARE(image->m_point, corner);
        QCOMPARE(image->m_pixmap.size(), shown);
        QCOMPARE(image->m_width, shown.width() * 2);
        QCOMPARE(image->m_height, shown.height() * 2);
    }

    void addLoadedPicture()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QPixmap loaded(120, 60);
        loaded.fill(Qt::red);
        QCOMPARE(canvas->addImage(loaded, "/some/where.png", false, 0, 0), 0);
        QCOMPARE(imageAt(canvas.get(), 0)->m_point, QPointF(0, 0));
        QCOMPARE(canvas->addImage(QPixmap(), "/x.png", false, 0, 0), -2);

        // A layer without data record: only the add to another page works.
        VelloImageWidget layer;
        QCOMPARE(layer.addImage(picture(m_files, "alone.png", 10, 10), false, 0, 0), -5);
        QCOMPARE(layer.addImage(loaded, "/x.png", false, 0, 0), -1);
        QCOMPARE(layer.updateImageItems(), -1);
        QCOMPARE(layer.addImage(picture(m_files, "alone.png", 10, 10), 1, 1), 0);
    }

    // A picture for another page: one insert record, the shown page untouched.
    void addToOtherPage()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QCOMPARE(canvas->addImage(picture(m_files, "first.png", 40, 40), false, 0, 0), 0);
        canvas->undo();
        sink.clear();
        const bool modified = canvas->bIsModify();
        QCOMPARE(canvas->addImage(picture(m_files, "other.png", 1600, 900), 5, 7), 0);
        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(sink.last().Note_ID, 5);
        QCOMPARE(sink.last().Page_Index, 7);
        QCOMPARE(sink.last().Trail_Type, 1);
        QVERIFY(QByteArray::fromStdString(sink.last().Trail_Data)
                    .startsWith("{\"Image\":[{\"x\":0.0,\"y\":0.0,\"w\":1600,\"h\":900,"));
        QCOMPARE(canvas->getItemCount(), 1);
        QVERIFY(strokeLayer(canvas.get())->canRedo());
        QCOMPARE(canvas->bIsModify(), modified);
    }

    // From scale 1.0 the wheel takes nine steps each way; the tenth is refused.
    void wheelBounds_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("limit");
        QTest::newRow("towards the user: grows") << -120 << 1.9000000000000008;
        QTest::newRow("away: shrinks") << 120 << 0.10000000000000014;
    }
    void wheelBounds()
    {
        QFETCH(int, delta);
        QFETCH(double, limit);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        QVERIFY(canvas->addImage(picture(m_files, "zoom.png", 100, 50), false, 0, 0) == 0);
        RecordSink sink(canvas.get());
        // Synthesized wheel events do not travel up from the stroke layer as real ones do.
        VelloImageWidget* layer = imageLayer(canvas.get());
        const auto image = imageAt(canvas.get(), 0);
        for (int i = 0; i < 9; ++i) {
            const QPointF centre =
                image->m_point / 2 + QPointF(image->m_pixmap.width(), image->m_pixmap.height()) / 2;
            QVERIFY(wheel(layer, centre, delta));
        }
        QCOMPARE(image->m_scale, limit);
        const QPointF centre =
            image->m_point / 2 + QPointF(image->m_pixmap.width(), image->m_pixmap.height()) / 2;
        QVERIFY(!wheel(layer, centre, delta));
        QCOMPARE(image->m_scale, limit);
        QCOMPARE(sink.size(), size_t(9));
        QCOMPARE(sink.last().Trail_Operation, 1);
        QCOMPARE(image->m_width, image->m_pixmap.width() * 2);
        // Off the picture the wheel passes on.
        QVERIFY(!wheel(layer, QPointF(2, 2), delta));
    }

    void dragBounds_data()
    {
        QTest::addColumn<int>("pw");
        QTest::addColumn<int>("ph");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("corner");
        QTest::newRow("small, far left: 20 pixels stay")
            << 30 << 20 << QPointF(-2000, 225) << QPointF(-10, 215);
        QTest::newRow("large, far right: 50 pixels stay")
            << 400 << 300 << QPointF(3000, 225) << QPointF(750, 75);
        QTest::newRow("a click: no move") << 30 << 20 << QPointF(400, 225) << QPointF(385, 215);
    }
    void dragBounds()
    {
        QFETCH(int, pw);
        QFETCH(int, ph);
        QFETCH(QPointF, to);
        QFETCH(QPointF, corner);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, QString("drag%1.png").arg(pw), pw, ph), false, 0, 0), 0);
        canvas->setPenStatus(PEN_MODE_SELECT);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        drag(layer, {QPointF(400, 225), to});
        const auto image = imageAt(canvas.get(), 0);
        QCOMPARE(image->m_point / 2, corner);
        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(sink.last().Trail_Operation, 1);
        QCOMPARE(sink.last().Trail_Unique, uint32_t(image->m_id));
        // The image stays current: a later release of any button reports it again.
        release(layer, QPointF(1, 1), Qt::RightButton);
        QCOMPARE(sink.size(), size_t(2));
    }

    // Rotate four times from the menu: the angle comes back to 0, with four update records.
    void rotateFromMenu()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, "turn.png", 100, 50), false, 0, 0), 0);
        canvas->setPenStatus(PEN_MODE_SELECT);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        const auto image = imageAt(canvas.get(), 0);
        const int angles[] = {90, 180, 270, 0};
        for (int angle : angles) {
            // A point inside the box of the picture as turned now (a quarter turn swaps its sides).
            chooseFromMenu(layer, QPointF(360, 210), ACTION_ROTATE_IMAGE);
            QCOMPARE(image->m_angle, angle);
        }
        QCOMPARE(sink.size(), size_t(4));
        for (const auto& record : sink.records) {
            QCOMPARE(record->Trail_Operation, 1);
            QCOMPARE(record->Note_ID, 0);
            QCOMPARE(record->Page_Index, 1);
        }
        // Outside the menu the shared action does nothing.
        Action(ACTION_ROTATE_IMAGE)->trigger();
        QCOMPARE(image->m_angle, 0);
        QCOMPARE(sink.size(), size_t(4));
    }

    // A quarter-turned picture is hit within its turned box.
    void hitTurned()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, "hit.png", 100, 50), false, 0, 0), 0);
        canvas->setPenStatus(PEN_MODE_SELECT);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        // Unturned the picture covers 350..450 x 200..250.
        press(layer, QPointF(440, 210));
        release(layer, QPointF(440, 210));
        QCOMPARE(sink.size(), size_t(1));
        chooseFromMenu(layer, QPointF(360, 210), ACTION_ROTATE_IMAGE);
        sink.clear();
        // Turned it covers 350..400 x 200..300.
        press(layer, QPointF(440, 210));
        release(layer, QPointF(440, 210));
        QCOMPARE(sink.size(), size_t(0));
        press(layer, QPointF(390, 290));
        release(layer, QPointF(390, 290));
        QCOMPARE(sink.size(), size_t(1));
    }

    // Delete from the first canvas's menu: that canvas loses the picture, the second keeps its own.
    void deleteFromMenu()
    {
        auto first = makeCanvas(kCanvas, 1600, 900);
        auto second = makeCanvas(kCanvas, 1600, 900);
        const QString path = picture(m_files, "delete.png", 100, 50);
        QCOMPARE(first->addImage(path, false, 0, 0), 0);
        QCOMPARE(first->addImage(picture(m_files, "over.png", 300, 200), false, 0, 0), 0);
        QCOMPARE(second->addImage(path, false, 0, 0), 0);
        first->setPenStatus(PEN_MODE_SELECT);
        second->setPenStatus(PEN_MODE_SELECT);
        RecordSink firstSink(first.get());
        RecordSink secondSink(second.get());
        // The later image lies on top where the two overlap.
        const auto top = imageAt(first.get(), 1);
        chooseFromMenu(strokeLayer(first.get()), QPointF(400, 225), ACTION_DELETE_IMAGE);
        QCOMPARE(first->getItemCount(), 1);
        QCOMPARE(imageAt(first.get(), 0)->m_pixmap.width(), 100);
        QCOMPARE(firstSink.size(), size_t(1));
        QCOMPARE(firstSink.last().Trail_Operation, 2);
        QCOMPARE(firstSink.last().Trail_Unique, uint32_t(top->m_id));
        QVERIFY(firstSink.last().Trail_Data.empty());
        QCOMPARE(second->getItemCount(), 1);
        QCOMPARE(secondSink.size(), size_t(0));
        QCOMPARE(imageAt(second.get(), 0)->m_angle, 0);
        // The undo position came down with the list: the remaining image is still in effect.
        QVERIFY(first->canvasExistImageItem());
        QVERIFY(!strokeLayer(first.get())->canRedo());
    }

    // Two overlapping images: the later is picked; once undone, the earlier, and the undone one
    // is neither drawn nor hit.
    void overlapAndUndo()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, "below.png", 100, 50, Qt::red), false, 0, 0), 0);
        QCOMPARE(canvas->addImage(picture(m_files, "above.png", 100, 50, Qt::blue), false, 0, 0), 0);
        canvas->setPenStatus(PEN_MODE_SELECT);
        RecordSink sink(canvas.get());
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        press(layer, QPointF(400, 225));
        release(layer, QPointF(400, 225));
        QCOMPARE(sink.last().Trail_Unique, uint32_t(imageAt(canvas.get(), 1)->m_id));
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 225), QColor(Qt::blue));
        canvas->undo();
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 225), QColor(Qt::red));
        const uint32_t below = uint32_t(itemList(canvas.get())[0]->m_id);
        press(layer, QPointF(400, 225));
        release(layer, QPointF(400, 225));
        QCOMPARE(sink.last().Trail_Unique, below);
    }

    // A stored record that asks for a picture beyond 10000 pixels a side keeps the picture the
    // image shows.
    void oversizedRecord()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        const QString path = picture(m_files, "stored.png", 100, 50);
        std::vector<tagTrails> records(2);
        records[0].Trail_Type = 1;
        records[0].Trail_Data = "{\"Image\":[{\"x\":0.0,\"y\":0.0,\"w\":200,\"h\":100,\"a\":0,\"n\":\"" +
                                path.toStdString() + "\"}]}";
        records[1] = records[0];
        records[1].Trail_Data =
            "{\"Image\":[{\"x\":0.0,\"y\":0.0,\"w\":2000000000,\"h\":100,\"a\":0,\"n\":\"" +
            path.toStdString() + "\"}]}";
        void* address = &records;
        QVERIFY(canvas->setCanvasItem(&address, true));
        const auto shown = imageAt(canvas.get(), 0);
        QCOMPARE(shown->m_pixmap.size(), QSize(100, 50));
        QVERIFY(imageAt(canvas.get(), 1)->m_pixmap.isNull());

        shown->m_width = 2000000000;
        imageLayer(canvas.get())->slotPlayImage();
        QCOMPARE(shown->m_pixmap.size(), QSize(100, 50));
        QCOMPARE(shown->m_scale, 1.0);
    }

    // The menu texts come from the library's own Chinese translation when a program installs it.
    void menuTexts()
    {
        VelloImageWidget english;
        QCOMPARE(Action(ACTION_DELETE_IMAGE)->text(), QString("Delete"));
        QTranslator chinese;
        QVERIFY(chinese.load(":/translations/Vlo_CanvasWidget_zh_CN.qm"));
        QCoreApplication::installTranslator(&chinese);
        VelloImageWidget translated;
        QCOMPARE(Action(ACTION_DELETE_IMAGE)->text(), QString::fromUtf8("\xe5\x88\xa0\xe9\x99\xa4"));
        QCOMPARE(Action(ACTION_ROTATE_IMAGE)->text(), QString::fromUtf8("\xe6\x97\x8b\xe8\xbd\xac"));
        QCoreApplication::removeTranslator(&chinese);
    }

    void clearImages()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, "c1.png", 10, 10), false, 0, 0), 0);
        press(strokeLayer(canvas.get()), QPointF(5, 5));
        release(strokeLayer(canvas.get()), QPointF(5, 5));
        QCOMPARE(canvas->addImage(picture(m_files, "c2.png", 10, 10), false, 0, 0), 0);
        canvas->clearImage();
        QCOMPARE(canvas->getItemCount(), 1);
        QVERIFY(itemList(canvas.get())[0].dynamicCast<PalettePenItem>());
        QVERIFY(!canvas->canvasExistImageItem());
    }
};

QTEST_MAIN(TestImageLayer)
#include "tst_imagelayer.moc"
