#include "Action.h"
#include "CVelloToolBar.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloBoardStroke.h"
#include "VloClassMainWindow.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloItemJson.h"
#include "VloLessonPages.h"
#include "VloModalAnswer.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloTeachFiles.h"
#include "VloWait.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/JlCompress.h>

#include <cstdlib>

// Teaching files out of one lesson and into another over real services in a temporary
// application folder; file choices are given, the tool bar's menu is answered.
class tst_VloTeachFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void exportThenImportIntoALongerLesson();
    void importedPagesDrawNothingFromEarlierThumbnails();
    void exportRetriesOnce_data();
    void exportRetriesOnce();
    void cancelledDialogsDoNothing();
    void typedNameGetsTheSuffix_data();
    void typedNameGetsTheSuffix();
    void refusedFileLeavesTheLessonAlone_data();
    void refusedFileLeavesTheLessonAlone();

private:
    void newLesson();
    void insertPicture(const QString& name, const QColor& colour);
    std::vector<tagTrails> stored(int page);
    QStringList tips() const;
    // Pixels of the board that show a picture of that pure colour, or its thumbnail.
    int onTheBoard(const QColor& colour) const;
    bool exportEntryEnabled();

    QTemporaryDir m_appDir;
    VloClassMainWindow* m_window = nullptr;
    VloTeachFiles* m_teach = nullptr;
    QString m_chosen;
    int m_choices = 0;
};

void tst_VloTeachFiles::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    QCOMPARE(initVloHandle(), 0);
    VloFileChooser::setAnswerer([this](bool, const QString&, const QString&) {
        ++m_choices;
        return m_chosen;
    });
}

void tst_VloTeachFiles::cleanupTestCase()
{
    VloFileChooser::setAnswerer({});
    uninitVloHandle();
}

void tst_VloTeachFiles::init()
{
    m_chosen.clear();
    m_choices = 0;
    newLesson();
}

void tst_VloTeachFiles::cleanup()
{
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    delete m_window;
    m_window = nullptr;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

// A lesson window as the program builds one (it empties the trails table) with the teaching-file
// handler over its pages.
void tst_VloTeachFiles::newLesson()
{
    if (m_window) {
        VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
        delete m_window;
    }
    m_window = new VloClassMainWindow(0);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->canvas()->setPenColor(Qt::red);
    m_teach = new VloTeachFiles(m_window->pages(), m_window->canvas(), m_window->toolBar(), m_window);
}

void tst_VloTeachFiles::insertPicture(const QString& name, const QColor& colour)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(colour);
    QDir().mkpath(m_appDir.filePath("pics"));
    m_chosen = m_appDir.filePath("pics/" + name);
    QVERIFY(picture.save(m_chosen));
    const int before = m_window->canvas()->getItemCount();
    const int page = m_window->pages()->currentPage();
    const int records = int(stored(page).size());
    emit m_window->toolBar()->sigClickedImage();
    VLO_TRY_COMPARE(m_window->canvas()->getItemCount(), before + 1);
    // The board hands the picture's record to storage only once a decoder has measured the
    // picture, which a busy machine may take a while to do.
    VLO_TRY_COMPARE(int(stored(page).size()), records + 1);
}

std::vector<tagTrails> tst_VloTeachFiles::stored(int page)
{
    // A record the board emitted is handed over by a queued call.
    QCoreApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    while (ISyncSaveTrails::instance()->getTrailsSize() != 0 && waited.elapsed() < VloWait::kDiskWaitMs)
        QTest::qWait(5);
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    return trails;
}

QStringList tst_VloTeachFiles::tips() const
{
    QStringList texts;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        texts << QString(tip->kind() ? "red: " : "white: ") + tip->text();
    return texts;
}

// Whether the tool bar's menu offers the export entry.
bool tst_VloTeachFiles::exportEntryEnabled()
{
    bool enabled = false;
    VloModalAnswer menu([&enabled](QWidget* window) {
        enabled = Action(ACTION_EXPORT_TEACH)->isEnabled();
        window->close();
        return QString();
    });
    m_window->toolBar()->findChild<QPushButton*>("m_menuBtn")->click();
    return menu.done() && enabled;
}

void tst_VloTeachFiles::exportThenImportIntoALongerLesson()
{
    // Lesson one: a blue picture on page 1, a green one on page 2.
    insertPicture("blue.png", Qt::blue);
    m_window->pages()->growTotalTo(2);
    m_window->pages()->goToPage(2);
    insertPicture("green.png", Qt::green);
    QCOMPARE(int(stored(1).size()), 1);
    QCOMPARE(int(stored(2).size()), 1);
    m_chosen = m_appDir.filePath("lesson.vlofile");
    m_teach->exportTeachFile();
    QCOMPARE(tips(), QStringList{"white: export finished"});
    QVERIFY(QFileInfo(m_chosen).size() > 0);
    // The pictures travel inside the file, not as links to the originals.
    QVERIFY(QDir(m_appDir.filePath("pics")).removeRecursively());
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;

    // Lesson two: five pages, a stroke on page 2, which is shown.
    newLesson();
    QVERIFY(!exportEntryEnabled());
    m_window->pages()->growTotalTo(5);
    m_window->pages()->goToPage(2);
    VloBoardStroke::draw(m_window->canvas(), 300);
    QCOMPARE(int(stored(2).size()), 1);

    m_teach->importTeachFile();
    QCOMPARE(tips(), QStringList{"white: import finished"});
    QCOMPARE(m_window->pages()->totalPages(), 5);
    QCOMPARE(m_window->pages()->currentPage(), 2);
    QCOMPARE(
        m_window->toolBar()->findChild<QPushButton*>("m_pageBtn")->findChild<QLabel*>("m_imageLabel")->text(),
        QStringLiteral("2/5"));
    // Page 2 holds the stroke and the green picture, on the board as in storage.
    const std::vector<tagTrails> page2 = stored(2);
    QCOMPARE(int(page2.size()), 2);
    QCOMPARE(page2[0].Trail_Type, int(TRAIL_TYPE_PEN));
    QCOMPARE(page2[1].Trail_Type, int(TRAIL_TYPE_IMAGE));
    QCOMPARE(m_window->canvas()->getItemCount(), 2);
    QVERIFY(m_window->canvas()->canvasExistImageItem());
    // The picture shows once it has been decoded, off the GUI thread.
    const auto showsGreen = [this] {
        const QImage board = m_window->canvas()->grab().toImage();
        for (int y = 0; y < board.height(); y += 4) {
            for (int x = 0; x < board.width(); x += 4) {
                if (board.pixelColor(x, y) == QColor(Qt::green))
                    return true;
            }
        }
        return false;
    };
    VLO_TRY_VERIFY(showsGreen());
    QCOMPARE(int(stored(1).size()), 1);
    QCOMPARE(int(stored(3).size()), 0);
    QVERIFY(exportEntryEnabled());
}

// A page's thumbnail stands for the page as it was taken: once a lesson file has been imported
// into the pages, a page turned to draws none of its pictures still coming from it.
void tst_VloTeachFiles::importedPagesDrawNothingFromEarlierThumbnails()
{
    insertPicture("blue.png", Qt::blue);
    m_chosen = m_appDir.filePath("imported.vlofile");
    m_teach->exportTeachFile();
    QCOMPARE(tips(), QStringList{"white: export finished"});
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;

    newLesson();
    insertPicture("red.png", Qt::red);
    VLO_TRY_VERIFY(onTheBoard(Qt::red) > 0);
    m_window->pages()->growTotalTo(2);
    // Each turn back is read in the pass of the turn, before any picture of the page has come.
    m_window->pages()->goToPage(2);
    m_window->pages()->goToPage(1);
    QVERIFY2(onTheBoard(Qt::red) > 0, "the page's thumbnail was not drawn: this test shows nothing");
    VLO_TRY_VERIFY(!m_window->canvas()->picturesPending());
    m_window->pages()->goToPage(2);

    m_chosen = m_appDir.filePath("imported.vlofile");
    m_teach->importTeachFile();
    QCOMPARE(tips(), QStringList{"white: import finished"});
    m_window->pages()->goToPage(1);
    QCOMPARE(onTheBoard(Qt::red), 0);
    // The imported blue picture lies over the red one.
    VLO_TRY_VERIFY(onTheBoard(Qt::blue) > 0);
    // The page list's entry of the page, taken before the import, is taken again as it is left
    // (once its pictures are in).
    QVERIFY(QFile::exists(VloLessonPages::thumbnailPath(1)));
    m_window->pages()->goToPage(2);
    const auto listShowsBlue = [] {
        const QImage entry(VloLessonPages::thumbnailPath(1));
        const QColor centre = entry.isNull() ? QColor() : entry.pixelColor(entry.rect().center());
        return centre.isValid() && centre.blue() > 200 && centre.red() < 80;
    };
    VLO_TRY_VERIFY2(listShowsBlue(),
                    "page 1's entry in the page list still shows the page before the import");
}

int tst_VloTeachFiles::onTheBoard(const QColor& colour) const
{
    // What the board draws: while a page turn holds the window's last picture (updates off), a
    // grab would show nothing.
    VelloCanvasWidget* canvas = m_window->canvas();
    const bool held = !canvas->updatesEnabled();
    canvas->setUpdatesEnabled(true);
    const QImage board = canvas->grab().toImage();
    canvas->setUpdatesEnabled(!held);
    int shown = 0;
    for (int y = 0; y < board.height(); y += 2) {
        for (int x = 0; x < board.width(); x += 2) {
            const QColor pixel = board.pixelColor(x, y);
            shown += std::abs(pixel.red() - colour.red()) < 60 &&
                     std::abs(pixel.green() - colour.green()) < 60 &&
                     std::abs(pixel.blue() - colour.blue()) < 60;
        }
    }
    return shown;
}

void tst_VloTeachFiles::exportRetriesOnce_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("tip");

    QTest::newRow("done") << QList<int>{0} << 1 << "white: export finished";
    QTest::newRow("a picture failed, then done") << QList<int>{5, 0} << 2 << "white: export finished";
    QTest::newRow("a picture failed twice")
        << QList<int>{5, 5} << 2
        << "red: The export process has failed the file operation. Please try again!";
    QTest::newRow("a picture failed, then packing") << QList<int>{5, 1} << 2 << "red: export fail";
    QTest::newRow("packing failed") << QList<int>{1} << 1 << "red: export fail";
    QTest::newRow("no teaching-resource folder") << QList<int>{6} << 1 << "red: export fail";
}

void tst_VloTeachFiles::exportRetriesOnce()
{
    QFETCH(QList<int>, codes);
    QFETCH(int, attempts);
    QFETCH(QString, tip);

    QStringList paths;
    m_teach->setExporter([&](const QString& path) {
        paths << path;
        return codes.value(paths.size() - 1, -1);
    });
    m_chosen = m_appDir.filePath("out.vlofile");
    m_teach->exportTeachFile();
    QCOMPARE(paths, QVector<QString>(attempts, m_chosen).toList());
    QCOMPARE(tips(), QStringList{tip});
}

void tst_VloTeachFiles::cancelledDialogsDoNothing()
{
    insertPicture("blue.png", Qt::blue);
    QCOMPARE(int(stored(1).size()), 1);
    m_chosen.clear();
    m_choices = 0;

    int exports = 0;
    m_teach->setExporter([&exports](const QString&) { return ++exports, 0; });
    m_teach->exportTeachFile();
    m_teach->importTeachFile();
    QCOMPARE(m_choices, 2);
    QCOMPARE(exports, 0);
    QCOMPARE(tips(), QStringList{});
    QCOMPARE(m_window->canvas()->getItemCount(), 1);
    QCOMPARE(int(stored(1).size()), 1);
    QCOMPARE(m_window->pages()->totalPages(), 1);
}

void tst_VloTeachFiles::typedNameGetsTheSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("bare name") << "lesson"
                               << "lesson.vlofile";
    QTest::newRow("name with a dot") << "lesson 3.1"
                                     << "lesson 3.1.vlofile";
    QTest::newRow("other suffix") << "lesson.zip"
                                  << "lesson.zip.vlofile";
    QTest::newRow("suffix typed") << "lesson.vlofile"
                                  << "lesson.vlofile";
    QTest::newRow("suffix in capitals") << "LESSON.VLOFILE"
                                        << "LESSON.VLOFILE";
}

// A name typed into Qt's own save dialog: the file is written where the open dialog's filter
// finds it again.
void tst_VloTeachFiles::typedNameGetsTheSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    insertPicture("blue.png", Qt::blue);
    QCOMPARE(int(stored(1).size()), 1);
    QTemporaryDir out;
    VloFileChooser::setAnswerer({});
    VloModalAnswer answer(VloModalAnswer::saveFileAs(out.filePath(typed)));
    m_teach->exportTeachFile();
    VloFileChooser::setAnswerer([this](bool, const QString&, const QString&) {
        ++m_choices;
        return m_chosen;
    });
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(tips(), QStringList{"white: export finished"});
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(QDir(out.path()).entryList({"*.vlofile"}, QDir::Files, QDir::IgnoreCase), QStringList{written});
}

void tst_VloTeachFiles::refusedFileLeavesTheLessonAlone_data()
{
    QTest::addColumn<QByteArray>("index"); // empty: the file is no archive at all
    QTest::addColumn<int>("total");        // the lesson's pages afterwards

    VloItemJson::ImageFields image;
    image.width = 300;
    image.height = 200;
    image.path = QStringLiteral("1.png");
    const QByteArray json = QByteArray::fromStdString(VloItemJson::writeImage(image));
    QTest::newRow("a page beyond the last") << "1-" + json + "\r\n1000-" + json + "\r\n" << 1;
    QTest::newRow("no archive") << QByteArray() << 1;
    QTest::newRow("the last page is still accepted") << "1-" + json + "\r\n999-" + json + "\r\n" << 999;
}

// A crafted file cannot grow the lesson beyond its last page, and nothing of it is stored.
void tst_VloTeachFiles::refusedFileLeavesTheLessonAlone()
{
    QFETCH(QByteArray, index);
    QFETCH(int, total);

    VloBoardStroke::draw(m_window->canvas(), 300);
    QCOMPARE(int(stored(1).size()), 1);
    const QString work = m_appDir.filePath("crafted");
    QVERIFY(QDir().mkpath(work));
    m_chosen = m_appDir.filePath("crafted.vlofile");
    QFile::remove(m_chosen);
    if (index.isEmpty()) {
        QFile text(m_chosen);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("1-{}\r\n");
    } else {
        QFile indexFile(work + "/teach.index");
        QVERIFY(indexFile.open(QIODevice::WriteOnly));
        indexFile.write(index);
        indexFile.close();
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(work + "/1.png"));
        QVERIFY(JlCompress::compressFiles(m_chosen, {indexFile.fileName(), work + "/1.png"}));
    }

    m_teach->importTeachFile();
    const bool accepted = total > 1;
    QCOMPARE(tips(), QStringList{accepted ? "white: import finished" : "red: import fail"});
    QCOMPARE(m_window->pages()->totalPages(), total);
    QCOMPARE(int(stored(1).size()), accepted ? 2 : 1);
    QCOMPARE(int(stored(999).size()), accepted ? 1 : 0);
    QCOMPARE(m_window->canvas()->getItemCount(), accepted ? 2 : 1);
}

QTEST_MAIN(tst_VloTeachFiles)
#include "tst_VloTeachFiles.moc"
