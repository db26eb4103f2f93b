// The mode control with a real X server: a child that ended is replaced by the next Write, and
// the new child's window is looked for from a timer. The teacher is sent away to click again
// only when that look ends without a window; that tip goes when the window comes, and a second
// round asked for meanwhile replaces it with one that names the round that will open.
#include "FakeChildFolder.h"
#include "ModeControlLesson.h"
#include "VloWait.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class TestModeControlX11 : public QObject
{
    Q_OBJECT

private slots:
    void newChildTip_data();
    void newChildTip();
    void tipOfTheAwaitedWindow_data();
    void tipOfTheAwaitedWindow();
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
        QCOMPARE(shownTips(), (QStringList{kFailed, kLoading}));
        QVERIFY(lesson.host->isHidden());
    }
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.reads().join(), QByteArray("vlo_sgwwm"), FakeChildFolder::kWaitMs);
    QCOMPARE(tips.count(), 1);
    QCOMPARE(shownTips(), windowComes ? QStringList{kFailed} : (QStringList{kFailed, kLoading}));
}

void TestModeControlX11::tipOfTheAwaitedWindow_data()
{
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("tip");
    QTest::newRow("Write") << "w" << QString(kLoading);
    // The child takes both rounds in order: the last one opens.
    QTest::newRow("Write, then Vote") << "wv" << QString(kVoteAwaited);
    QTest::newRow("Vote, then Write") << "vw" << QString(kWriteAwaited);
    QTest::newRow("Write, Vote, Write") << "wvw" << QString(kWriteAwaited);
}

void TestModeControlX11::tipOfTheAwaitedWindow()
{
    QFETCH(QString, modes);
    QFETCH(QString, tip);

    // The child is held up before it makes its window: the teacher is told at once.
    FakeChildFolder folder({"stopatstart", "sleep 60000"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    QVERIFY(folder.waitForLine("stopped"));
    const QString pidLine = folder.log().filter(QRegularExpression("^pid \\d+$")).value(0);
    const pid_t pid = pidLine.section(' ', 1).toInt();
    QVERIFY2(pid > 0, qPrintable(folder.log().join(" | ")));
    lesson.control.onGatewayStatus(1);
    QByteArray commands;
    for (const QChar mode : modes) {
        mode == 'w' ? lesson.control.onWriteClicked() : lesson.control.onVoteClicked();
        commands += mode == 'w' ? "vlo_sgwwm" : "vlo_sgvm";
    }
    QCOMPARE(shownTips(), QStringList{tip});
    QVERIFY(lesson.host->isHidden());

    // The window comes: the panel shows and the tip goes with the wait.
    ::kill(pid, SIGCONT);
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), FakeChildFolder::kWaitMs);
    QCOMPARE(shownTips(), QStringList());
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.reads().join(), commands, FakeChildFolder::kWaitMs);
}

QTEST_MAIN(TestModeControlX11)
#include "tst_modecontrolx11.moc"
