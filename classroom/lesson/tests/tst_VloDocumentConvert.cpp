#include "CVelloToolBar.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloClassMainWindow.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloImageConvert.h"
#include "VloLessonPages.h"
#include "VloModalAnswer.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList shownTipTexts()
{
    QStringList texts;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        texts << tip->text();
    return texts;
}

} // namespace

// A document converted by the stand-in converter beside this test lands on the lesson's pages.
class tst_VloDocumentConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void threePageDocumentFromPageTwoOfTwo();

private:
    static std::vector<tagTrails> stored(int page);

    QTemporaryDir m_appDir;
};

std::vector<tagTrails> tst_VloDocumentConvert::stored(int page)
{
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    return trails;
}

void tst_VloDocumentConvert::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    QCOMPARE(initVloHandle(), 0);
    QDir(m_appDir.path()).mkpath("pages");
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int page = 1; page <= 3; ++page) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(colours[page - 1]);
        QVERIFY(picture.save(m_appDir.filePath(QString("pages/%1.jpg").arg(page))));
    }
    qputenv("VLO_FAKE_CONVERT_PAGES", m_appDir.filePath("pages").toUtf8());
    qputenv("VLO_FAKE_CONVERT_GO", m_appDir.filePath("go").toUtf8());
}

void tst_VloDocumentConvert::cleanupTestCase()
{
    VloFileChooser::setAnswerer({});
    uninitVloHandle();
}

void tst_VloDocumentConvert::threePageDocumentFromPageTwoOfTwo()
{
    const QString document = m_appDir.filePath("lesson.pptx");
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("slides");
    file.close();
    int choices = 0;
    VloFileChooser::setAnswerer([&](bool, const QString&, const QString&) {
        ++choices;
        return document;
    });

    auto* window = new VloClassMainWindow(0);
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    {
        VloModalAnswer ok(VloModalAnswer::clickButton("okBtn"));
        emit window->toolBar()->sigClickedNextpageBtn();
        QVERIFY2(ok.done(), qPrintable(ok.failure()));
    }
    QCOMPARE(window->pages()->currentPage(), 2);

    emit window->toolBar()->sigClickTeachPlan();
    QCOMPARE(choices, 1);
    QVERIFY(VloImageConvert::instance()->getNowIsConvert());
    // A second document while this one converts is refused before any file choice.
    emit window->toolBar()->sigClickTeachPlan();
    QCOMPARE(choices, 1);
    const QStringList tips = shownTipTexts();
    QVERIFY2(tips.contains("waiting convert"), qPrintable(tips.join('|')));
    QVERIFY(tips.last().startsWith("The current document is being converted"));

    QFile go(m_appDir.filePath("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    VLO_TRY_VERIFY(!VloImageConvert::instance()->getNowIsConvert());
    // The finished tip goes 1500 ms after the conversion ends: look for it while it shows.
    VLO_TRY_VERIFY2(shownTipTexts().contains("convert success"), qPrintable(shownTipTexts().join('|')));
    QCOMPARE(window->pages()->totalPages(), 4);
    QCOMPARE(window->pages()->currentPage(), 2);
    QVERIFY(window->canvas()->canvasExistImageItem());
    // The board hands a page's record to storage only once its picture has been measured, which
    // a busy machine may do well after the conversion's end.
    for (int page = 2; page <= 4; ++page) {
        VLO_TRY_COMPARE(int(stored(page).size()), 1);
        QCOMPARE(stored(page).front().Trail_Type, 1);
    }

    // The page list shows the lesson's pages; with VLO_SCREENSHOT_DIR set the board and the
    // list are saved there.
    const QString shots = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window->grab().save(shots + "/lesson_converted_page.png");
    emit window->toolBar()->sigClickedPageIndex(3); // page 2 changed: its thumbnail is written
    emit window->toolBar()->sigClickedPageIndex(2);
    QSize listSize;
    VloModalAnswer list(VloModalAnswer::inspectThen(
        [&](QWidget* menu) {
            listSize = menu->size();
            if (!shots.isEmpty())
                menu->grab().save(shots + "/lesson_page_list.png");
        },
        VloModalAnswer::pressKey(Qt::Key_Escape)));
    emit window->toolBar()->sigClickedPageBtn();
    VLO_TRY_VERIFY(list.done());
    QVERIFY2(list.failure().isEmpty(), qPrintable(list.failure()));
    QVERIFY(listSize.isValid());
    // Written once the page's picture is in, which may be after the page was left.
    VLO_TRY_COMPARE(QImage(VloLessonPages::thumbnailPath(2)).size(), QSize(140, 100));
    delete window;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

QTEST_MAIN(tst_VloDocumentConvert)
#include "tst_VloDocumentConvert.moc"
