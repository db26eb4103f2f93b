#include "ISyncSaveTrails.h"
#include "VloSysTipWidget.h"
#include "VloTrailFailureTip.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

// The board's tip for strokes the trail-save thread could not store.
class tst_VloTrailFailureTip : public QObject
{
    Q_OBJECT

private slots:
    void oneRedTipForTheFailuresOf10Seconds();
    void tipNamesTheCauseInTheTeachersWords_data();
    void tipNamesTheCauseInTheTeachersWords();

private:
    // `count` strokes not stored, reported as the save thread does: from a thread of its own.
    static void failStrokes(int count)
    {
        std::thread worker([count] {
            for (int i = 0; i < count; ++i)
                emit ISyncSaveTrails::instance()->sigTrailNotStored(
                    QStringLiteral("SQLITE_FULL[13]: database or disk is full"));
        });
        worker.join();
    }
};

void tst_VloTrailFailureTip::oneRedTipForTheFailuresOf10Seconds()
{
    QWidget board;
    board.setGeometry(0, 0, 1000, 700);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    new VloTrailFailureTip(&board);

    // Nothing is shown before a stroke fails. The failures come as queued calls: delivering
    // those posted so far shows whatever they would.
    QCoreApplication::sendPostedEvents();
    QVERIFY(VloSysTipWidget::shownTips().isEmpty());

    // A burst of failures: one red tip on the board, with the cause in the teacher's words. The
    // tip's own clock starts between these two clocks of the test's.
    QElapsedTimer beforeTip;
    beforeTip.start();
    failStrokes(6);
    VLO_TRY_COMPARE(VloSysTipWidget::shownTips().size(), 1);
    QElapsedTimer sinceTip;
    sinceTip.start();
    VloSysTipWidget* tip = VloSysTipWidget::shownTips().first();
    QCOMPARE(tip->text(), QStringLiteral("strokes cannot be saved: the disk is full"));
    QCOMPARE(tip->kind(), 1);
    QCOMPARE(tip->parentWidget(), &board);
    QVERIFY(tip->isVisible());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(VloSysTipWidget::shownTips().size(), 1);

    // Failures late within the 10 s add nothing; the first after them shows the next tip. A
    // failure taken while `beforeTip` is within the 10 s is within them for the tip too; one that
    // a busy machine delayed past them shows nothing of the quiet time.
    QTest::qWait(int(qMax<qint64>(0, VloTrailFailureTip::kQuietMs * 4 / 5 - sinceTip.elapsed())));
    failStrokes(1);
    QCoreApplication::sendPostedEvents();
    if (beforeTip.elapsed() < VloTrailFailureTip::kQuietMs)
        QCOMPARE(VloSysTipWidget::shownTips().size(), 1);
    else
        qInfo("the late failure was taken after the quiet time");
    QTest::qWait(int(qMax<qint64>(0, VloTrailFailureTip::kQuietMs + 200 - sinceTip.elapsed())));
    failStrokes(2);
    VLO_TRY_COMPARE(VloSysTipWidget::shownTips().size(), 2);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(VloSysTipWidget::shownTips().size(), 2);
}

void tst_VloTrailFailureTip::tipNamesTheCauseInTheTeachersWords_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("diskFull");
    // As the storage engine words them; the database's own text never reaches the board.
    QTest::newRow("full") << "SQLITE_FULL[13]: database or disk is full" << true;
    QTest::newRow("full, other wording") << "SQLITE_FULL[13]: " << true;
    QTest::newRow("no space left") << "SQLITE_IOERR[778]: disk I/O error (No space left on device)" << true;
    QTest::newRow("io error") << "SQLITE_IOERR[778]: disk I/O error" << false;
    QTest::newRow("read-only") << "SQLITE_READONLY[8]: attempt to write a readonly database" << false;
    QTest::newRow("locked") << "SQLITE_BUSY[5]: database is locked" << false;
    QTest::newRow("corrupt") << "SQLITE_CORRUPT[11]: database disk image is malformed" << false;
    QTest::newRow("not open") << "CPPSQLITE_ERROR[1000]: Database not open" << false;
    QTest::newRow("no engine") << "no storage engine" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_VloTrailFailureTip::tipNamesTheCauseInTheTeachersWords()
{
    QFETCH(QString, reason);
    QFETCH(bool, diskFull);
    QCOMPARE(VloTrailFailureTip::tipText(reason),
             diskFull ? QStringLiteral("strokes cannot be saved: the disk is full")
                      : QStringLiteral("strokes cannot be saved: the lesson store cannot be written"));
}

QTEST_MAIN(tst_VloTrailFailureTip)
#include "tst_VloTrailFailureTip.moc"
