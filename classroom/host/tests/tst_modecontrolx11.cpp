// The mode control with a real X server: a child that ended is replaced by the next Write, and
// the new child's window is looked for from a timer. The teacher is sent away to click again
// only when that look ends without a window.
#include "FakeChildFolder.h"
#include "ModeControlLesson.h"
#include "VloWait.h"

#include <QSignalSpy>
#include <QtTest>

class TestModeControlX11 : public QObject
{
    Q_OBJECT

private slots:
    void newChildTip_data();
    void newChildTip();
};

void TestModeControlX11::newChildTip_data()
{
    QTest::addColumn<QStringList>("newChild");
    QTest::addColumn<bool>("windowComes");
    QTest::newRow("its window comes late") << QStringList{"showafter 1500", "sleep 60000"} << true;
    QTest::newRow("it shows no window") << QStringList{"nowindow", "sleep 60000"} << false;
}

void TestModeControlX11::newChildTip()
{
    using H = VloInteractionProcessWidget;
    QFETCH(QStringList, newChild);
    QFETCH(bool, windowComes);

    FakeChildFolder folder({"write vlo_gatewaystatus-1", "wait crash-now", "crash"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, FakeChildFolder::kWaitMs);
    QSignalSpy tips(&lesson.control, &VloInteractionModeControl::sigShowTip);
    lesson.host->writeCommand("crash-now");
    VLO_TRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(tipLine(tips.at(0)), QString(kFailed));

    QVERIFY(folder.setScript(newChild));
    QSignalSpy notFound(lesson.host, &H::sigChildWindowNotFound);
    lesson.control.onWriteClicked();
    // The new child's window is still looked for: no tip yet.
    QVERIFY(lesson.host->isLookingForWindow());
    QCOMPARE(tips.count(), 1);
    if (windowComes) {
        VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), FakeChildFolder::kWaitMs);
        QVERIFY(!lesson.host->isLookingForWindow());
        QCOMPARE(lesson.host->width(), 200);
    } else {
        VLO_TRY_COMPARE_WITH_TIMEOUT(notFound.count(), 1, FakeChildFolder::kWaitMs);
        QCOMPARE(tips.count(), 2);
        QCOMPARE(tipLine(tips.at(1)), QString(kLoading));
        QVERIFY(lesson.host->isHidden());
    }
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.reads().join(), QByteArray("vlo_sgwwm"), FakeChildFolder::kWaitMs);
    QCOMPARE(tips.count(), windowComes ? 1 : 2);
}

QTEST_MAIN(TestModeControlX11)
#include "tst_modecontrolx11.moc"
