#include "Action.h"
#include "CanvasTestSupport.h"
#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloAppDir.h"
#include "VloBytesRead.h"
#include "VloDecoderPool.h"
#include "VloPictureDecoder.h"
#include "VloPictureLoader.h"
#include "VloResidentMemory.h"
#include "VloScopedEnv.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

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

VloPictureLoader* loaderOf(VelloCanvasWidget* canvas)
{
    return imageLayer(canvas)->findChild<VloPictureLoader*>();
}

// Puts the bytes of `source` under `path` at once: a decode reading the old file goes on reading
// the old bytes.
bool replaceFile(const QString& path, const QString& source)
{
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) == 0;
}

// A picture whose every pixel differs from its neighbours, so that a scaling shows in it.
QString patternPicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, ((x ^ y) * 5) % 256));
        }
    }
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// A PNG whose header is sound and whose pixel data is not: its size reads, its decode fails.
QString brokenPicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int data = png.indexOf("IDAT");
    for (int i = data + 6; data >= 0 && i < data + 40 && i < png.size(); ++i)
        png[i] = char(~png[i]);
    const QString path = dir.filePath(name);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() ? path : QString();
}

// One stored image record of `path` at (x, y) device units, w x h device units large.
std::vector<tagTrails> storedImage(const QString& path, int x, int y, int w, int h)
{
    std::vector<tagTrails> records(1);
    records[0].Trail_Type = 1;
    records[0].Trail_ID = 78;
    records[0].Trail_Data = QStringLiteral("{\"Image\":[{\"x\":%1.0,\"y\":%2.0,\"w\":%3,\"h\":%4,\"a\":0,"
                                           "\"n\":\"%5\"}]}")
                                .arg(x)
                                .arg(y)
                                .arg(w)
                                .arg(h)
                                .arg(path)
                                .toStdString();
    return records;
}

// A loader of the test's own that asks for a picture a board is decoding, after the board. Its
// answer is the sign that the board has had whatever was coming to it from that decode: a decode
// answers its askers in the order they asked, and one begun later answers later.
class LaterAsker
{
public:
    LaterAsker(const QString& path, const QSize& size) { m_loader.load(1, path, size); }
    bool answered() const { return !m_answered.isEmpty(); }

private:
    VloPictureLoader m_loader;
    QSignalSpy m_answered{&m_loader, &VloPictureLoader::sigLoaded};
};

// The same for a picture's size: headers are read in the order asked.
class LaterMeasure
{
public:
    explicit LaterMeasure(const QString& path) { m_loader.measure(1, path); }
    bool answered() const { return !m_measured.isEmpty() || !m_failed.isEmpty(); }

private:
    VloPictureLoader m_loader;
    QSignalSpy m_measured{&m_loader, &VloPictureLoader::sigMeasured};
    QSignalSpy m_failed{&m_loader, &VloPictureLoader::sigMeasureFailed};
};

} // namespace

class TestImageLayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    QTemporaryDir m_files;

    // A sound square PNG whose decode takes a while (144 MB of pixels): long enough to find its
    // decoder busy with it and stop it there, which holds the picture in decoding until its
    // request is cancelled (the cancel kills the decoder).
    QString slowPicture(const QString& name) const
    {
        const QString path = m_files.filePath(name);
        return PictureFiles::writeTransparentPng(path, QSize(6000, 6000), 8) ? path : QString();
    }
    // What each running decoder has read so far, all its threads together.
    static QHash<int, qint64> decoderReads()
    {
        QHash<int, qint64> reads;
        for (int pid : DecoderProcesses::running()) {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
            qint64 sum = 0;
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                sum += std::max<qint64>(0, VloBytesRead::ofThread(pid, task.toLongLong()));
            reads.insert(pid, sum);
        }
        return reads;
    }
    // The place of the picture in `path` at `at` (device units), 400 x 400 device units large, as a
    // board showing it tells it for its thumbnail. A board half as large, whose picture of it is
    // no picture a board of kCanvas asks for.
    static VloImagePlace shownPlace(const QString& path, QPointF at)
    {
        auto canvas = makeCanvas(kCanvas / 2, 1600, 900);
        std::vector<tagTrails> records = storedImage(path, int(at.x()), int(at.y()), 400, 400);
        void* address = &records;
        canvas->setCanvasItem(&address, true);
        // Not shown in time: no place, and the rows that need one fail.
        if (!QTest::qWaitFor([&canvas] { return picturesSettled(canvas.get()); }, VloWait::kWaitMs))
            return {};
        return canvas->shownImages().value(0);
    }
    // Lines of the log that name `file`.
    int logLinesAbout(const QString& file) const
    {
        QFile log(m_app.filePath(QStringLiteral("logs/board.log")));
        if (!log.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return int(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(file).size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid() && m_files.isValid());
        VloAppDir::setOverride(m_app.path());
        QVERIFY(VloTestLog::intoFile(m_app.path(), QStringLiteral("logs/board.log")));
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    // What an insert gives at once, and, once its header has been read off the GUI thread,
    // whether the picture stays with its insert record or is taken off again with sigAddFailed.
    void addCodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code"); // -2: refused once its header is read
        QTest::newRow("picture") << picture(m_files, "small.png", 100, 50) << 0;
        QTest::newRow("10000 pixels wide") << picture(m_files, "wide10000.png", 10000, 1) << 0;
        QTest::newRow("10001 pixels wide") << picture(m_files, "wide10001.png", 10001, 1) << -2;
        QTest::newRow("10001 pixels high") << picture(m_files, "high10001.png", 1, 10001) << -2;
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
        VloResidentMemory memory;
        if (!memory.start())
            QSKIP(VloResidentMemory::kNoPeakReset);
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        // The decoder ends at its wall-clock limit at the latest.
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(canvas.get()), VloWait::kChildWaitMs);
        const long grown = memory.peakGrowthKb();
        const auto image = imageAt(canvas.get(), 0);
        qInfo("the picture %s; peak resident memory grew by %ld kB", image ? "shows" : "was taken off",
              grown);
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew by %1 kB").arg(grown)));
        if (image) {
            QVERIFY(image->m_pixmap.width() <= kCanvas.width());
        }
    }
    void addCodes()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        QCOMPARE(canvas->addImage(path, false, 0, 0), code == -1 ? -1 : 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(sink.size(), size_t(code == 0 ? 1 : 0));
        QCOMPARE(canvas->getItemCount(), code == 0 ? 1 : 0);
        QCOMPARE(failed.size(), code == -2 ? 1 : 0);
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
        VLO_TRY_COMPARE(sink.size(), size_t(1));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_COMPARE(sink.size(), size_t(1));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        RecordSink sink(canvas.get());
        // Synthesized wheel events do not travel up from the stroke layer as real ones do.
        VelloImageWidget* layer = imageLayer(canvas.get());
        const auto image = imageAt(canvas.get(), 0);
        for (int i = 0; i < 9; ++i) {
            VLO_TRY_VERIFY(picturesSettled(canvas.get()));
            const QPointF centre =
                image->m_point / 2 + QPointF(image->m_pixmap.width(), image->m_pixmap.height()) / 2;
            QVERIFY(wheel(layer, centre, delta));
        }
        QCOMPARE(image->m_scale, limit);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_VERIFY(picturesSettled(first.get()) && picturesSettled(second.get()));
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

    // An insert deleted from its menu while it decodes is withdrawn: its decode ends with it, and
    // a failure of that decode leaves no second delete record and no tip.
    void deletedInsertIsWithdrawn()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        const QString slow = slowPicture("deleted.png");
        QSignalSpy measured(loaderOf(canvas.get()), &VloPictureLoader::sigMeasured);
        QSignalSpy sized(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        QCOMPARE(canvas->addImage(slow, false, 0, 0), 0);
        // The insert's measure, then the load's own: placed, recorded, and decoding.
        VLO_TRY_VERIFY(measured.size() == 1 && sized.size() == 1);
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        QCOMPARE(sink.size(), size_t(1));
        // The decode's end, whichever it is, answers this one after the board.
        LaterAsker later(slow, QSize(450, 450));
        // Its frame lies at 175..625 x 0..450.
        chooseFromMenu(strokeLayer(canvas.get()), QPointF(400, 225), ACTION_DELETE_IMAGE);
        QCOMPARE(canvas->getItemCount(), 0);
        QCOMPARE(sink.size(), size_t(2));
        // A decode still running for it would end in a failure now.
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder) ||
                       ::kill(pid_t(decoder), SIGKILL) == 0);
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder));
        VLO_TRY_VERIFY_WITH_TIMEOUT(later.answered(), VloWait::kChildWaitMs);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(sink.size(), size_t(2));
        QCOMPARE(sink.records[0]->Trail_Operation, 0);
        QCOMPARE(sink.records[1]->Trail_Operation, 2);
        QCOMPARE(failed.size(), 0);
        // At most the later asker's own line, when the decode it joined failed.
        QVERIFY(logLinesAbout(slow) <= 1);
    }

    // An insert undone while it decodes waits for its picture no more: the decode failing then
    // records nothing beyond the undo, tells nothing, and leaves the image to be redone. Redone,
    // it asks again, and its picture shows.
    void undoneInsertGoesUntoldAndComesBackOnRedo()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        const QString slow = slowPicture("undone.png");
        QVERIFY(!slow.isEmpty());
        QCOMPARE(canvas->addImage(slow, false, 0, 0), 0);
        // Placed, recorded, and decoding.
        VLO_TRY_COMPARE(sink.size(), size_t(1));
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        LaterAsker later(slow, QSize(450, 450));
        canvas->undo();
        QCOMPARE(sink.size(), size_t(2));
        // Killed from outside: a failure of the moment, which an ask made later tries again.
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder) ||
                       ::kill(pid_t(decoder), SIGKILL) == 0);
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder));
        VLO_TRY_VERIFY_WITH_TIMEOUT(later.answered(), VloWait::kChildWaitMs);
        QCOMPARE(sink.size(), size_t(2));
        QCOMPARE(sink.records[1]->Trail_Operation, 2);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(canvas->getItemCount(), 1);

        canvas->redo();
        QCOMPARE(sink.size(), size_t(3));
        QCOMPARE(sink.last().Trail_Operation, 0);
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(canvas.get()), VloWait::kChildWaitMs);
        const auto shown = imageAt(canvas.get(), 0);
        QVERIFY(!shown->m_failed);
        QCOMPARE(shown->m_pixmap.size(), QSize(450, 450));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(sink.size(), size_t(3));
    }

    // A picture deleted on a page that was left while it decoded and then shown again ends every
    // request made for it: the board's from before the page was left, the new one of the page
    // shown again, and the copy of the page's. The decoder held with it is stopped, nothing is
    // recorded but the delete, nothing is told, and the copy goes on without the picture.
    void deletedOnAPageShownAgain_data()
    {
        QTest::addColumn<bool>("inserted"); // inserted before the page was left, else stored
        QTest::newRow("stored") << false;
        QTest::newRow("inserted") << true;
    }
    void deletedOnAPageShownAgain()
    {
        QFETCH(bool, inserted);
        // The held decoder would end by its own wall clock before the wait below runs out, and the
        // row would pass with the delete not reaching it.
        const VloScopedEnv longerThanTheWait("VLO_DECODER_WALL_MS", QByteArray::number(2 * VloWait::kWaitMs));
        auto board = makeCanvas(kCanvas, 1600, 900);
        auto copy = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(board.get());
        QSignalSpy failed(board.get(), &VelloCanvasWidget::sigAddFailed);
        const QString path = slowPicture(QStringLiteral("deletedagain%1.png").arg(inserted));
        QVERIFY(!path.isEmpty());
        VLO_TRY_COMPARE(DecoderProcesses::busy(), 0);
        // Where an insert of the square picture lies: 175..625 x 0..450 on the layer.
        std::vector<tagTrails> records = storedImage(path, 350, 0, 900, 900);
        if (inserted) {
            QCOMPARE(board->addImage(path, false, 0, 0), 0);
            VLO_TRY_COMPARE(sink.size(), size_t(1));
            // As storage gives it back, with a row number of its own.
            records = {*sink.records.front()};
            records.front().Trail_ID = 5;
        } else {
            void* address = &records;
            QVERIFY(board->setCanvasItem(&address, true));
        }
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        auto resume = qScopeGuard([decoder] { ::kill(pid_t(decoder), SIGCONT); });
        // Left, as at a page turn, and shown again.
        board->copyPageTo(copy.get());
        board->clear();
        void* address = &records;
        QVERIFY(board->setCanvasItem(&address, true));
        board->setPenStatus(PEN_MODE_SELECT);
        chooseFromMenu(strokeLayer(board.get()), QPointF(400, 225), ACTION_DELETE_IMAGE);
        QCOMPARE(board->getItemCount(), 0);
        VLO_TRY_VERIFY2(!DecoderProcesses::running().contains(decoder),
                        "the decoder goes on with the deleted picture");
        VLO_TRY_VERIFY(picturesSettled(board.get()) && picturesSettled(copy.get()));
        QCOMPARE(copy->getItemCount(), 0);
        QCOMPARE(sink.size(), size_t(inserted ? 2 : 1));
        QCOMPARE(sink.last().Trail_Operation, 2);
        QCOMPARE(sink.last().Trail_Unique, inserted ? records.front().Trail_Unique : uint32_t(78));
        QCOMPARE(failed.size(), 0);
    }

    // A picture deleted, its file rewritten under the same name and inserted again where it was
    // is another picture: while it decodes, its frame shows the loading sign, never the page's
    // thumbnail of the old one.
    void rewrittenFileIsNotDrawnFromTheThumbnail()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setStyleSheet(QStringLiteral("VelloCanvasWidget { background-color: #2c3036; }"));
        const QColor board(0x2c, 0x30, 0x36);
        // Where an insert of a square picture lies: 175..625 x 0..450 on the layer.
        const QString path = picture(m_files, "rewritten.png", 300, 300, Qt::red);
        std::vector<tagTrails> records = storedImage(path, 350, 0, 900, 900);
        void* address = &records;
        QVERIFY(canvas->setCanvasItem(&address, true));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        const VloImagePlaces shown = canvas->shownImages();
        QCOMPARE(shown.size(), 1);
        QImage page(kCanvas / 4, QImage::Format_RGB32);
        page.fill(Qt::magenta);
        canvas->setPageThumbnail(page, shown);
        canvas->setPenStatus(PEN_MODE_SELECT);
        chooseFromMenu(strokeLayer(canvas.get()), QPointF(400, 225), ACTION_DELETE_IMAGE);
        QCOMPARE(canvas->getItemCount(), 0);

        QVERIFY(replaceFile(path, slowPicture("rewriting.png")));
        RecordSink sink(canvas.get());
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        VLO_TRY_COMPARE(sink.size(), size_t(1));
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        auto resume = qScopeGuard([decoder] { ::kill(pid_t(decoder), SIGCONT); });
        QVERIFY(canvas->picturesPending());
        const QImage look = canvas->grab().toImage();
        QCOMPARE(look.pixelColor(200, 20), board);
        // The top of the loading sign.
        QCOMPARE(look.pixelColor(400, 213), QColor::fromRgb(VelloImageWidget::kLoadingInk));
    }

    // An image whose file is renamed over after its header was read and before its decode began
    // shows the new picture at the new picture's own shape, never the new picture stretched to the
    // old one's frame: an insert is laid out again and recorded so, a stored image keeps its width.
    // Every decoder is held by a picture of another loader, so that the image's decode waits in
    // the queue while its file is replaced.
    void renamedOverBeforeItsDecode_data()
    {
        QTest::addColumn<bool>("inserted"); // else stored, 800 x 400 device units at (400, 250)
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QSize>("frame"); // device units
        QTest::newRow("inserted") << true << QPointF(600, 50) << QSize(400, 800);
        QTest::newRow("stored") << false << QPointF(400, 250) << QSize(800, 1600);
    }
    void renamedOverBeforeItsDecode()
    {
        QFETCH(bool, inserted);
        QFETCH(QPointF, corner);
        QFETCH(QSize, frame);
        const QString path =
            picture(m_files, QStringLiteral("renamedover%1.png").arg(inserted), 400, 200, Qt::yellow);
        const QString blue =
            picture(m_files, QStringLiteral("renamingblue%1.png").arg(inserted), 200, 400, Qt::blue);
        const QString slow = slowPicture("holding.png");
        QVERIFY(!slow.isEmpty());
        VLO_TRY_COMPARE(DecoderProcesses::busy(), 0);
        auto holder = std::make_unique<VloPictureLoader>();
        QList<int> held;
        auto resume = qScopeGuard([&held] {
            for (int pid : held)
                ::kill(pid_t(pid), SIGCONT);
        });
        for (int i = 0; i < VloDecoderPool::sideBySide(); ++i) {
            holder->load(1000 + i, slow, QSize(300 + i, 100));
            int pid = 0;
            VLO_TRY_VERIFY((pid = DecoderProcesses::busy()) != 0);
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
            held.append(pid);
        }

        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy sized(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        std::vector<tagTrails> records = storedImage(path, 400, 250, 800, 400);
        void* address = &records;
        if (inserted)
            QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        else
            QVERIFY(canvas->setCanvasItem(&address, true));
        // Sized by its header, and its load's header read: the decode waits.
        VLO_TRY_VERIFY(sink.size() == size_t(inserted) && sized.size() == 1);
        QVERIFY(replaceFile(path, blue));
        holder.reset();
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(canvas.get()), VloWait::kChildWaitMs);

        const auto shown = imageAt(canvas.get(), 0);
        QVERIFY(shown && !shown->m_failed);
        QCOMPARE(shown->m_original, QSize(200, 400));
        QCOMPARE(shown->m_pixmap.size(), frame / 2);
        QCOMPARE(shown->m_pixmap.toImage().pixelColor(frame.width() / 4, frame.height() / 4),
                 QColor(Qt::blue));
        QCOMPARE(shown->m_point, corner);
        QCOMPARE(QSize(shown->m_width, shown->m_height), frame);
        if (inserted) {
            QCOMPARE(sink.last().Trail_Unique, uint32_t(shown->m_id));
            QVERIFY(QString::fromStdString(sink.last().Trail_Data).contains(QLatin1String("\"h\":800")));
        }
    }

    // Two overlapping images: the later is picked; once undone, the earlier, and the undone one
    // is neither drawn nor hit.
    void overlapAndUndo()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        QCOMPARE(canvas->addImage(picture(m_files, "below.png", 100, 50, Qt::red), false, 0, 0), 0);
        QCOMPARE(canvas->addImage(picture(m_files, "above.png", 100, 50, Qt::blue), false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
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
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        const auto shown = imageAt(canvas.get(), 0);
        QCOMPARE(shown->m_pixmap.size(), QSize(100, 50));
        QVERIFY(imageAt(canvas.get(), 1)->m_pixmap.isNull());

        shown->m_width = 2000000000;
        imageLayer(canvas.get())->slotPlayImage();
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(shown->m_pixmap.size(), QSize(100, 50));
        QCOMPARE(shown->m_scale, 1.0);
    }

    // While a picture decodes the board goes on: the insert has returned, and once the header is
    // read the picture's frame shows where the picture will be, with its loading fill; the picture
    // replaces it once it is decoded.
    void decodeDoesNotHoldTheBoard()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        const QString path = slowPicture("held.png");
        QSignalSpy measured(loaderOf(canvas.get()), &VloPictureLoader::sigMeasured);
        QSignalSpy sized(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        // The insert's measure, then the load's own: the picture is being decoded, and stays so.
        VLO_TRY_VERIFY(measured.size() == 1 && sized.size() == 1);
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        QCOMPARE(sink.size(), size_t(1));
        const auto image = imageAt(canvas.get(), 0);
        QVERIFY(image->m_pixmap.isNull());
        // Fitted to the board's height: 450 x 450 pixels.
        QCOMPARE(image->m_width, 900);
        QVERIFY(canvas->picturesPending());
        // The frame at 175..625 x 0..450 has the loading sign at its middle.
        const QImage loading = canvas->grab().toImage();
        QCOMPARE(loading.pixelColor(400, 213), QColor::fromRgb(VelloImageWidget::kLoadingInk));
        // A page refresh meanwhile asks again; the slow decode gives way to it.
        QVERIFY(replaceFile(path, picture(m_files, "held-now.png", 100, 100, Qt::blue)));
        imageLayer(canvas.get())->updateImageItems();
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(image->m_pixmap.size(), QSize(450, 450));
        QCOMPARE(canvas->grab().toImage().pixelColor(360, 205), QColor(Qt::blue));
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder));
        QCOMPARE(logLinesAbout(path), 0);
    }

    // A newer request for an image supersedes the one being decoded: the older is cancelled, and
    // no picture of it is shown or logged. Until the new picture comes the old one stays,
    // stretched to the new frame.
    void newerRequestSupersedes()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        const QString path = picture(m_files, "supersede.png", 100, 100);
        // No decoder still busy with an earlier board's picture, which would take the pool's first
        // decoder from this one.
        VLO_TRY_COMPARE(DecoderProcesses::busy(), 0);
        const QHash<int, qint64> before = decoderReads();
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        // The decoder that read it is the pool's first free one, which takes the next picture too
        // while no other is decoding. Stopped now, it holds that picture in decoding until its
        // request is cancelled, which kills it.
        int decoder = 0;
        const QHash<int, qint64> after = decoderReads();
        for (auto reads = after.cbegin(); reads != after.cend(); ++reads) {
            if (reads.value() != before.value(reads.key(), -1))
                decoder = reads.key();
        }
        QVERIFY2(decoder != 0, "no decoder was seen reading the picture");
        if (DecoderProcesses::unreadRequestBytes(decoder) < 0)
            QSKIP("this machine lets no test see what waits on a decoder's socket (pidfd_getfd)");
        QCOMPARE(::kill(pid_t(decoder), SIGSTOP), 0);
        // Never left stopped for the boards after this one.
        auto resume = qScopeGuard([decoder] { ::kill(pid_t(decoder), SIGCONT); });
        VLO_TRY_VERIFY(DecoderProcesses::stopped(decoder));
        VelloImageWidget* layer = imageLayer(canvas.get());
        QSignalSpy measured(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        QSignalSpy loaded(loaderOf(canvas.get()), &VloPictureLoader::sigLoaded);
        QVERIFY(replaceFile(path, picture(m_files, "supersede-red.png", 100, 100, Qt::red)));
        QVERIFY(wheel(layer, QPointF(400, 225), -120));
        VLO_TRY_COMPARE(measured.size(), 1);
        // In decoding once its request waits for the decoder; before that a newer request takes
        // it from the queue instead, and then finds the stopped decoder free.
        VLO_TRY_VERIFY(DecoderProcesses::unreadRequestBytes(decoder) > 0);
        const auto image = imageAt(canvas.get(), 0);
        QCOMPARE(image->m_pixmap.size(), QSize(100, 100));
        QCOMPARE(image->m_width, 220);
        const QImage meanwhile = canvas->grab().toImage();
        QCOMPARE(meanwhile.pixelColor(400, 225), QColor(Qt::darkGreen));
        QCOMPARE(meanwhile.pixelColor(347, 210), QColor(Qt::darkGreen)); // outside the old frame

        QVERIFY(replaceFile(path, picture(m_files, "supersede-blue.png", 100, 100, Qt::blue)));
        QVERIFY(wheel(layer, QPointF(400, 225), -120));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(image->m_pixmap.size(), QSize(120, 120));
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 225), QColor(Qt::blue));
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder));
        QCOMPARE(logLinesAbout(path), 0);
    }

    // Wheel steps made in one go decode once, at the last scale.
    void wheelBurstDecodesOnce_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("2 steps") << 2 << QSize(120, 60);
        QTest::newRow("8 steps") << 8 << QSize(180, 90);
    }
    void wheelBurstDecodesOnce()
    {
        QFETCH(int, steps);
        QFETCH(QSize, shown);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        QCOMPARE(canvas->addImage(picture(m_files, "burst.png", 100, 50), false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        // Each picture asked for is measured first, then decoded.
        QSignalSpy measured(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        QSignalSpy loaded(loaderOf(canvas.get()), &VloPictureLoader::sigLoaded);
        VelloImageWidget* layer = imageLayer(canvas.get());
        for (int i = 0; i < steps; ++i) {
            QVERIFY(wheel(layer, QPointF(400, 225), -120));
        }
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(measured.size(), 1);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().at(1).value<QImage>().size(), shown);
        QCOMPARE(imageAt(canvas.get(), 0)->m_pixmap.size(), shown);
    }

    // After a burst of wheel steps the board shows the picture that the decoder gives at the last
    // scale, where zooming one settled step at a time puts it.
    void zoomBurstSettlesAsSteps()
    {
        const QString path = patternPicture(m_files, "pattern.png", 300, 200);
        auto burst = makeCanvas(kCanvas, 1600, 900);
        auto stepped = makeCanvas(kCanvas, 1600, 900);
        for (const auto& canvas : {burst.get(), stepped.get()}) {
            canvas->setPenStatus(PEN_MODE_SELECT);
            QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
            VLO_TRY_VERIFY(picturesSettled(canvas));
        }
        const QPointF centre(400, 225);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(wheel(imageLayer(burst.get()), centre, -120));
            QVERIFY(wheel(imageLayer(stepped.get()), centre, -120));
            VLO_TRY_VERIFY(picturesSettled(stepped.get()));
        }
        VLO_TRY_VERIFY(picturesSettled(burst.get()));
        const auto zoomed = imageAt(burst.get(), 0);
        const auto expected = imageAt(stepped.get(), 0);
        QCOMPARE(zoomed->m_scale, expected->m_scale);
        QVERIFY2(std::abs(zoomed->m_pixmap.width() - expected->m_pixmap.width()) <= 1 &&
                     std::abs(zoomed->m_pixmap.height() - expected->m_pixmap.height()) <= 1,
                 "the sizes differ by more than a pixel");
        const QPointF offset = (zoomed->m_point - expected->m_point) / 2;
        QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                 "the corners differ by more than a pixel");
        // Scaled smoothly from 300 x 200 by 1.5, as the decoder always gave it.
        QCOMPARE(zoomed->m_pixmap.size(), QSize(450, 300));
        const QImage decoded = VloPictureDecoder().decode(path, zoomed->m_pixmap.size()).image;
        QVERIFY(!decoded.isNull());
        QCOMPARE(zoomed->m_pixmap.toImage().convertToFormat(decoded.format()), decoded);
        QCOMPARE(burst->grab().toImage(), stepped->grab().toImage());
    }

    // An inserted picture that fails, whether its header is refused or its decode fails (its data
    // is broken), is taken off the page with its trail and told once (sigAddFailed), with one log
    // line; one added to stay (a document's page) stays as a frame that says so. The next picture
    // shows.
    void failedInsert_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("left"); // the page cleared while the picture decodes
        QTest::newRow("decode fails, inserted") << false << false << false;
        QTest::newRow("decode fails after the page was left") << false << false << true;
        QTest::newRow("header refused, inserted") << true << false << false;
        QTest::newRow("decode fails, kept") << false << true << false;
        QTest::newRow("header refused, kept") << true << true << false;
    }
    void failedInsert()
    {
        QFETCH(bool, header);
        QFETCH(bool, keep);
        QFETCH(bool, left);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        const QString name = QStringLiteral("failing%1%2%3.png").arg(header).arg(keep).arg(left);
        const QString failing = brokenPicture(m_files, name, 100, 100);
        if (left) {
            // Left once placed, before its decode is handed on (a later pass of the event loop).
            QObject::connect(
                canvas.get(), &VelloCanvasWidget::sigAddLine, canvas.get(),
                [&canvas, left = true]() mutable {
                    if (std::exchange(left, false))
                        canvas->clear();
                },
                Qt::QueuedConnection);
        }
        if (header) {
            QFile file(failing);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("no picture at all");
        }
        QCOMPARE(
            canvas->addImage(failing, false, 0, 0, keep ? ImageFailure::KeepFrame : ImageFailure::TakeOff),
            0);
        if (left) {
            // Its failure may follow at once.
            VLO_TRY_VERIFY(sink.size() >= 1 && canvas->getItemCount() == 0);
            QVERIFY(!canvas->picturesPending());
        }
        VLO_TRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, VloWait::kChildWaitMs);
        QVERIFY(picturesSettled(canvas.get()));
        QCOMPARE(failed.first().first().toString(), failing);
        QCOMPARE(logLinesAbout(failing), 1);
        if (keep) {
            QCOMPARE(canvas->getItemCount(), 1);
            QVERIFY(imageAt(canvas.get(), 0)->m_failed);
            QCOMPARE(sink.size(), size_t(1));
            QCOMPARE(sink.last().Trail_Operation, 0);
            const QImage frame = canvas->grab().toImage();
            QCOMPARE(frame.pixelColor(360, header ? 20 : 205),
                     QColor::fromRgb(VelloImageWidget::kFailedFill));
        } else {
            QCOMPARE(canvas->getItemCount(), 0);
            QVERIFY(!canvas->canvasExistImageItem());
            // Recorded and then deleted, or never recorded at all.
            QCOMPARE(sink.size(), size_t(header ? 0 : 2));
            if (!header) {
                QCOMPARE(sink.last().Trail_Operation, 2);
                QCOMPARE(sink.last().Trail_Unique, sink.records.front()->Trail_Unique);
            }
            const QImage blank = canvas->grab().toImage();
            QCOMPARE(blank.pixelColor(400, 225), blank.pixelColor(10, 10));
        }

        QCOMPARE(canvas->addImage(picture(m_files, "next" + name, 100, 50, Qt::blue), false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 225), QColor(Qt::blue));
        QCOMPARE(logLinesAbout(failing), 1);
        QCOMPARE(failed.size(), 1);
    }

    // A picture inserted on a page that is left before its header is read stays that page's: a
    // sound one is recorded there (and the board shown next does not wait for it), one refused
    // or failing is told, and a recorded one taken off again.
    void insertOutlivesItsPage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("sound") << "";
        QTest::newRow("header refused") << "header";
        QTest::newRow("decode fails") << "decode";
    }
    void insertOutlivesItsPage()
    {
        QFETCH(QString, fault);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        int note = 4;
        int page = 2;
        canvas->setNoteId(note);
        canvas->setNotePageIndex(page);
        const QString name = "outlives" + fault + ".png";
        const QString path =
            fault == "decode" ? brokenPicture(m_files, name, 100, 50) : picture(m_files, name, 100, 50);
        if (fault == "header") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("no picture at all");
        }
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        // The page turns in the same pass of the event loop: nothing of the header is in yet.
        canvas->clear();
        int next = 3;
        canvas->setNotePageIndex(next);
        QVERIFY(!canvas->picturesPending());
        VLO_TRY_VERIFY(picturesSettled(canvas.get()) && (fault.isEmpty() ? sink.size() : failed.size()) == 1);
        QCOMPARE(canvas->getItemCount(), 0);
        QCOMPARE(failed.size(), fault.isEmpty() ? 0 : 1);
        QCOMPARE(sink.size(), size_t(fault.isEmpty() ? 1 : fault == "header" ? 0 : 2));
        if (!fault.isEmpty())
            return;
        QCOMPARE(sink.last().Trail_Operation, 0);
        QCOMPARE(sink.last().Note_ID, 4);
        QCOMPARE(sink.last().Page_Index, 2);
        QCOMPARE(QByteArray::fromStdString(sink.last().Trail_Data),
                 "{\"Image\":[{\"x\":700.0,\"y\":400.0,\"w\":200,\"h\":100,\"a\":0,\"n\":\"" + path.toUtf8() +
                     "\"}]}");
    }

    // A picture inserted, undone and replaced by another before its header is read is never
    // recorded, nor told.
    void insertWithdrawnBeforeItsHeader()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        const QString withdrawn = picture(m_files, "withdrawn.png", 100, 50);
        QCOMPARE(canvas->addImage(withdrawn, false, 0, 0), 0);
        // Its header's answer, whatever becomes of it, comes before this one.
        LaterMeasure later(withdrawn);
        canvas->undo();
        QCOMPARE(canvas->addImage(picture(m_files, "instead.png", 100, 50, Qt::blue), false, 0, 0), 0);
        VLO_TRY_VERIFY(later.answered());
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(canvas->getItemCount(), 1);
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 225), QColor(Qt::blue));
        for (const auto& record : sink.records)
            QVERIFY(!QByteArray::fromStdString(record->Trail_Data).contains("withdrawn.png"));
        QCOMPARE(failed.size(), 0);
    }

    // A copy of a page made while its inserted pictures are undecided treats them as the board
    // does: one still decoding that fails is taken off there too, instead of showing as a picture
    // that cannot be shown; one whose size has not come yet is placed there as on the board.
    void copyOfAPageWithInserts_data()
    {
        QTest::addColumn<bool>("placed"); // the size in when the copy is made
        QTest::addColumn<bool>("fails");
        QTest::newRow("decoding, fails") << true << true;
        QTest::newRow("not placed yet, fails") << false << true;
        QTest::newRow("not placed yet, shows") << false << false;
    }
    void copyOfAPageWithInserts()
    {
        QFETCH(bool, placed);
        QFETCH(bool, fails);
        auto board = makeCanvas(kCanvas, 1600, 900);
        RecordSink sink(board.get());
        auto copy = makeCanvas(kCanvas, 1600, 900);
        if (placed) {
            // Copied once placed, before its decode is handed on (a later pass of the event loop).
            QObject::connect(
                board.get(), &VelloCanvasWidget::sigAddLine, board.get(),
                [&board, &copy, once = true]() mutable {
                    if (std::exchange(once, false))
                        board->copyPageTo(copy.get());
                },
                Qt::QueuedConnection);
        }
        const QString name = QStringLiteral("copied%1%2.png").arg(placed).arg(fails);
        QCOMPARE(board->addImage(fails ? brokenPicture(m_files, name, 100, 50)
                                       : picture(m_files, name, 100, 50, Qt::blue),
                                 false, 0, 0),
                 0);
        if (placed) {
            // Its failure may follow at once.
            VLO_TRY_VERIFY(sink.size() >= 1);
        } else {
            board->copyPageTo(copy.get());
        }
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(copy.get()) && picturesSettled(board.get()),
                                    VloWait::kChildWaitMs);
        QCOMPARE(board->getItemCount(), fails ? 0 : 1);
        QCOMPARE(copy->getItemCount(), fails ? 0 : 1);
        const QImage shown = copy->grab().toImage();
        if (fails) {
            QCOMPARE(shown.pixelColor(400, 225), shown.pixelColor(10, 10));
        } else {
            QCOMPARE(shown, board->grab().toImage());
            QCOMPARE(shown.pixelColor(400, 225), QColor(Qt::blue));
        }
    }

    // A picture still coming is drawn from the page's thumbnail where the thumbnail shows it (its
    // file, where it is now), the part for its frame scaled up; otherwise its frame keeps the
    // board's own colour inside, with the loading sign: never a light panel over a dark board,
    // and never what the thumbnail showed of another picture or of that place.
    void loadingPictureDrawnFromThePageThumbnail_data()
    {
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<QString>("shownPath"); // the file the thumbnail shows there
        QTest::addColumn<QPointF>("shownAt");   // where, in device units
        QTest::newRow("the thumbnail shows it") << true << "thumbnailed.png" << QPointF(600, 200);
        QTest::newRow("no thumbnail") << false << "" << QPointF();
        QTest::newRow("the thumbnail shows another picture there")
            << true << "deleted since.png" << QPointF(600, 200);
        QTest::newRow("the thumbnail shows it elsewhere") << true << "thumbnailed.png" << QPointF(200, 200);
        QTest::newRow("the thumbnail shows no picture") << true << "" << QPointF();
        // The thumbnail shows the strokes over the picture too.
        QTest::newRow("the page's strokes cleared since") << true << "thumbnailed.png" << QPointF(600, 200);
    }
    void loadingPictureDrawnFromThePageThumbnail()
    {
        QFETCH(bool, thumbnail);
        QFETCH(QString, shownPath);
        QFETCH(QPointF, shownAt);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setStyleSheet(QStringLiteral("VelloCanvasWidget { background-color: #2c3036; }"));
        const QColor board(0x2c, 0x30, 0x36);
        // 300..500 x 100..300 on the layer.
        std::vector<tagTrails> records =
            storedImage(picture(m_files, "thumbnailed.png", 200, 200), 600, 200, 400, 400);
        // What the thumbnail shows, taken before the page is loaded.
        VloImagePlaces places;
        if (!shownPath.isEmpty()) {
            const QString shownFile = m_files.filePath(shownPath);
            if (!QFile::exists(shownFile))
                picture(m_files, shownPath, 200, 200, Qt::blue);
            places.append(shownPlace(shownFile, shownAt));
        }
        void* address = &records;
        QVERIFY(canvas->setCanvasItem(&address, true));
        // The page's picture a quarter as large: magenta left of the layer's middle, cyan right.
        QImage page(kCanvas / 4, QImage::Format_RGB32);
        page.fill(Qt::magenta);
        for (int y = 0; y < page.height(); ++y) {
            for (int x = page.width() / 2; x < page.width(); ++x)
                page.setPixelColor(x, y, Qt::cyan);
        }
        if (thumbnail)
            canvas->setPageThumbnail(page, places);
        const bool cleared = QTest::currentDataTag() == QByteArray("the page's strokes cleared since");
        if (cleared)
            canvas->clearPalette();
        // In the pass that loaded the page: nothing of the picture can have come.
        QVERIFY(canvas->picturesPending());
        const QImage shown = canvas->grab().toImage();
        QCOMPARE(shown.pixelColor(250, 120), board);
        if (QTest::currentDataTag() == QByteArray("the thumbnail shows it")) {
            QCOMPARE(shown.pixelColor(320, 120), QColor(Qt::magenta));
            QCOMPARE(shown.pixelColor(480, 280), QColor(Qt::cyan));
        } else {
            QCOMPARE(shown.pixelColor(320, 120), board);
            QCOMPARE(shown.pixelColor(400, 188), QColor::fromRgb(VelloImageWidget::kLoadingInk));
        }
        // The picture replaces it once decoded.
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(canvas->grab().toImage().pixelColor(320, 120), QColor(Qt::darkGreen));
        // A page cleared is a page changed: its thumbnail is taken again when it is left.
        QCOMPARE(canvas->bIsModify(), cleared);
    }

    // The words of a frame that cannot be shown are read at a glance: at least a twelfth of the
    // frame's shorter side high, and inside the frame.
    void failedFrameTextFitsTheFrame_data()
    {
        QTest::addColumn<QSize>("frame"); // on the layer
        QTest::newRow("page-sized") << QSize(780, 440);
        QTest::newRow("a third of the page") << QSize(400, 150);
        QTest::newRow("tall and narrow") << QSize(120, 400);
    }
    void failedFrameTextFitsTheFrame()
    {
        QFETCH(QSize, frame);
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        const QString path =
            brokenPicture(m_files, QStringLiteral("failedtext%1.png").arg(frame.width()), 100, 50);
        std::vector<tagTrails> records = storedImage(path, 20, 20, 2 * frame.width(), 2 * frame.height());
        void* address = &records;
        QVERIFY(canvas->setCanvasItem(&address, true));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QVERIFY(imageAt(canvas.get(), 0)->m_failed);
        // The rows and columns of the frame's inside (beyond its dashed outline) that hold ink.
        const QImage shown = canvas->grab().toImage();
        const QRect inside = QRect(QPoint(10, 10), frame).adjusted(6, 6, -6, -6);
        QRect ink;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (shown.pixelColor(x, y).green() < 0xc0)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        const int shorter = std::min(frame.width(), frame.height());
        QVERIFY2(ink.height() >= shorter / 12,
                 qPrintable(QStringLiteral("the text is %1 pixels high").arg(ink.height())));
        QVERIFY2(ink.width() < inside.width(), "the text runs into the frame's edges");
    }

    // A copy of a page made while its pictures decode asks for them itself and joins the decodes
    // under way: the page left, the decoder busy with a picture goes on with it for the copy,
    // instead of being stopped and the picture read again; the copy closed with the page leaves
    // nobody waiting, which stops the decoder.
    void copyJoinsTheBoardsDecodes_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("page left") << "left";
        QTest::newRow("page left, the copy closed") << "closed";
    }
    void copyJoinsTheBoardsDecodes()
    {
        QFETCH(QString, then);
        auto board = makeCanvas(kCanvas, 1600, 900);
        auto copy = makeCanvas(kCanvas, 1600, 900);
        const QString path = slowPicture(QStringLiteral("joined-%1.png").arg(then));
        QVERIFY(!path.isEmpty());
        VLO_TRY_COMPARE(DecoderProcesses::busy(), 0);
        std::vector<tagTrails> records = storedImage(path, 600, 200, 400, 400);
        void* address = &records;
        QVERIFY(board->setCanvasItem(&address, true));
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::busy()) != 0);
        // One pass, as at a page turn.
        board->copyPageTo(copy.get());
        board->clear();
        if (then == "closed") {
            copy.reset();
            VLO_TRY_VERIFY2(!DecoderProcesses::running().contains(decoder),
                            "the decoder goes on with a picture nobody waits for");
            return;
        }
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(copy.get()), VloWait::kChildWaitMs);
        QVERIFY2(DecoderProcesses::running().contains(decoder),
                 "the decode the copy joined was stopped by the board's cancel");
        const auto shown = imageAt(copy.get(), 0);
        QVERIFY(!shown->m_failed);
        QCOMPARE(shown->m_pixmap.size(), QSize(200, 200));
    }

    // An insert whose size has not come when its page is copied comes to the same on the copy
    // as on the board, told and logged once, by the board.
    void copyOfAnInsertStillToBeMeasured_data()
    {
        QTest::addColumn<bool>("left");     // the board's page left after the copy, as at a page turn
        QTest::addColumn<QString>("fault"); // where the picture fails, if it does
        QTest::newRow("page left, shows") << true << "";
        QTest::newRow("page stays, shows") << false << "";
        QTest::newRow("page left, fails to decode") << true << "decode";
        QTest::newRow("page stays, fails to decode") << false << "decode";
        QTest::newRow("page left, no header") << true << "header";
    }
    void copyOfAnInsertStillToBeMeasured()
    {
        QFETCH(bool, left);
        QFETCH(QString, fault);
        const bool fails = !fault.isEmpty();
        auto board = makeCanvas(kCanvas, 1600, 900);
        auto copy = makeCanvas(kCanvas, 1600, 900);
        QSignalSpy boardFailed(board.get(), &VelloCanvasWidget::sigAddFailed);
        QSignalSpy copyFailed(copy.get(), &VelloCanvasWidget::sigAddFailed);
        const QString name = QStringLiteral("measuredonce%1%2.png").arg(left).arg(fault);
        QString path = fault == "decode" ? brokenPicture(m_files, name, 100, 50)
                                         : picture(m_files, name, 100, 50, Qt::blue);
        if (fault == "header") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("not a picture") > 0);
        }
        QCOMPARE(board->addImage(path, false, 0, 0), 0);
        // In the pass of the insert: its size cannot have come.
        board->copyPageTo(copy.get());
        if (left)
            board->clear();
        VLO_TRY_VERIFY_WITH_TIMEOUT(picturesSettled(copy.get()) && picturesSettled(board.get()),
                                    VloWait::kChildWaitMs);
        QCOMPARE(copy->getItemCount(), fails ? 0 : 1);
        const QImage shown = copy->grab().toImage();
        QCOMPARE(shown.pixelColor(400, 225), fails ? shown.pixelColor(10, 10) : QColor(Qt::blue));
        QCOMPARE(boardFailed.size(), fails ? 1 : 0);
        QCOMPARE(copyFailed.size(), 0);
        QCOMPARE(logLinesAbout(name), fails ? 1 : 0);
    }

    // A turn back to the page seen just before shows its pictures again without any decoder
    // reading a byte; a page seen for the first time is decoded.
    void turnBackNeedsNoDecoder()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        std::vector<tagTrails> first =
            storedImage(picture(m_files, "turnfirst.png", 200, 200), 600, 200, 400, 400);
        std::vector<tagTrails> second =
            storedImage(picture(m_files, "turnsecond.png", 200, 200, Qt::blue), 600, 200, 400, 400);
        const auto readsInAll = [] {
            qint64 sum = 0;
            const QHash<int, qint64> reads = decoderReads();
            for (qint64 bytes : reads)
                sum += bytes;
            return sum;
        };
        const auto turnTo = [&canvas](std::vector<tagTrails>& records) {
            canvas->clear();
            void* address = &records;
            return canvas->setCanvasItem(&address, true);
        };
        QVERIFY(turnTo(first));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        qint64 reads = readsInAll();
        QVERIFY(turnTo(second));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 200), QColor(Qt::blue));
        QVERIFY2(readsInAll() > reads, "the page seen first was not decoded: the count shows nothing");
        reads = readsInAll();
        QVERIFY(turnTo(first));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QCOMPARE(canvas->grab().toImage().pixelColor(400, 200), QColor(Qt::darkGreen));
        QCOMPARE(readsInAll(), reads);
    }

    // A stored picture that cannot be shown is never deleted by it: a frame of its stored size
    // that says so, which the select tool picks, moves and deletes like a picture. Showing the
    // page changes nothing of it.
    void storedPictureThatFails()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        const QString path = brokenPicture(m_files, "storedfailing.png", 100, 50);
        std::vector<tagTrails> records(1);
        records[0].Trail_Type = 1;
        records[0].Trail_ID = 77;
        records[0].Trail_Data = "{\"Image\":[{\"x\":200.0,\"y\":100.0,\"w\":400,\"h\":200,\"a\":0,\"n\":\"" +
                                path.toStdString() + "\"}]}";
        RecordSink sink(canvas.get());
        QSignalSpy failed(canvas.get(), &VelloCanvasWidget::sigAddFailed);
        void* address = &records;
        QVERIFY(canvas->setCanvasItem(&address, true));
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        const auto image = imageAt(canvas.get(), 0);
        QVERIFY(image && image->m_failed);
        QVERIFY(!canvas->bIsModify());
        QCOMPARE(sink.size(), size_t(0));
        QCOMPARE(failed.size(), 0);
        // 100..300 x 50..150 on the layer.
        const QImage frame = canvas->grab().toImage();
        const QColor fill = QColor::fromRgb(VelloImageWidget::kFailedFill);
        QCOMPARE(frame.pixelColor(110, 60), fill);
        QCOMPARE(frame.pixelColor(290, 140), fill);
        QVERIFY(frame.pixelColor(310, 140) != fill);
        VelloPaletteWidget* layer = strokeLayer(canvas.get());
        drag(layer, {QPointF(110, 60), QPointF(130, 60)});
        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(sink.last().Trail_Operation, 1);
        QCOMPARE(image->m_point, QPointF(240, 100));
        chooseFromMenu(layer, QPointF(140, 60), ACTION_DELETE_IMAGE);
        QCOMPARE(canvas->getItemCount(), 0);
        QCOMPARE(sink.last().Trail_Operation, 2);
        QCOMPARE(sink.last().Trail_Unique, 77u);
    }

    // A wheel step sizes the frame from the picture's size known since it was read, not from its
    // file: a file gone meanwhile still zooms the frame.
    void wheelReadsNoFile()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        canvas->setPenStatus(PEN_MODE_SELECT);
        const QString path = picture(m_files, "wheelgone.png", 100, 50);
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        QVERIFY(QFile::rename(path, path + ".away"));
        RecordSink sink(canvas.get());
        QVERIFY(wheel(imageLayer(canvas.get()), QPointF(400, 225), -120));
        QCOMPARE(sink.size(), size_t(1));
        QCOMPARE(imageAt(canvas.get(), 0)->m_width, 220);
        VLO_TRY_VERIFY(picturesSettled(canvas.get()));
        // The picture already shown stays, stretched to its frame.
        QCOMPARE(imageAt(canvas.get(), 0)->m_pixmap.size(), QSize(100, 50));
        QVERIFY(QFile::rename(path + ".away", path));
    }

    // A board destroyed while its picture is being decoded takes no late result: the decode is
    // cancelled, which ends its decoder.
    void boardGoneBeforeItsPicture()
    {
        auto canvas = makeCanvas(kCanvas, 1600, 900);
        const QString slow = slowPicture("gone.png");
        QSignalSpy measured(loaderOf(canvas.get()), &VloPictureLoader::sigMeasured);
        QSignalSpy sized(loaderOf(canvas.get()), &VloPictureLoader::sigSized);
        QCOMPARE(canvas->addImage(slow, false, 0, 0), 0);
        // The insert's measure, then the load's own.
        VLO_TRY_VERIFY(measured.size() == 1 && sized.size() == 1);
        // The decoder running it has started and is busy; stopped there, it cannot finish first.
        int busy = 0;
        VLO_TRY_VERIFY((busy = DecoderProcesses::holdBusy()) != 0);
        auto survivor = makeCanvas(kCanvas, 1600, 900);
        canvas.reset();
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(busy));
        QCOMPARE(survivor->addImage(picture(m_files, "after.png", 100, 50, Qt::blue), false, 0, 0), 0);
        VLO_TRY_VERIFY(picturesSettled(survivor.get()));
        QCOMPARE(survivor->grab().toImage().pixelColor(400, 225), QColor(Qt::blue));
        QCOMPARE(logLinesAbout(slow), 0);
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
