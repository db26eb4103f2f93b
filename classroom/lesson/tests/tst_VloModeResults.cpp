#include "FakeChildFolder.h"
#include "VloInteractionKeys.h"
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloModalAnswer.h"
#include "VloModeResults.h"
#include "VloRefreshVoteResult.h"
#include "VloSysData.h"
#include "VloWait.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

// A lesson window with the host, its mode control and the results, wired as the classroom
// program wires them; a plain widget stands in for the browser panel.
struct Lesson
{
    // Declared first because the host and the browser take it as parent while the members are
    // initialised in order. It is also destroyed last: control and results, which hold pointers to
    // those children, are gone before the window deletes them.
    QWidget window;
    VloInteractionProcessWidget* host;
    QWidget* browser;
    VloInteractionModeControl control;
    VloModeResults results;

    Lesson()
        : host(new VloInteractionProcessWidget(&window)), browser(new QWidget(&window)), control(host),
          results(host, browser, &window)
    {
        window.resize(1280, 800);
        // A child hidden explicitly stays hidden when its parent is shown. Without these two calls
        // window.show() would show both, and the visibility checks could not tell whether the
        // results had opened anything.
        host->hide();
        browser->hide();
        using Host = VloInteractionProcessWidget;
        QObject::connect(host, &Host::sigGatewayStatus, &control,
                         &VloInteractionModeControl::onGatewayStatus);
        QObject::connect(host, &Host::sigShowChoiseResult, &results, &VloModeResults::onShowChoiseResult);
        QObject::connect(host, &Host::sigRename, &results, &VloModeResults::onRename);
        QObject::connect(host, &Host::sigVoteResult, &results, &VloModeResults::onVoteResult);
        QObject::connect(host, &Host::sigWriteReslut, &results, &VloModeResults::onWriteResult);
        QObject::connect(host, &Host::sigDeleteTip, &results, &VloModeResults::onDeleteTip);
        // The sender is a process-wide instance, so this connection ends only with the results
        // object. A refresh in a later test therefore reaches that test's Lesson alone.
        QObject::connect(VloRefreshVoteResult::instance(), &VloRefreshVoteResult::sigRefreshVoteResult,
                         &results, &VloModeResults::onRefreshVoteResult);
        window.show();
    }
};

// The block the fake child publishes for a seed: byte i is (seed + i) % 256.
QByteArray seededBlock(int seed)
{
    QByteArray block(VloInteractionKeys::kVoteBlockSize, '\0');
    // The sum wraps at 256: seed 253 gives the bytes 253, 254, 255, 0, 1 and so on, while seed 0
    // starts with a zero byte.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((seed + i) % 256);
    return block;
}

QByteArray currentVote()
{
    // The explicit length matters because the block holds zero bytes, at which a plain C string
    // would end. The constructor copies the bytes, so a snapshot keeps its value when the cache
    // changes later.
    return QByteArray(static_cast<const char*>(VloSysData::instance()->getVoteResultDataCache()),
                      VloInteractionKeys::kVoteBlockSize);
}

// Counts through the answers stored for pen 1, so a titled vote is expected to add one entry to
// that pen's list.
int titledVotes()
{
    std::list<std::string> answers;
    const int pen = 1;
    VloSysData::instance()->getVoteResultDataCache(pen, answers);
    return int(answers.size());
}

// What the child read after its start, as one text.
QByteArray commandsRead(const FakeChildFolder& folder)
{
    // The pieces are joined without a separator, so it doesn't matter how the child's reads were
    // split. Two commands in a row appear as one text, such as "vlo_deletetip-1done".
    return folder.reads().join();
}

} // namespace

class tst_VloModeResults : public QObject
{
    Q_OBJECT

private slots:
    void exitWhileAModeRuns_data();
    void exitWhileAModeRuns();
    void writeNamingCommand_data();
    void writeNamingCommand();
    void clearingNeedsConfirmation_data();
    void clearingNeedsConfirmation();
    void refreshAsksTheChild();
    void untitledVoteShowsThenReloads();
    void otherBlocksShowNothing_data();
    void otherBlocksShowNothing();
    void choiceResultShowsOrHides();
    void writeResultIsCached();
};

void tst_VloModeResults::exitWhileAModeRuns_data()
{
    // The command column is a regular expression. Only the vote row has a capture group, which
    // tells the test to check the captured time as well.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("command");

    QTest::newRow("write mode: the named record") << 3 << "vlo_writerename-0-Unit7";
    QTest::newRow("vote mode: the time as title, no dialog") << 7 << "vlo_voterename-0-(\\d{14})";
}

// The exit request while a mode runs ends it through the naming, and the program stays open.
void tst_VloModeResults::exitWhileAModeRuns()
{
    QFETCH(int, state);
    QFETCH(QString, command);

    FakeChildFolder folder({"write vlo_gatewaystatus-" + QString::number(state), "sleep 60000"});
    Lesson lesson;
    // The state must have arrived from the child before the exit request, since the control
    // chooses the naming by it.
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), state, FakeChildFolder::kWaitMs);

    QScopedPointer<VloModalAnswer> naming;
    // The answer has to be armed before endModeBeforeExit(), which returns only after the dialog
    // has been dealt with. In state 7 no dialog is expected, so the pointer stays null and its
    // check is skipped.
    if (state == 3) {
        naming.reset(new VloModalAnswer(VloModalAnswer::inspectThen(
            [](QWidget* dialog) { dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Unit7")); },
            VloModalAnswer::clickButton("pushButtonSave"))));
    }
    // The title has whole seconds only. One made at 10:00:05.700 reads back as 10:00:05.000, which
    // would lie before an exact start time, so a second is taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(lesson.control.endModeBeforeExit());
    if (naming)
        QVERIFY2(naming->done(), qPrintable(naming->failure()));

    const QRegularExpression exact('^' + command + '$');
    VLO_TRY_VERIFY2_WITH_TIMEOUT(exact.match(QString::fromUtf8(commandsRead(folder))).hasMatch(),
                                 commandsRead(folder).constData(), FakeChildFolder::kWaitMs);
    const QRegularExpressionMatch match = exact.match(QString::fromUtf8(commandsRead(folder)));
    // The index is 0 for the write row, whose pattern has no group, and 1 for the vote row.
    if (match.lastCapturedIndex() == 1) {
        const QDateTime title = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
        QVERIFY(title >= before && title <= QDateTime::currentDateTime());
    }
}

void tst_VloModeResults::writeNamingCommand_data()
{
    QTest::addColumn<QString>("answer"); // a button's object name, "escape" or "close"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");

    const QString typed = QStringLiteral("Les son");
    QTest::newRow("save under the typed name") << "pushButtonSave" << typed << "vlo_writerename-0-Lesson";
    // The direction mark, the space, the event word and the tab all have to vanish, which leaves
    // "Lesson".
    QTest::newRow("save without control characters and event words")
        << "pushButtonSave" << QString::fromUtf16(u"Les\u202eson vlo_scm\t") << "vlo_writerename-0-Lesson";
    // The typed "%1" must come through literally, which would fail if the name were treated as a
    // format with a placeholder to fill.
    QTest::newRow("save without a command word") << "pushButtonSave"
                                                 << "%1 vlo_sgvm"
                                                 << "vlo_writerename-0-%1";
    // The typed text is dropped here and in the rows below: the command carries the 14 digits the
    // dialog proposed. The number before the name tells the outcomes apart, 0 for save, 1 for
    // cancel and 2 for retain.
    QTest::newRow("cancel keeps the proposed name")
        << "pushButtonCancel" << typed << "vlo_writerename-1-(\\d{14})";
    QTest::newRow("retain") << "pushButtonRetain" << typed << "vlo_writerename-2-(\\d{14})";
    QTest::newRow("escape: the mode goes on") << "escape" << typed << "vlo_writerename-1-(\\d{14})";
    QTest::newRow("closed by its caption: the mode goes on")
        << "close" << typed << "vlo_writerename-1-(\\d{14})";
}

// The child's write-end request opens the naming dialog; each way of closing it gives one command.
void tst_VloModeResults::writeNamingCommand()
{
    QFETCH(QString, answer);
    QFETCH(QString, typed);
    QFETCH(QString, command);

    FakeChildFolder folder({"write vlo_writerename", "sleep 60000"});
    VloModalAnswer::Action close = answer == "escape"  ? VloModalAnswer::pressKey(Qt::Key_Escape)
                                   : answer == "close" ? VloModalAnswer::closeWindow()
                                                       : VloModalAnswer::clickButton(answer);
    QString proposed;
    // Armed before the Lesson exists, because the child's request can open the dialog as soon as
    // events are processed. The proposed name is read before the typed one replaces it, and only
    // then is the dialog closed.
    VloModalAnswer naming(VloModalAnswer::inspectThen(
        [&proposed, &typed](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            proposed = field->text();
            field->setText(typed);
        },
        close));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Lesson lesson;
    VLO_TRY_VERIFY2_WITH_TIMEOUT(naming.done(), qPrintable(naming.failure()), FakeChildFolder::kWaitMs);

    const QRegularExpression exact('^' + command + '$');
    VLO_TRY_VERIFY2_WITH_TIMEOUT(exact.match(QString::fromUtf8(commandsRead(folder))).hasMatch(),
                                 commandsRead(folder).constData(), FakeChildFolder::kWaitMs);
    const QDateTime proposedTime = QDateTime::fromString(proposed, QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY2(proposedTime >= before && proposedTime <= QDateTime::currentDateTime(), qPrintable(proposed));
    const QRegularExpressionMatch match = exact.match(QString::fromUtf8(commandsRead(folder)));
    // The captured time must be the very name the dialog showed, not a new time taken when it
    // closed.
    if (match.lastCapturedIndex() == 1)
        QCOMPARE(match.captured(1), proposed);
}

void tst_VloModeResults::clearingNeedsConfirmation_data()
{
    QTest::addColumn<int>("all");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("all canvases, Ok") << 1 << "okBtn"
                                      << "do you want clear all?" << QByteArray("vlo_deletetip-1");
    QTest::newRow("enlarged canvas, Ok") << 0 << "okBtn"
                                         << "do you want clear?" << QByteArray("vlo_deletetip-0");
    // An empty command means that the child must hear nothing about a refusal, so the text it read
    // is just the marker "done".
    QTest::newRow("all canvases, Cancel") << 1 << "cancelBtn"
                                          << "do you want clear all?" << QByteArray();
    QTest::newRow("closed by its caption") << 0 << "close"
                                           << "do you want clear?" << QByteArray();
}

void tst_VloModeResults::clearingNeedsConfirmation()
{
    QFETCH(int, all);
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QByteArray, command);

    FakeChildFolder folder({"write vlo_deletetip-" + QString::number(all), "wait done", "sleep 60000"});
    QString asked;
    VloModalAnswer box(VloModalAnswer::inspectThen(
        [&asked](QWidget* window) { asked = window->findChild<QLabel*>("tiplabel")->text(); },
        button == "close" ? VloModalAnswer::closeWindow() : VloModalAnswer::clickButton(button)));
    Lesson lesson;
    VLO_TRY_VERIFY2_WITH_TIMEOUT(box.done(), qPrintable(box.failure()), FakeChildFolder::kWaitMs);
    QCOMPARE(asked, question);
    // A marker after the answer: everything sent before it has been read.
    lesson.host->writeCommand("done");
    VLO_TRY_VERIFY_WITH_TIMEOUT(commandsRead(folder).endsWith("done"), FakeChildFolder::kWaitMs);
    // Comparing the whole text also catches a command sent twice or one sent in spite of Cancel.
    QCOMPARE(commandsRead(folder), command + "done");
}

void tst_VloModeResults::refreshAsksTheChild()
{
    FakeChildFolder folder({"sleep 60000"});
    Lesson lesson;
    // The refresh is sent once only, so the child has to be running before it.
    QVERIFY(folder.waitForLine("start args 1"));
    VloRefreshVoteResult::instance()->refreshVoteResult();
    VLO_TRY_COMPARE_WITH_TIMEOUT(commandsRead(folder), QByteArray("vlo_cvwpt"), FakeChildFolder::kWaitMs);
}

// The live vote opens the count page on the right half, left of the panel; later results only
// reload it where the teacher left it.
void tst_VloModeResults::untitledVoteShowsThenReloads()
{
    // "wait again" holds the second result back until the test has cleared the cache and moved the
    // browser.
    FakeChildFolder folder({"voteblock 0", "write vlo_voteresult", "wait again", "voteblock 0",
                            "write vlo_voteresult", "sleep 60000"});
    Lesson lesson;
    QSignalSpy loads(&lesson.results, &VloModeResults::sigLoadVoteCountPage);
    VLO_TRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, FakeChildFolder::kWaitMs);
    QVERIFY(lesson.browser->isVisible());
    // The window is 1280 wide: the right half starts at 640, and 200 of its 640 pixels stay free
    // for the panel, which leaves 440.
    QCOMPARE(lesson.browser->geometry(), QRect(640, 0, 440, 800));
    QCOMPARE(currentVote(), seededBlock(0));

    // Both results carry the same block, so the cache is zeroed in between. Otherwise the last
    // comparison would pass even if the second block were never copied.
    std::memset(VloSysData::instance()->getVoteResultDataCache(), 0, VloInteractionKeys::kVoteBlockSize);
    lesson.browser->setGeometry(10, 20, 300, 400);
    lesson.host->writeCommand("again");
    VLO_TRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, FakeChildFolder::kWaitMs);
    QCOMPARE(lesson.browser->geometry(), QRect(10, 20, 300, 400));
    QVERIFY(lesson.browser->isVisible());
    QCOMPARE(currentVote(), seededBlock(0));
}

void tst_VloModeResults::otherBlocksShowNothing_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("titled"); // titled votes added to the cache

    // Seed 1 gives a title; seed 253 a title with the flag byte 1, which only tells that results
    // exist.
    QTest::newRow("titled vote") << QStringList{"voteblock 1", "write vlo_voteresult"} << 1;
    QTest::newRow("results-exist notice") << QStringList{"voteblock 253", "write vlo_voteresult"} << 0;
    QTest::newRow("announced without a block") << QStringList{"write vlo_voteresult"} << 0;
}

void tst_VloModeResults::otherBlocksShowNothing()
{
    QFETCH(QStringList, script);
    QFETCH(int, titled);

    // The value 7 is neither the 1 that opens the page nor the 0 that hides it, so this event can
    // serve as an end mark without touching the browser.
    FakeChildFolder folder(script << "write vlo_ocrw-7"
                                  << "sleep 60000");
    // Both snapshots are taken before the Lesson is built, as its child may deliver the vote from
    // then on. Earlier tests may have left votes in the cache, so only the difference counts.
    const int titledBefore = titledVotes();
    const QByteArray currentBefore = currentVote();
    Lesson lesson;
    QSignalSpy loads(&lesson.results, &VloModeResults::sigLoadVoteCountPage);
    QSignalSpy choice(lesson.host, &VloInteractionProcessWidget::sigShowChoiseResult);
    // The choice event comes after the vote result: by then the result was handled.
    VLO_TRY_COMPARE_WITH_TIMEOUT(choice.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(loads.count(), 0);
    QVERIFY(lesson.browser->isHidden());
    QCOMPARE(titledVotes(), titledBefore + titled);
    QCOMPARE(currentVote(), currentBefore);
}

void tst_VloModeResults::choiceResultShowsOrHides()
{
    // The child stops at "hide" and at "page", so the test can arrange the browser before each of
    // the two events that should hide it.
    FakeChildFolder folder({"write vlo_ocrw-1", "wait hide", "write vlo_ocrw-0", "wait page",
                            "write vlo_voterename", "sleep 60000"});
    Lesson lesson;
    QSignalSpy loads(&lesson.results, &VloModeResults::sigLoadVoteCountPage);
    VLO_TRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(lesson.browser->geometry(), QRect(640, 0, 440, 800));
    QVERIFY(lesson.browser->isVisible());

    // The student page over the whole window goes too.
    lesson.browser->setGeometry(0, 0, 1280, 800);
    lesson.host->writeCommand("hide");
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.browser->isHidden(), FakeChildFolder::kWaitMs);

    // A vote naming while the count page shows hides it.
    lesson.results.onShowChoiseResult(1);
    QVERIFY(lesson.browser->isVisible());
    lesson.host->writeCommand("page");
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.browser->isHidden(), FakeChildFolder::kWaitMs);
    QCOMPARE(loads.count(), 2);
    // A search instead of an exact match, because the markers "hide" and "page" are in the same
    // text.
    VLO_TRY_VERIFY_WITH_TIMEOUT(commandsRead(folder).contains("vlo_voterename-0-"), FakeChildFolder::kWaitMs);
}

void tst_VloModeResults::writeResultIsCached()
{
    // Two events run together in one write, so the host has to separate them before the result can
    // be split into the name "Lesson", 3 and 12.
    FakeChildFolder folder({"write vlo_scmvlo_writeresult-Lesson-3-12", "sleep 60000"});
    auto* cache = static_cast<SysDataCache*>(VloSysData::instance()->getHandWriteDataCache());
    const size_t before = cache->handWriteList.size();
    Lesson lesson;
    // The list may already hold results, so the test waits for one more entry than before and then
    // reads the last one.
    VLO_TRY_COMPARE_WITH_TIMEOUT(cache->handWriteList.size(), before + 1, FakeChildFolder::kWaitMs);
    const HandWriteData& result = cache->handWriteList.back();
    QCOMPARE(QString::fromStdString(result.name), QStringLiteral("Lesson"));
    QCOMPARE(QString::fromStdString(result.minutes), QStringLiteral("3"));
    QCOMPARE(result.knowledgeId, 12u);
}

// The test class is defined in this source file, so the moc output has to be included below it.
QTEST_MAIN(tst_VloModeResults)
#include "tst_VloModeResults.moc"
