/*
 * Runs the mode control of a lesson against a scripted fake child and checks what the child reads,
 * which tip the teacher gets and whether the panel stays hidden. The folder is made before the
 * lesson in each test, because the lesson's host starts the child from it. The control's state
 * comes either from events the child writes or from a direct onGatewayStatus() call, and clicks
 * are plain calls to the control's slots. The outcome is read back through signal spies, the shown
 * tips and the folder's record of the child's input.
 */
#include "FakeChildFolder.h"
#include "ModeControlLesson.h"
#include "VloModalAnswer.h"
#include "VloWait.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestModeControl : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutGateway_data();
    void refusedWithoutGateway();
    void modeCommandThenPanel_data();
    void modeCommandThenPanel();
    void startFailedTip();
    void crashedChildIsReplaced();
    void exitDuringMode_data();
    void exitDuringMode();
};

void TestModeControl::refusedWithoutGateway_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("write");

    QTest::newRow("no receiver, write") << QString() << -1 << true;
    QTest::newRow("no receiver, vote") << QString() << -1 << false;
    // Device info whose third number is not zero raises gateway status 0: a device is known, yet
    // no receiver is ready, so the click is still refused.
    QTest::newRow("device info only, write") << "vlo_devinfo-1-2-3-4-5-6-7" << 0 << true;
    QTest::newRow("device info only, vote") << "vlo_devinfo-1-2-3-4-5-6-7" << 0 << false;
    // Two events joined in one write: status 1 comes first, then the removal takes the state back
    // to -1.
    QTest::newRow("receiver removed") << "vlo_gatewaystatus-1vlo_deviceout" << -1 << true;
}

void TestModeControl::refusedWithoutGateway()
{
    QFETCH(QString, event);
    QFETCH(int, state);
    QFETCH(bool, write);

    QStringList script;
    // The choice event serves as a fence. Events are handled in order, so its signal shows that
    // the one before it has been dealt with. Without it the last row could pass too early, as -1
    // is also the state before any event.
    if (!event.isEmpty())
        script << "write " + event << "write vlo_ocrw-0";
    FakeChildFolder folder(script << "sleep 60000");
    Lesson lesson;
    QSignalSpy choice(lesson.host, &VloInteractionProcessWidget::sigShowChoiseResult);
    if (!event.isEmpty())
        VLO_TRY_COMPARE_WITH_TIMEOUT(choice.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(lesson.control.state(), state);

    QString text;
    // Set up before the click, which does not return while the modal box is open. The text is
    // copied first, because the button then closes the box.
    VloModalAnswer answer(VloModalAnswer::inspectThen(
        [&text](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("tiplabel"))
                text = label->text();
        },
        VloModalAnswer::clickButton("okBtn")));
    write ? lesson.control.onWriteClicked() : lesson.control.onVoteClicked();
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(text, QStringLiteral("please insert gateway"));
    // Anything written so far reaches the child before this marker: once the child has read it,
    // its reads show what the refused click wrote.
    lesson.host->writeCommand(QStringLiteral("marker"));
    VLO_TRY_VERIFY_WITH_TIMEOUT(folder.reads().join().endsWith("marker"), FakeChildFolder::kWaitMs);
    QCOMPARE(folder.reads().join(), QByteArray("marker"));
    QVERIFY(lesson.host->isHidden());
}

void TestModeControl::modeCommandThenPanel_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("write") << true << QByteArray("vlo_sgwwm");
    QTest::newRow("vote") << false << QByteArray("vlo_sgvm");
}

void TestModeControl::modeCommandThenPanel()
{
    QFETCH(bool, write);
    QFETCH(QByteArray, command);

    // Without X11 the child's window is never found: the command goes out, then the tip.
    FakeChildFolder folder({"write vlo_gatewaystatus-1", "sleep 60000"});
    Lesson lesson;
    QSignalSpy tips(&lesson.control, &VloInteractionModeControl::sigShowTip);
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, FakeChildFolder::kWaitMs);
    write ? lesson.control.onWriteClicked() : lesson.control.onVoteClicked();
    QCOMPARE(tips.count(), 0);
    // The loading tip is among the shown tips although sigShowTip stayed silent: that signal is
    // not its route.
    QCOMPARE(shownTips(), QStringList{kLoading});
    // The whole list is compared, so a second read or extra bytes would fail.
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.reads(), QList<QByteArray>{command}, FakeChildFolder::kWaitMs);
    QVERIFY(lesson.host->isHidden());
}

void TestModeControl::startFailedTip()
{
    FakeChildFolder folder({}, false);
    Lesson lesson;
    QSignalSpy tips(&lesson.control, &VloInteractionModeControl::sigShowTip);
    // No child runs to report a receiver, so the state is set by hand; otherwise the click would
    // end at the gateway refusal.
    lesson.control.onGatewayStatus(1);
    QCOMPARE(lesson.control.showInteractionPanel(), int(VloInteractionProcessWidget::StartFailed));
    lesson.control.onWriteClicked();
    // One tip comes from the direct showInteractionPanel() call, the other from the click.
    QCOMPARE(tips.count(), 2);
    QCOMPARE(tipLine(tips.at(0)), QString(kFailed));
    QCOMPARE(tipLine(tips.at(1)), QString(kFailed));
    QVERIFY(lesson.host->isHidden());
}

void TestModeControl::crashedChildIsReplaced()
{
    FakeChildFolder folder({"write vlo_gatewaystatus-3", "wait crash-now", "crash"});
    Lesson lesson;
    lesson.control.setClassInfo(5, "Math");
    QSignalSpy tips(&lesson.control, &VloInteractionModeControl::sigShowTip);
    QSignalSpy states(&lesson.control, &VloInteractionModeControl::sigStateChanged);
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 3, FakeChildFolder::kWaitMs);
    // Shown first, so that isHidden() further down proves the crash hid the panel.
    lesson.host->show();

    lesson.host->writeCommand("crash-now");
    VLO_TRY_VERIFY_WITH_TIMEOUT(!lesson.host->isChildRunning(), FakeChildFolder::kWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(tipLine(tips.at(0)), QString(kFailed));
    // The state falls from 3 to 1 and not to -1, which lets the next Write through without a new
    // gateway event.
    QCOMPARE(lesson.control.state(), 1);
    QCOMPARE(states.last().at(0).toInt(), 1);
    QVERIFY(lesson.host->isHidden());

    // Write starts a new child, which hears the class before the command.
    lesson.control.onWriteClicked();
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.log().count("start args 1"), 2, FakeChildFolder::kWaitMs);
    // One entry for each child, in order of start. Commands carry no separator, so the class and
    // what follows it run together.
    const QList<QByteArray> inputs{"vlo_cilf-5-Mathcrash-now", "vlo_cilf-5-Mathvlo_sgwwm"};
    // On failure the children's own log tells whether the bytes reached the new child at all.
    VLO_TRY_VERIFY2_WITH_TIMEOUT(folder.inputs() == inputs,
                                 qPrintable(folder.log().join(QLatin1String(" | "))),
                                 FakeChildFolder::kWaitMs);
}

void TestModeControl::exitDuringMode_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stays");
    // The arguments of the expected sigRename signals: an empty list means none may be raised, and
    // {true} means exactly one, for the write record.
    QTest::addColumn<QVariantList>("rename");

    QTest::newRow("write mode names the record") << 3 << true << QVariantList{true};
    QTest::newRow("vote mode names the vote") << 7 << true << QVariantList{false};
    QTest::newRow("other running state") << 2 << true << QVariantList{false};
    QTest::newRow("ready") << 1 << false << QVariantList{};
    QTest::newRow("no receiver") << -1 << false << QVariantList{};
}

void TestModeControl::exitDuringMode()
{
    QFETCH(int, state);
    QFETCH(bool, stays);
    QFETCH(QVariantList, rename);

    FakeChildFolder folder({"sleep 60000"});
    Lesson lesson;
    QSignalSpy renames(lesson.host, &VloInteractionProcessWidget::sigRename);
    lesson.control.onGatewayStatus(state);
    QCOMPARE(lesson.control.endModeBeforeExit(), stays);
    QVariantList seen;
    for (const QList<QVariant>& signal : renames)
        seen << signal.at(0);
    QCOMPARE(seen, rename);
}

QTEST_MAIN(TestModeControl)
#include "tst_modecontrol.moc"
