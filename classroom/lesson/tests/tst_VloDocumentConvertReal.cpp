#include "CVelloToolBar.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloClassMainWindow.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloImageConvert.h"
#include "VloLessonPages.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QTemporaryDir>
#include <QtTest>

// A document made here becomes lesson pages through the real converter (LibreOffice) beside
// this test.
class tst_VloDocumentConvertReal : public QObject
{
    Q_OBJECT

private slots:
    void threePageDocumentBecomesThreeLessonPages();

private:
    static std::vector<tagTrails> stored(int page);
};

std::vector<tagTrails> tst_VloDocumentConvertReal::stored(int page)
{
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    return trails;
}

void tst_VloDocumentConvertReal::threePageDocumentBecomesThreeLessonPages()
{
    QTemporaryDir appDir;
    QVERIFY(appDir.isValid());
    VloAppDir::setOverride(appDir.path());
    QCOMPARE(initVloHandle(), 0);
    // Hard page breaks between three pages, in a format LibreOffice opens.
    const QString document = appDir.filePath("three pages.rtf");
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}\\fs48 Page one\\page Page two\\page Page three\\par}");
    file.close();
    VloFileChooser::setAnswerer([&](bool, const QString&, const QString&) { return document; });
    {
        VloClassMainWindow window(0);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        emit window.toolBar()->sigClickTeachPlan();
        QVERIFY(VloImageConvert::instance()->getNowIsConvert());
        VLO_TRY_VERIFY_WITH_TIMEOUT(!VloImageConvert::instance()->getNowIsConvert(), VloWait::kOfficeWaitMs);
        QCOMPARE(window.pages()->totalPages(), 3);
        QVERIFY(window.canvas()->canvasExistImageItem());
        // The board hands a page's record to storage only once its picture has been measured,
        // which a busy machine may do well after the conversion's end.
        for (int page = 1; page <= 3; ++page)
            VLO_TRY_COMPARE(int(stored(page).size()), 1);
    }
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
    VloFileChooser::setAnswerer({});
    uninitVloHandle();
}

QTEST_MAIN(tst_VloDocumentConvertReal)
#include "tst_VloDocumentConvertReal.moc"
