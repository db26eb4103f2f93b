#include "CVelloToolBar.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VelloImageWidget.h"
#include "VloAppDir.h"
#include "VloBoardStroke.h"
#include "VloClassMainWindow.h"
#include "VloDirMgr.h"
#include "VloDocumentPages.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloImageConvert.h"
#include "VloLessonPages.h"
#include "VloModalAnswer.h"
#include "VloNotify.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Whether the tips' shared removal countdown runs: the application's single-shot timer that
// takes every ordinary tip away when it ends.
bool tipRemovalCountsDown()
{
    const QList<QTimer*> timers =
        QCoreApplication::instance()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QTimer* timer : timers) {
        if (timer->isActive() && timer->isSingleShot() &&
            timer->interval() == VloSysTipWidget::kRemoveDelayMs)
            return true;
    }
    return false;
}

// The colour in the middle of a page's thumbnail, invalid when there is none.
QColor thumbnailCentre(int page)
{
    const QImage thumbnail(VloLessonPages::thumbnailPath(page));
    return thumbnail.isNull() ? QColor() : thumbnail.pixelColor(thumbnail.rect().center());
}

// Close enough for a picture scaled into a JPEG thumbnail.
bool nearColour(const QColor& a, const QColor& b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

// The lesson's pages and converted documents over real services in a temporary application
// folder; message boxes are answered, file choices given.
class tst_VloLessonPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void navigation_data();
    void navigation();
    void newPageMovesTheLaterPagesAndThumbnails();
    void strokeAfterGoingToAPageIsStoredThere();
    void undoAndRedoSendTheirRecords();
    void clearPageKeepsPictures();
    void thumbnailsKeepTheirPictures();
    void pictureInsertedJustBeforeAPageTurn();
    void thumbnailTakenAgainAfterAPictureFails();
    void pageTurnHoldsTheOldPage();
    void aSeriesOfTurnsIsHeldFromItsFirst();
    void pictureDialogFolder();
    void pictureInsertAndSave_data();
    void pictureInsertAndSave();
    void convertedPagesGoFromTheStartPage();
    void conversionEndsAndFailures_data();
    void conversionEndsAndFailures();
    void restoreDefaultsReusesThePictures();
    void failureTextNamesLibreOfficeInBothLanguages();
    void callbackGoesWithTheWindow();

private:
    // Answers the next box with the button and records its text.
    VloModalAnswer* answerBox(QMessageBox::StandardButton button);
    std::vector<tagTrails> stored(int page);
    QString writePicture(const QString& path, const QColor& colour);

    QTemporaryDir m_appDir;
    VloClassMainWindow* m_window = nullptr;
    VloLessonPages* m_pages = nullptr;
    QString m_boxText;
    QString m_chosen;
};

void tst_VloLessonPages::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    QCOMPARE(initVloHandle(), 0);
    VloFileChooser::setAnswerer([this](bool, const QString&, const QString&) { return m_chosen; });
}

void tst_VloLessonPages::cleanupTestCase()
{
    VloFileChooser::setAnswerer({});
    uninitVloHandle();
}

void tst_VloLessonPages::init()
{
    m_window = new VloClassMainWindow(0);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_pages = m_window->pages();
    m_window->canvas()->setPenColor(Qt::red);
    m_chosen.clear();
    QDir(VloDirMgr::instance()->getNoteThumbnailPath()).removeRecursively();
}

void tst_VloLessonPages::cleanup()
{
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    delete m_window;
    m_window = nullptr;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

VloModalAnswer* tst_VloLessonPages::answerBox(QMessageBox::StandardButton button)
{
    m_boxText.clear();
    return new VloModalAnswer([this, button](QWidget* window) {
        if (auto* label = window->findChild<QLabel*>("tiplabel"))
            m_boxText = label->text();
        static_cast<QDialog*>(window)->done(button);
        return QString();
    });
}

std::vector<tagTrails> tst_VloLessonPages::stored(int page)
{
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    return trails;
}

QString tst_VloLessonPages::writePicture(const QString& path, const QColor& colour)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(colour);
    QDir().mkpath(QFileInfo(path).path());
    return picture.save(path) ? path : QString();
}

void tst_VloLessonPages::navigation_data()
{
    QTest::addColumn<QString>("steps"); // p previous, n next, g<k> go to page k
    QTest::addColumn<int>("answer");    // to the last-page question
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("boxOrTip");
    QTest::newRow("previous on page 1") << "p" << 0 << 1 << 1 << "current page is first page";
    QTest::newRow("next on the last page, Ok")
        << "n" << int(QMessageBox::Ok) << 2 << 2 << "current is last , can you new page?";
    QTest::newRow("next on the last page, Cancel")
        << "n" << int(QMessageBox::Cancel) << 1 << 1 << "current is last , can you new page?";
    QTest::newRow("back from page 2") << "np" << int(QMessageBox::Ok) << 1 << 2 << "";
    QTest::newRow("choosing the current page") << "ng2" << int(QMessageBox::Ok) << 2 << 2 << "";
    QTest::newRow("page outside the lesson") << "ng9" << int(QMessageBox::Ok) << 2 << 2 << "";
}

void tst_VloLessonPages::navigation()
{
    QFETCH(QString, steps);
    QFETCH(int, answer);
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(QString, boxOrTip);
    VloBoardStroke::draw(m_window->canvas(), 200); // page 1 modified: leaving it writes its thumbnail
    CVelloToolBar* bar = m_window->toolBar();
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i] == 'p') {
            emit bar->sigClickedPrepageBtn();
        } else if (steps[i] == 'n') {
            QScopedPointer<VloModalAnswer> box(m_pages->currentPage() == m_pages->totalPages()
                                                   ? answerBox(QMessageBox::StandardButton(answer))
                                                   : nullptr);
            emit bar->sigClickedNextpageBtn();
            if (box)
                QVERIFY2(box->done(), qPrintable(box->failure()));
        } else {
            emit bar->sigClickedPageIndex(steps.mid(++i).toInt());
            break;
        }
    }
    QCOMPARE(m_pages->currentPage(), current);
    QCOMPARE(m_pages->totalPages(), total);
    QStringList tips;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        tips << tip->text();
    QVERIFY2(boxOrTip.isEmpty() || m_boxText == boxOrTip || tips.contains(boxOrTip),
             qPrintable(m_boxText + "|" + tips.join('|')));
    // The modified page 1 left its thumbnail behind, except when it was never left.
    const QImage thumbnail(VloLessonPages::thumbnailPath(1));
    if (steps == "p") {
        QVERIFY(thumbnail.isNull());
    } else {
        QCOMPARE(thumbnail.size(), QSize(140, 100));
    }
    // The board shows the current page's strokes: page 1 has one, other pages none.
    QCOMPARE(m_window->canvas()->getItemCount(), current == 1 ? 1 : 0);
}

void tst_VloLessonPages::newPageMovesTheLaterPagesAndThumbnails()
{
    CVelloToolBar* bar = m_window->toolBar();
    for (int page = 1; page <= 3; ++page) {
        VloBoardStroke::draw(m_window->canvas(), 100 + 40 * page);
        if (page < 3) {
            QScopedPointer<VloModalAnswer> ok(answerBox(QMessageBox::Ok));
            emit bar->sigClickedNextpageBtn();
            QVERIFY(ok->done());
        }
    }
    emit bar->sigClickedPageIndex(2); // page 3 is left modified: its thumbnail is written
    QVERIFY(QFile::exists(VloLessonPages::thumbnailPath(3)));
    const QByteArray page3Thumbnail = [] {
        QFile f(VloLessonPages::thumbnailPath(3));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    emit bar->sigClickedNewpageBtn();
    QCOMPARE(m_pages->currentPage(), 3);
    QCOMPARE(m_pages->totalPages(), 4);
    QCOMPARE(m_window->canvas()->getItemCount(), 0);
    QCOMPARE(int(stored(3).size()), 0);
    QCOMPARE(int(stored(4).size()), 1);
    QFile moved(VloLessonPages::thumbnailPath(4));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), page3Thumbnail);
    QVERIFY(!QFile::exists(VloLessonPages::thumbnailPath(3)));
    // Going to the old page 3, now page 4, shows its stroke.
    emit bar->sigClickedPageIndex(4);
    QCOMPARE(m_window->canvas()->getItemCount(), 1);
}

void tst_VloLessonPages::strokeAfterGoingToAPageIsStoredThere()
{
    m_pages->growTotalTo(6);
    emit m_window->toolBar()->sigClickedPageIndex(5);
    VloBoardStroke::draw(m_window->canvas(), 300);
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QCOMPARE(int(stored(5).size()), 1);
    QVERIFY(stored(1).empty());
    // Revisiting at once shows the stroke.
    emit m_window->toolBar()->sigClickedPageIndex(1);
    emit m_window->toolBar()->sigClickedPageIndex(5);
    QCOMPARE(m_window->canvas()->getItemCount(), 1);
}

void tst_VloLessonPages::undoAndRedoSendTheirRecords()
{
    VloBoardStroke::draw(m_window->canvas(), 200);
    VloBoardStroke::draw(m_window->canvas(), 260);
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QCOMPARE(int(stored(1).size()), 2);
    emit m_window->toolBar()->sigClickedUndoBtn();
    QCoreApplication::processEvents();
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QCOMPARE(int(stored(1).size()), 1);
    emit m_window->toolBar()->sigClickedRedoBtn();
    QCoreApplication::processEvents();
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QCOMPARE(int(stored(1).size()), 2);
}

void tst_VloLessonPages::clearPageKeepsPictures()
{
    m_chosen = writePicture(m_appDir.filePath("pics/blue.png"), Qt::blue);
    emit m_window->toolBar()->sigClickedImage();
    VLO_TRY_VERIFY(m_window->canvas()->canvasExistImageItem());
    VloBoardStroke::draw(m_window->canvas(), 300);
    VLO_TRY_COMPARE(int(stored(1).size()), 2);
    emit m_window->toolBar()->sigClearCanvas();
    QCOMPARE(int(stored(1).size()), 1);
    QCOMPARE(stored(1).front().Trail_Type, 1);
    QVERIFY(m_window->canvas()->canvasExistImageItem());
    // A later visit shows the picture again.
    m_pages->growTotalTo(2);
    emit m_window->toolBar()->sigClickedPageIndex(2);
    emit m_window->toolBar()->sigClickedPageIndex(1);
    QVERIFY(m_window->canvas()->canvasExistImageItem());
}

// Showing a page does not mark it changed, so leaving it again keeps its thumbnail; a page left
// before its new picture has come gets its thumbnail once the picture is in, never before.
void tst_VloLessonPages::thumbnailsKeepTheirPictures()
{
    // A large picture, so that it is still being decoded when the page is left.
    QImage large(6000, 6000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QDir(m_appDir.path()).mkpath("pics");
    m_chosen = m_appDir.filePath("pics/large.png");
    QVERIFY(large.save(m_chosen));
    m_pages->growTotalTo(2);
    emit m_window->toolBar()->sigClickedImage();
    VLO_TRY_VERIFY(m_window->canvas()->canvasExistImageItem() && !stored(1).empty());
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_VERIFY2(nearColour(thumbnailCentre(1), Qt::blue), "the thumbnail of page 1 lacks its picture");

    // Back and away again at once: the page was only shown, its thumbnail stays.
    QFile::remove(VloLessonPages::thumbnailPath(1));
    QVERIFY(QFile::copy(m_chosen, VloLessonPages::thumbnailPath(1)));
    emit m_window->toolBar()->sigClickedPageIndex(1);
    QVERIFY(!m_window->canvas()->bIsModify());
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_VERIFY(!m_window->canvas()->picturesPending());
    QCOMPARE(QImage(VloLessonPages::thumbnailPath(1)).size(), QSize(6000, 6000));
}

// A picture inserted just before a page turn, its header not read yet, stays on its page: it is
// recorded there, is in the page's thumbnail, and shows when the page is shown again.
void tst_VloLessonPages::pictureInsertedJustBeforeAPageTurn()
{
    m_chosen = writePicture(m_appDir.filePath("pics/turned.png"), Qt::magenta);
    QFile::remove(VloLessonPages::thumbnailPath(1));
    m_pages->growTotalTo(2);
    m_pages->insertImage();
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_COMPARE(int(stored(1).size()), 1);
    VLO_TRY_VERIFY2(nearColour(thumbnailCentre(1), Qt::magenta), "the thumbnail of page 1 lacks its picture");
    QVERIFY(stored(2).empty());
    emit m_window->toolBar()->sigClickedPageIndex(1);
    VLO_TRY_VERIFY(!m_window->canvas()->picturesPending());
    VelloCanvasWidget* board = m_window->canvas();
    QCOMPARE(board->grab().toImage().pixelColor(board->rect().center()), QColor(Qt::magenta));
}

// A page whose picture was replaced under the lesson by a file that cannot be shown shows the
// frame that says so, and leaving it takes its thumbnail again, with that frame; once a sound
// file is back and the page shows its picture, leaving it takes the thumbnail again, with the
// picture.
void tst_VloLessonPages::thumbnailTakenAgainAfterAPictureFails()
{
    m_chosen = writePicture(m_appDir.filePath("pics/replaced.png"), Qt::blue);
    m_pages->growTotalTo(2);
    emit m_window->toolBar()->sigClickedImage();
    VLO_TRY_VERIFY(!stored(1).empty() && !m_window->canvas()->picturesPending());
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_VERIFY2(nearColour(thumbnailCentre(1), Qt::blue), "the thumbnail of page 1 lacks its picture");

    // Its header reads, its data does not.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const int data = png.indexOf("IDAT");
    QVERIFY(data > 0);
    for (int i = data + 6; i < data + 40 && i < png.size(); ++i)
        png[i] = char(~png[i]);
    QFile broken(m_chosen + ".new");
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(png) == png.size());
    broken.close();
    QVERIFY(std::rename(QFile::encodeName(broken.fileName()).constData(),
                        QFile::encodeName(m_chosen).constData()) == 0);

    emit m_window->toolBar()->sigClickedPageIndex(1);
    VelloCanvasWidget* board = m_window->canvas();
    VLO_TRY_VERIFY(!board->picturesPending());
    // Above the frame's words.
    const QPoint inFrame = board->rect().center() - QPoint(0, 60);
    QCOMPARE(board->grab().toImage().pixelColor(inFrame), QColor::fromRgb(VelloImageWidget::kFailedFill));
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_VERIFY(!board->picturesPending());
    const QImage thumbnail(VloLessonPages::thumbnailPath(1));
    QVERIFY(!thumbnail.isNull());
    const QPoint atFrame(inFrame.x() * thumbnail.width() / board->width(),
                         inFrame.y() * thumbnail.height() / board->height());
    QVERIFY2(
        nearColour(thumbnail.pixelColor(atFrame), QColor::fromRgb(VelloImageWidget::kFailedFill)),
        qPrintable(QStringLiteral("the thumbnail shows %1 there").arg(thumbnail.pixelColor(atFrame).name())));

    QVERIFY(!writePicture(m_chosen + ".new.png", Qt::blue).isEmpty());
    QVERIFY(std::rename(QFile::encodeName(m_chosen + ".new.png").constData(),
                        QFile::encodeName(m_chosen).constData()) == 0);
    emit m_window->toolBar()->sigClickedPageIndex(1);
    VLO_TRY_VERIFY(!board->picturesPending());
    QCOMPARE(board->grab().toImage().pixelColor(inFrame), QColor(Qt::blue));
    emit m_window->toolBar()->sigClickedPageIndex(2);
    VLO_TRY_VERIFY(!board->picturesPending());
    const QImage followed(VloLessonPages::thumbnailPath(1));
    QVERIFY2(
        nearColour(followed.pixelColor(atFrame), Qt::blue),
        qPrintable(QStringLiteral("the thumbnail shows %1 there").arg(followed.pixelColor(atFrame).name())));
}

// A page turn keeps the board's last picture on screen (updates held) until the new page's
// pictures are in, or its bound has passed; a page without pictures shows at once. Input during
// the hold shows the page it goes to.
void tst_VloLessonPages::pageTurnHoldsTheOldPage()
{
    m_chosen = writePicture(m_appDir.filePath("pics/hold.png"), Qt::yellow);
    emit m_window->toolBar()->sigClickedImage();
    VLO_TRY_VERIFY(!stored(1).empty());
    m_pages->growTotalTo(2);
    VelloCanvasWidget* board = m_window->canvas();
    emit m_window->toolBar()->sigClickedPageIndex(2);
    QVERIFY(board->updatesEnabled());
    emit m_window->toolBar()->sigClickedPageIndex(1);
    QVERIFY(board->picturesPending());
    QVERIFY(!board->updatesEnabled());
    // A stroke drawn meanwhile goes to the new page, which shows from its first point.
    const int items = board->getItemCount();
    VloBoardStroke::draw(board, 40);
    QCOMPARE(board->getItemCount(), items + 1);
    QVERIFY(board->updatesEnabled());
    VLO_TRY_VERIFY(!board->picturesPending());
    QCOMPARE(board->grab().toImage().pixelColor(board->rect().center()), QColor(Qt::yellow));
    VLO_TRY_COMPARE(int(stored(1).size()), 2);
    QVERIFY(stored(2).empty());
}

// Turns following each other closer than the hold's bound are held once, from the first: the
// board shows again while they go on, though no page of theirs ever has its pictures in hand, and
// the turns of the series after its bound show at once.
void tst_VloLessonPages::aSeriesOfTurnsIsHeldFromItsFirst()
{
    // Pictures that keep their decoder long past a turn, one on each page.
    m_pages->growTotalTo(2);
    for (int page = 1; page <= 2; ++page) {
        QImage large(6000, 6000, QImage::Format_RGB32);
        large.fill(page == 1 ? Qt::blue : Qt::red);
        m_chosen = m_appDir.filePath(QStringLiteral("pics/series%1.png").arg(page));
        QDir().mkpath(QFileInfo(m_chosen).path());
        QVERIFY(large.save(m_chosen));
        emit m_window->toolBar()->sigClickedPageIndex(page);
        emit m_window->toolBar()->sigClickedImage();
        VLO_TRY_VERIFY(!stored(page).empty());
    }
    VelloCanvasWidget* board = m_window->canvas();
    // Each turn well within the bound of the one before; a busy machine only spaces them more.
    constexpr int kTurns = 40;
    int turn = 0;
    bool shownWhileTurning = false;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurnAt = 0;
    for (; turn < kTurns && !shownWhileTurning; ++turn) {
        lastTurnAt = clock.elapsed();
        emit m_window->toolBar()->sigClickedPageIndex(turn % 2 + 1);
        QVERIFY(board->picturesPending());
        QTest::qWait(VloLessonPages::kPageHoldMs / 6);
        shownWhileTurning = board->updatesEnabled() && board->picturesPending();
    }
    QVERIFY2(shownWhileTurning, qPrintable(QStringLiteral("the board was held through %1 turns").arg(turn)));
    qInfo("the board showed again after %d turns", turn);

    // A hold begun afresh at a turn of the series would hide the board again for a whole bound.
    // Only a turn within the bound of the one before belongs to the series: one that follows a
    // longer pause (a busy machine) begins a series of its own, rightly held.
    int inSeries = 0;
    for (int more = 0; more < kTurns && inSeries < 3; ++more, ++turn) {
        const qint64 previous = lastTurnAt;
        lastTurnAt = clock.elapsed();
        emit m_window->toolBar()->sigClickedPageIndex(turn % 2 + 1);
        if (clock.elapsed() - previous >= VloLessonPages::kPageHoldMs || !board->picturesPending())
            continue;
        ++inSeries;
        QVERIFY2(
            board->updatesEnabled(),
            qPrintable(
                QStringLiteral("turn %1 of the series, after its bound, held the board again").arg(turn)));
    }
    QVERIFY2(inSeries == 3,
             qPrintable(QStringLiteral("only %1 of %2 later turns came within the bound of the "
                                       "one before, with pictures still coming")
                            .arg(inSeries)
                            .arg(kTurns)));
}

// The picture dialog opens in the folder of the last picture chosen, else in the user's Pictures
// folder, else at home; Qt's own texts in it follow the interface's language.
void tst_VloLessonPages::pictureDialogFolder()
{
    const QString pictures = QDir::home().filePath("Pictures");
    QDir(pictures).removeRecursively();
    // Earlier tests chose pictures in a folder now gone.
    QDir(m_appDir.filePath("pics")).removeRecursively();
    QCOMPARE(VloFileChooser::pictureFolder(), QDir::homePath());
    QVERIFY(QDir().mkpath(pictures));
    QCOMPARE(VloFileChooser::pictureFolder(), pictures);

    // The dialog itself, with Qt's Chinese texts installed as the program does.
    const QString chosen = writePicture(m_appDir.filePath("elsewhere/a.png"), Qt::red);
    QTranslator qtTexts;
    QVERIFY(qtTexts.load("qtbase_zh_CN", QLibraryInfo::location(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&qtTexts);
    VloFileChooser::setAnswerer({});
    QString opened;
    QString lookIn;
    {
        VloModalAnswer answer(VloModalAnswer::inspectThen(
            [&](QWidget* window) {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                opened = dialog ? dialog->directory().absolutePath() : QString();
                if (auto* label = window->findChild<QLabel*>("lookInLabel"))
                    lookIn = label->text();
            },
            VloModalAnswer::openFile(chosen)));
        QCOMPARE(VloFileChooser::openPicture(m_window, "Open Image", "Image Files (*.png *.jpg *.bmp)"),
                 chosen);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
    VloFileChooser::setAnswerer([this](bool, const QString&, const QString&) { return m_chosen; });
    QCoreApplication::removeTranslator(&qtTexts);
    QCOMPARE(opened, pictures);
    QCOMPARE(lookIn, QString::fromUtf8("查找范围："));
    QCOMPARE(VloFileChooser::pictureFolder(), QFileInfo(chosen).absolutePath());
}

void tst_VloLessonPages::pictureInsertAndSave_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected"); // a file that must exist, or the red tip
    QTest::newRow("insert a picture") << "insert"
                                      << "pics/green.png"
                                      << "";
    // The tip names the picture after a full-width colon: a late one is not taken for another's.
    QTest::newRow("insert a file that is not there")
        << "insert"
        << "pics/none.png" << QString::fromUtf8("open image fail：none.png");
    QTest::newRow("insert a file that is no picture")
        << "insert"
        << "pics/text.png" << QString::fromUtf8("open image fail：text.png");
    QTest::newRow("save with a suffix") << "save"
                                        << "out/board.png"
                                        << "out/board.png";
    QTest::newRow("save without a suffix") << "save"
                                           << "out/board"
                                           << "out/board.jpg";
    QTest::newRow("save into a missing folder") << "save"
                                                << "missing/x/board.jpg"
                                                << "save image fail";
}

void tst_VloLessonPages::pictureInsertAndSave()
{
    QFETCH(QString, action);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QDir(m_appDir.path()).mkpath("out");
    m_chosen = m_appDir.filePath(chosen);
    if (chosen.startsWith("pics/green"))
        writePicture(m_chosen, Qt::green);
    if (chosen.startsWith("pics/text")) {
        QDir(m_appDir.path()).mkpath("pics");
        QFile text(m_chosen);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("no picture at all");
    }
    if (action == "insert") {
        // Tips go together when the removal countdown that an earlier input started runs out,
        // and the insertion is queued: let such a countdown end before, not after, its tip shows.
        VLO_TRY_VERIFY(!tipRemovalCountsDown());
        emit m_window->toolBar()->sigClickedImage();
        QCoreApplication::processEvents();
    } else {
        VloBoardStroke::draw(m_window->canvas(), 200);
        m_window->pages()->saveAsImage();
    }
    QStringList tips;
    const auto shownTips = [&tips] {
        tips.clear();
        for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
            tips << tip->text();
        return tips;
    };
    shownTips();
    if (expected.contains(' ')) {
        // A picture is judged once its header is read, after the insert has returned.
        VLO_TRY_VERIFY2(shownTips().contains(expected), qPrintable(tips.join('|')));
        QVERIFY(!m_window->canvas()->canvasExistImageItem());
    } else if (action == "insert") {
        QVERIFY(m_window->canvas()->canvasExistImageItem());
        VLO_TRY_COMPARE(int(stored(1).size()), 1);
    } else {
        QImage saved(m_appDir.filePath(expected));
        QCOMPARE(saved.size(), m_window->canvas()->getCanvasPixmap(0, 0).size());
    }
}

void tst_VloLessonPages::convertedPagesGoFromTheStartPage()
{
    // Lesson page 2 of 2; a three-page document arrives.
    QScopedPointer<VloModalAnswer> ok(answerBox(QMessageBox::Ok));
    emit m_window->toolBar()->sigClickedNextpageBtn();
    QVERIFY(ok->done());
    QCOMPARE(m_pages->currentPage(), 2);
    VloDocumentPages* documents = m_window->documents();
    documents->insertConvertedPage(QString(), 0, true);
    const QString folder = VloDirMgr::instance()->getConvertPath() + "doc3";
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int page = 1; page <= 3; ++page)
        QVERIFY(!writePicture(folder + QString("/%1.jpg").arg(page), colours[page - 1]).isEmpty());
    VloSysTipWidget::showTip("waiting convert", 0, m_window, true);
    ConvertProgress count{"doc3", 0, 3};
    ExecNotify(NOTIFY_TYPE_COMMON, 1, &count); // the page count places nothing
    QCOMPARE(m_window->canvas()->canvasExistImageItem(), false);
    for (int page = 1; page <= 3; ++page) {
        ConvertProgress progress{"doc3", page, 3};
        ExecNotify(NOTIFY_TYPE_COMMON, 1, &progress);
    }
    QCOMPARE(VloSysTipWidget::shownTips().last()->text(),
             QString("Is being converted, current page 3, total pages 3"));
    QVERIFY(m_window->canvas()->canvasExistImageItem());
    QCOMPARE(m_pages->totalPages(), 4);
    // The records of the other pages go once their pictures' headers are read.
    VLO_TRY_COMPARE(int(stored(3).size()), 1);
    VLO_TRY_COMPARE(int(stored(4).size()), 1);
    emit m_window->toolBar()->sigClickedPageIndex(4);
    QVERIFY(m_window->canvas()->canvasExistImageItem());
}

void tst_VloLessonPages::conversionEndsAndFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("command");
    const QString office = "Please install LibreOffice to convert documents";
    QTest::newRow("document converted") << 0 << 0 << "convert success"
                                        << ""
                                        << "";
    for (int code = 1; code <= 4; ++code)
        QTest::newRow(qPrintable(QString("document code %1").arg(code)))
            << 0 << code << "convert error" << office << "";
    QTest::newRow("document code 5") << 0 << 5 << "convert error"
                                     << "unknown error"
                                     << "";
    QTest::newRow("test paper converted") << 1 << 0 << "convert success"
                                          << ""
                                          << "vlo_convertfile-%1paper1";
    QTest::newRow("test paper failed") << 1 << 2 << "convert error"
                                       << ""
                                       << "";
    QTest::newRow("other kind") << 2 << 0 << "waiting convert"
                                << ""
                                << "";
}

void tst_VloLessonPages::conversionEndsAndFailures()
{
    QFETCH(int, kind);
    QFETCH(int, verdict);
    QFETCH(QString, tip);
    QFETCH(QString, box);
    QFETCH(QString, command);
    QSignalSpy commands(m_window, &VloClassMainWindow::sigSendCommand);
    VloSysTipWidget::showTip("waiting convert", 0, m_window, true);
    QScopedPointer<VloModalAnswer> answer(box.isEmpty() ? nullptr : answerBox(QMessageBox::Ok));
    ConvertResult result{verdict == 0 ? "paper1" : "", verdict, quint16(kind)};
    ExecNotify(NOTIFY_TYPE_COMMON, 0, &result);
    QCOMPARE(VloSysTipWidget::shownTips().last()->text(), tip);
    QCOMPARE(VloSysTipWidget::shownTips().last()->kind(), verdict == 0 ? 0 : 1);
    if (answer) {
        VLO_TRY_VERIFY(answer->done());
        QCOMPARE(m_boxText, box);
    }
    if (command.isEmpty()) {
        QCoreApplication::sendPostedEvents();
        QCOMPARE(commands.count(), 0);
    } else {
        VLO_TRY_COMPARE(commands.count(), 1);
        QCOMPARE(commands.first().first().toString(),
                 command.arg(VloDirMgr::instance()->getTestPaperConvertPath()));
    }
}

void tst_VloLessonPages::restoreDefaultsReusesThePictures()
{
    // A document converted before: its folder holds pages 1 and 2 and a stray file.
    const QString document = m_appDir.filePath("docs/lesson.pdf");
    QDir().mkpath(QFileInfo(document).path());
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 test");
    file.close();
    QString folder = document;
    VloImageConvert::instance()->fileIsConvert(folder);
    QDir().mkpath(folder);
    writePicture(folder + "/1.jpg", Qt::red);
    writePicture(folder + "/2.jpg", Qt::green);
    writePicture(folder + "/cover.jpg", Qt::blue);
    m_chosen = document;
    QScopedPointer<VloModalAnswer> answer(answerBox(QMessageBox::RestoreDefaults));
    emit m_window->toolBar()->sigClickTeachPlan();
    // Read before any wait: tips go 1.5 s after the teacher's next input, and the answer's click
    // can be that input when a tip of an earlier step was still waiting for one.
    QStringList tips;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        tips << tip->text();
    QVERIFY(tips.contains("reload finished"));
    QVERIFY2(answer->done(), qPrintable(answer->failure()));
    QCOMPARE(m_boxText, QString("The file has been converted and re-converted!"));
    QVERIFY(!VloImageConvert::instance()->getNowIsConvert());
    QVERIFY(m_window->canvas()->canvasExistImageItem());
    QCOMPARE(m_pages->totalPages(), 2);
    VLO_TRY_COMPARE(int(stored(2).size()), 1);
}

void tst_VloLessonPages::failureTextNamesLibreOfficeInBothLanguages()
{
    const char* source = "Please install LibreOffice to convert documents";
    QCOMPARE(VloDocumentPages::tr(source), QString(source));
    QTranslator chinese;
    QVERIFY(chinese.load(":/zh_CN.qm"));
    QCoreApplication::installTranslator(&chinese);
    const QString translated = VloDocumentPages::tr(source);
    QCoreApplication::removeTranslator(&chinese);
    QVERIFY(translated != source);
    QVERIFY(translated.contains("LibreOffice"));
}

void tst_VloLessonPages::callbackGoesWithTheWindow()
{
    delete m_window;
    m_window = nullptr;
    // Would reach a destroyed window if the callback stayed.
    ConvertProgress progress{"gone", 1, 1};
    ExecNotify(NOTIFY_TYPE_COMMON, 1, &progress);
    ConvertResult result{"", 3, 0};
    ExecNotify(NOTIFY_TYPE_COMMON, 0, &result);
    // Whatever the events queued for a window would do happens here.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_VloLessonPages)
#include "tst_VloLessonPages.moc"
