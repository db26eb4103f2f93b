/*
 * Checks the host's side of the child process: how the child's bytes become signals, which bytes
 * each send call puts on its standard input, and how start, embedding, crash, close and
 * destruction run. events() feeds a reader in memory, while the other tests start a scripted fake
 * child and follow it through its log, its reads and the host's signals. The folder has to exist
 * before the host, whose constructor starts the child. Declared first, it also outlives the host,
 * so the log can still be read after the host is gone.
 */
#include "FakeChildFolder.h"
#include "VloAppSettings.h"
#include "VloChildEventReader.h"
#include "VloInteractionKeys.h"
#include "VloInteractionProcessWidget.h"
#include "VloVoteBlockReader.h"
#include "VloWait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using Send = std::function<void(VloInteractionProcessWidget*)>;
// QTest keeps column values in QVariant, which needs the type declared to the meta-type system
// before addColumn<Send>() and QFETCH can use it.
Q_DECLARE_METATYPE(Send)

namespace {

// Every signal of the reader as one line of text, in the order raised.
QStringList record(VloChildEventReader& reader, const QList<QByteArray>& reads)
{
    using R = VloChildEventReader;
    QStringList seen;
    QObject::connect(&reader, &R::sigHideThis, [&] { seen << "hide"; });
    QObject::connect(&reader, &R::sigDeviceInfo, [&](int a, int b, int c, const QString& firmware) {
        seen << QStringLiteral("devinfo %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(firmware);
    });
    // arg() takes the bool as a number, so the expected lines read 1 for true and 0 for false.
    QObject::connect(&reader, &R::sigZValue, [&](bool on) { seen << QStringLiteral("zvalue %1").arg(on); });
    QObject::connect(&reader, &R::sigDeviceOut, [&] { seen << "deviceout"; });
    QObject::connect(&reader, &R::sigRename,
                     [&](bool write) { seen << QStringLiteral("rename %1").arg(write); });
    QObject::connect(&reader, &R::sigConverfile, [&](const QString& path) { seen << "convert " + path; });
    QObject::connect(&reader, &R::sigGatewayStatus,
                     [&](int n) { seen << QStringLiteral("gateway %1").arg(n); });
    QObject::connect(&reader, &R::sigShowChoiseResult,
                     [&](int n) { seen << QStringLiteral("choice %1").arg(n); });
    QObject::connect(&reader, &R::sigVoteResult, [&] { seen << "vote"; });
    // The bars keep the three fields apart, since a lesson name may itself hold dashes.
    QObject::connect(&reader, &R::sigWriteReslut, [&](const QString& name, const QString& minutes, int id) {
        seen << QStringLiteral("write %1|%2|%3").arg(name, minutes).arg(id);
    });
    QObject::connect(&reader, &R::sigDeleteTip,
                     [&](int n) { seen << QStringLiteral("deletetip %1").arg(n); });
    // Each entry is fed as a read of its own, so a row decides which events arrive together and
    // which apart.
    for (const QByteArray& bytes : reads)
        reader.feed(bytes);
    return seen;
}

} // namespace

class TestProcessHost : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void eventsThroughThePipe();
    void commandBytes_data();
    void commandBytes();
    void launchToken_data();
    void launchToken();
    void embeddingWithoutX11();
    void childEnd_data();
    void childEnd();
    void destroyedDuringTheClose_data();
    void destroyedDuringTheClose();
    void writeToClosedPipe();
    void voteBlock();
};

void TestProcessHost::events_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("expected");
    // The stored values after the last read, as three numbers and the firmware. With no firmware
    // the text ends in a space, as in "0 0 0 ".
    QTest::addColumn<QString>("deviceInfo");

    using L = QList<QByteArray>;
    QTest::newRow("hide") << L{"vlo_scm"} << QStringList{"hide"} << "0 0 0 ";
    // Case counts for some words only: hide, devinfo, convertfile and gatewaystatus must be lower
    // case, while ocrw, voteresult, writeresult and deletetip are taken in any case.
    QTest::newRow("hide upper case") << L{"VLO_SCM"} << QStringList{} << "0 0 0 ";
    // Nothing separates two events in one read; the next "vlo_" is where the second one begins.
    QTest::newRow("hide then vote in one read")
        << L{"vlo_scmvlo_voteresult"} << QStringList{"hide", "vote"} << "0 0 0 ";
    QTest::newRow("hide then write result in one read")
        << L{"vlo_scmvlo_writeresult-Lesson-3-12"} << QStringList{"hide", "write Lesson|3|12"} << "0 0 0 ";
    // Three numbers are stored without a signal; it takes seven to raise one.
    QTest::newRow("short devinfo stores only") << L{"vlo_devinfo-1-2-3"} << QStringList{} << "1 2 3 ";
    // The last four numbers form the firmware in reverse order: 4-5-6-7 becomes 7.6.5.4. The third
    // number is 3, not zero, so gateway status 0 follows the device info.
    QTest::newRow("long devinfo") << L{"vlo_devinfo-1-2-3-4-5-6-7"}
                                  << QStringList{"devinfo 1 2 3 7.6.5.4", "gateway 0"} << "1 2 3 7.6.5.4";
    // With 0 as the third number the info is stored and reported, but no gateway status follows.
    QTest::newRow("long devinfo without device")
        << L{"vlo_devinfo-1-2-0-4-5-6-7"} << QStringList{"devinfo 1 2 0 7.6.5.4"} << "1 2 0 7.6.5.4";
    // Two or five numbers match neither form, so nothing is stored either.
    QTest::newRow("devinfo wrong count")
        << L{"vlo_devinfo-1-2", "vlo_devinfo-1-2-3-4-5"} << QStringList{} << "0 0 0 ";
    QTest::newRow("devinfo upper case") << L{"VLO_DEVINFO-1-2-3-4-5-6-7"} << QStringList{} << "0 0 0 ";
    // Removal clears the stored numbers and the firmware, and reports gateway -1 after the
    // deviceout signal. The order of the two is part of the check.
    QTest::newRow("deviceout resets")
        << L{"vlo_devinfo-1-2-3-4-5-6-7", "vlo_deviceout"}
        << QStringList{"devinfo 1 2 3 7.6.5.4", "gateway 0", "deviceout", "gateway -1"} << "0 0 0 ";
    QTest::newRow("use window") << L{"vlo_cnsw"} << QStringList{"zvalue 0"} << "0 0 0 ";
    QTest::newRow("renames") << L{"vlo_writerename", "vlo_voterename"} << QStringList{"rename 1", "rename 0"}
                             << "0 0 0 ";
    // The rename words stand alone: an added argument makes the event unknown instead of being
    // ignored.
    QTest::newRow("rename with argument") << L{"vlo_writerename-1"} << QStringList{} << "0 0 0 ";
    // Everything after the first dash is the path, so dashes in folder and file names survive.
    QTest::newRow("convert path with dashes")
        << L{"vlo_convertfile-/home/t/unit-1/test-paper.pdf"}
        << QStringList{"convert /home/t/unit-1/test-paper.pdf"} << "0 0 0 ";
    QTest::newRow("convert without path") << L{"vlo_convertfile"} << QStringList{} << "0 0 0 ";
    QTest::newRow("convert upper case") << L{"VLO_CONVERTFILE-/a.pdf"} << QStringList{} << "0 0 0 ";
    // An argument that is no number counts as 0 and is still reported, unlike a wrong number of
    // arguments, which raises nothing.
    QTest::newRow("gateway status") << L{"vlo_gatewaystatus-7", "vlo_gatewaystatus-x"}
                                    << QStringList{"gateway 7", "gateway 0"} << "0 0 0 ";
    QTest::newRow("gateway status wrong count")
        << L{"vlo_gatewaystatus-1-2", "vlo_gatewaystatus", "VLO_GATEWAYSTATUS-1"} << QStringList{}
        << "0 0 0 ";
    QTest::newRow("choice any case") << L{"vlo_ocrw-0", "VLO_OCRW-1"} << QStringList{"choice 0", "choice 1"}
                                     << "0 0 0 ";
    QTest::newRow("choice wrong count") << L{"vlo_ocrw"} << QStringList{} << "0 0 0 ";
    QTest::newRow("vote upper case") << L{"VLO_VOTERESULT"} << QStringList{"vote"} << "0 0 0 ";
    // The fields are taken from the end: 12 is the id, 3 the minutes, and what remains, Unit-1-a,
    // is the name with its dashes.
    QTest::newRow("write result name with dashes")
        << L{"vlo_writeresult-Unit-1-a-3-12"} << QStringList{"write Unit-1-a|3|12"} << "0 0 0 ";
    QTest::newRow("write result utf-8") << L{QString::fromUtf8("vlo_WRITERESULT-第一课-2-5").toUtf8()}
                                        << QStringList{QString::fromUtf8("write 第一课|2|5")} << "0 0 0 ";
    // Only two fields follow the word, one short of name, minutes and id, so no result is made up
    // from them.
    QTest::newRow("write result too short") << L{"vlo_writeresult-Lesson-3"} << QStringList{} << "0 0 0 ";
    QTest::newRow("delete tip") << L{"vlo_deletetip-1", "Vlo_DeleteTip-0"}
                                << QStringList{"deletetip 1", "deletetip 0"} << "0 0 0 ";
    QTest::newRow("delete tip wrong count") << L{"vlo_deletetip-1-2"} << QStringList{} << "0 0 0 ";
    QTest::newRow("three events in one read")
        << L{"vlo_gatewaystatus-1vlo_cnswvlo_deletetip-1"}
        << QStringList{"gateway 1", "zvalue 0", "deletetip 1"} << "0 0 0 ";
    // Plain text, a lone dash and an empty read must raise nothing and leave the stored values
    // alone.
    QTest::newRow("noise") << L{"hello", "-", ""} << QStringList{} << "0 0 0 ";
}

void TestProcessHost::events()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, expected);
    QFETCH(QString, deviceInfo);

    VloChildEventReader reader;
    QCOMPARE(record(reader, reads), expected);
    // Starts at -1 so that deviceInfo() has to write the zeros itself; starting at 0 would let the
    // rows that expect "0 0 0 " pass even if it wrote nothing.
    int a = -1, b = -1, c = -1;
    QString firmware;
    reader.deviceInfo(a, b, c, firmware);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4").arg(a).arg(b).arg(c).arg(firmware), deviceInfo);
}

void TestProcessHost::eventsThroughThePipe()
{
    FakeChildFolder folder({"write vlo_devinfo-1-2-3-4-5-6-7", "write vlo_convertfile-/tmp/a-b.pdf",
                            "write vlo_scmvlo_voteresult", "sleep 60000"});
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    QSignalSpy info(host, &VloInteractionProcessWidget::sigDeviceInfo);
    QSignalSpy convert(host, &VloInteractionProcessWidget::sigConverfile);
    QSignalSpy vote(host, &VloInteractionProcessWidget::sigVoteResult);
    // Both are shown so that the later isHidden() check sees a change; a host never shown would be
    // hidden from the start.
    lesson.show();
    host->show();
    // The vote is the last event written, so once it is here the earlier ones have been handled
    // and their counts can be compared without waiting.
    VLO_TRY_COMPARE_WITH_TIMEOUT(vote.count(), 1, VloWait::kChildWaitMs);
    QCOMPARE(info.count(), 1);
    QCOMPARE(convert.count(), 1);
    QCOMPARE(convert.at(0).at(0).toString(), QStringLiteral("/tmp/a-b.pdf"));
    // "vlo_scm" hides the panel once the event loop runs again.
    VLO_TRY_VERIFY_WITH_TIMEOUT(host->isHidden(), VloWait::kChildWaitMs);
    int a = 0, b = 0, c = 0;
    QString firmware;
    host->deviceInfo(a, b, c, firmware);
    QCOMPARE(QStringList({QString::number(a), QString::number(b), QString::number(c), firmware}),
             QStringList({"1", "2", "3", "7.6.5.4"}));
}

void TestProcessHost::commandBytes_data()
{
    // Holds the call itself, so that one test body can run every command and compare its exact
    // bytes.
    QTest::addColumn<Send>("send");
    QTest::addColumn<QByteArray>("bytes");

    using H = VloInteractionProcessWidget;
    QTest::newRow("write mode") << Send([](H* h) { h->sendEnterWriteMode(); }) << QByteArray("vlo_sgwwm");
    QTest::newRow("vote mode") << Send([](H* h) { h->sendEnterVoteMode(); }) << QByteArray("vlo_sgvm");
    QTest::newRow("close preview") << Send([](H* h) { h->sendClosePreview(); }) << QByteArray("vlo_ecpvm");
    QTest::newRow("refresh votes") << Send([](H* h) { h->sendRefreshVoteResult(); })
                                   << QByteArray("vlo_cvwpt");
    // Without a subject the second dash stays, so the command keeps both of its fields.
    QTest::newRow("temporary class") << Send([](H* h) { h->sendClassInfo(0, QString()); })
                                     << QByteArray("vlo_cilf-0-");
    QTest::newRow("subject with dash")
        << Send([](H* h) { h->sendClassInfo(3, "Unit-1"); }) << QByteArray("vlo_cilf-3-Unit-1");
    // Placeholder marks in a subject must go out as typed. Building the command with arg() after
    // the subject is in place would replace them.
    QTest::newRow("subject with placeholder")
        << Send([](H* h) { h->sendClassInfo(12, "50%1 %2"); }) << QByteArray("vlo_cilf-12-50%1 %2");
    // The command word is cut out of the subject. Commands follow each other without a separator,
    // so the child could not tell one inside a subject from a real one.
    QTest::newRow("subject with a command word")
        << Send([](H* h) { h->sendClassInfo(3, "Mathvlo_sgvm"); }) << QByteArray("vlo_cilf-3-Math");
    // Line ends and the event word go, whatever its case, and the rest is kept: "Ma", "th" and "
    // x" make "Math x".
    QTest::newRow("subject with line end and event word")
        << Send([](H* h) { h->sendClassInfo(3, "Ma\r\nthVLO_SCM x"); }) << QByteArray("vlo_cilf-3-Math x");
    QTest::newRow("subject utf-8") << Send([](H* h) { h->sendClassInfo(2, QString::fromUtf8("数学")); })
                                   << QString::fromUtf8("vlo_cilf-2-数学").toUtf8();
    QTest::newRow("device config") << Send([](H* h) { h->sendDeviceConfig(1, 2, 3); })
                                   << QByteArray("vlo_devcfg-1-2-3");
    // The minus sign stands beside the separating dash, so -1 goes out as two dashes and a 1.
    QTest::newRow("negative device config")
        << Send([](H* h) { h->sendDeviceConfig(-1, 0, 60); }) << QByteArray("vlo_devcfg--1-0-60");
    QTest::newRow("composed") << Send([](H* h) { h->writeCommand("vlo_stulist-1"); })
                              << QByteArray("vlo_stulist-1");
}

void TestProcessHost::commandBytes()
{
    QFETCH(Send, send);
    QFETCH(QByteArray, bytes);

    FakeChildFolder folder({"sleep 60000"});
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    // Creating the host is enough to start the child; nothing has been shown or sent yet.
    QVERIFY(host->isChildRunning());
    send(host);
    // One read with exactly these bytes: the host must send nothing on its own before or after the
    // command.
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.reads(), QList<QByteArray>{bytes}, VloWait::kChildWaitMs);
}

void TestProcessHost::launchToken_data()
{
    QTest::addColumn<QString>("setting");
    // The token the fake child is told to demand, while "setting" is what the host is told to
    // pass. The third row gives the token to the host alone, so the two disagree and the child
    // logs the rejection.
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("logLine");

    const QString other = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    QTest::newRow("shipped token") << QString() << QByteArray() << "start args 1";
    QTest::newRow("token from the setting") << other << other.toLatin1() << "start args 1";
    QTest::newRow("child expects another token") << other << QByteArray() << "token rejected";
}

void TestProcessHost::launchToken()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logLine);

    FakeChildFolder folder({"sleep 60000"});
    if (!setting.isEmpty())
        VloAppSettings::setValue(QStringLiteral("LaunchToken"), setting);
    // The child inherits the environment at its start, so this has to be set before the host is
    // made, and so does the setting above.
    qputenv("VLO_FAKE_TOKEN", expected);
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    Q_UNUSED(host)
    QVERIFY(folder.waitForLine(logLine));
    // Cleared only after the child has logged its answer, so that children of later tests do not
    // start with this row's token.
    qunsetenv("VLO_FAKE_TOKEN");
}

void TestProcessHost::embeddingWithoutX11()
{
    {
        // With false the child cannot be started. The inner block ends this host and its folder
        // before the second folder is made.
        FakeChildFolder folder({"sleep 60000"}, false);
        QWidget lesson;
        VloInteractionProcessWidget host(&lesson);
        QVERIFY(!host.isChildRunning());
        // embedChildWindow() tries to start a child that is not running, and reports StartFailed
        // when that fails.
        QCOMPARE(host.embedChildWindow(), int(VloInteractionProcessWidget::StartFailed));
        // Commands to a child that does not run are dropped without harm.
        host.sendEnterWriteMode();
    }
    FakeChildFolder folder({"wait end-now", "exit 0"});
    QWidget lesson;
    VloInteractionProcessWidget host(&lesson);
    QSignalSpy ended(&host, &VloInteractionProcessWidget::sigProcessExit);
    // The child runs but has no window to find. StartedNow is absent, because the constructor had
    // already started it.
    QCOMPARE(host.embedChildWindow(), int(VloInteractionProcessWidget::WindowNotFound));
    host.writeCommand("end-now");
    VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kChildWaitMs);
    // The child has ended by now, so the call starts another and reports both facts, combined as
    // bit flags.
    QCOMPARE(host.embedChildWindow(),
             int(VloInteractionProcessWidget::WindowNotFound | VloInteractionProcessWidget::StartedNow));
    VLO_TRY_COMPARE_WITH_TIMEOUT(folder.log().count("start args 1"), 2, VloWait::kChildWaitMs);
}

void TestProcessHost::childEnd_data()
{
    QTest::addColumn<QString>("how");
    // How often sigProcessExit is expected: once for a crash or a close, and not at all when the
    // host itself is destroyed.
    QTest::addColumn<int>("exitSignals");
    // Tells an end the host asked for from a crash. In the "destroy" row the value is not
    // compared, since no host is left to ask.
    QTest::addColumn<bool>("closeRequested");
    QTest::addColumn<QString>("childLog");

    QTest::newRow("crash") << "crash" << 1 << false << "crash";
    QTest::newRow("closeChild") << "close" << 1 << true << "term";
    QTest::newRow("host destroyed") << "destroy" << 0 << true << "term";
}

void TestProcessHost::childEnd()
{
    QFETCH(QString, how);
    QFETCH(int, exitSignals);
    QFETCH(bool, closeRequested);
    QFETCH(QString, childLog);

    // All rows share this script: the child waits for a word that only the crash row sends, so in
    // the others it lives until it is told to go.
    FakeChildFolder folder({"wait crash-now", "crash"});
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    QSignalSpy ended(host, &VloInteractionProcessWidget::sigProcessExit);
    // The child has to be up before it is ended, or its log might hold no line about how it went.
    QVERIFY(folder.waitForLine("start args 1"));
    if (how == "crash") {
        host->writeCommand("crash-now");
        VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kChildWaitMs);
    } else if (how == "close") {
        // Made before closeChild(), so that the signal cannot be missed however soon it comes.
        QSignalSpy closed(host, &VloInteractionProcessWidget::sigChildClosed);
        host->closeChild();
        VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, VloWait::kChildWaitMs);
    } else {
        delete host;
        host = nullptr;
    }
    // The spy keeps its count after the host is deleted, so this check holds for all three rows.
    QCOMPARE(ended.count(), exitSignals);
    QVERIFY(folder.waitForLine(childLog));
    if (host) {
        QVERIFY(!host->isChildRunning());
        QCOMPARE(host->childCloseRequested(), closeRequested);
    }
}

void TestProcessHost::destroyedDuringTheClose_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("leftMs");

    using H = VloInteractionProcessWidget;
    // The thread was held (a long dialog, a stalled paint) through the whole first step: its
    // SIGTERM came, and its bound has passed without the kill, which the destructor owes at once.
    QTest::newRow("the first step's bound passed") << "close, held" << 1 << 0;
    // SIGTERM was sent by terminateChild(): the destructor waits for what is left of its bound,
    // then kills, without sending SIGTERM again or waiting for a whole new step.
    QTest::newRow("SIGTERM sent") << "terminate" << 1 << H::kTerminateWaitMs;
}

// The host goes (the program ends some other way than through the lesson's close) while the
// close of a child that ignores SIGTERM is under way. The destructor goes on from the step that
// close has reached, for what is left of its bound: the child sees SIGTERM once, and the
// destructor is over within what was left plus the slack, far below a step begun again.
void TestProcessHost::destroyedDuringTheClose()
{
    QFETCH(QString, before);
    QFETCH(int, terms);
    QFETCH(int, leftMs);

    // The child survives SIGTERM and has no window to close, so only a kill can end it.
    FakeChildFolder folder({"ignoreterm", "nowindow", "sleep 60000"});
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    QVERIFY(folder.waitForLine("start args 1"));
    QSignalSpy ended(host, &VloInteractionProcessWidget::sigProcessExit);
    if (before == "close, held") {
        // Without a window to ask, SIGTERM is the close's request.
        host->closeChild();
        // Begun after closeChild(), so it runs out no earlier than the bound of the close's first
        // step.
        QDeadlineTimer stepOver(VloInteractionProcessWidget::kCloseWaitMs);
        QVERIFY(folder.waitForLine("term ignored"));
        // Sleeps through what the wait for the log left of the bound: had that taken 200 ms of
        // 1000, 800 would remain. msleep() runs no events, so this thread handles no timer
        // meanwhile. qMax() keeps a negative value from turning into a huge unsigned one.
        QThread::msleep(ulong(qMax<qint64>(0, stepOver.remainingTime())));
    } else {
        host->terminateChild();
        QVERIFY(folder.waitForLine("term ignored"));
    }
    // The child must still be there, or the destructor would have nothing left to end and the time
    // measured would prove nothing.
    QVERIFY(host->isChildRunning());

    QElapsedTimer destroying;
    destroying.start();
    delete host;
    const qint64 took = destroying.elapsed();
    qInfo("the host went %lld ms after it began to go; %d ms of the close's step were left at most", took,
          leftMs);
    QVERIFY2(took < leftMs + VloWait::kSlackMs,
             qPrintable(QStringLiteral("the host took %1 ms to go").arg(took)));
    // The child logs a line for each SIGTERM it ignores, so a second one from the destructor would
    // make this 2.
    QCOMPARE(folder.log().filter(QStringLiteral("term ignored")).size(), terms);
    // Killed: no end of its own, and the host's end is not reported while it goes.
    QVERIFY(!folder.log().contains(QStringLiteral("exit")));
    QCOMPARE(ended.count(), 0);
}

void TestProcessHost::writeToClosedPipe()
{
    // The child closes its standard input at once and lives on: every write now fails with
    // EPIPE, which must not end this process.
    FakeChildFolder folder({"nostdin", "sleep 60000"});
    QWidget lesson;
    VloInteractionProcessWidget host(&lesson);
    QVERIFY(folder.waitForLine("stdin closed"));
    // The process is a child object of the host, so it can be found by type and its errors watched
    // directly.
    auto* process = host.findChild<QProcess*>();
    QVERIFY(process);
    // The spy stores signal arguments as QVariant and needs the enum registered to record it.
    qRegisterMetaType<QProcess::ProcessError>();
    QSignalSpy failed(process, &QProcess::errorOccurred);
    for (int i = 0; i < 5; ++i)
        host.sendEnterWriteMode();
    // The write's own failure shows the pipe was written to.
    QVERIFY(failed.wait(FakeChildFolder::kWaitMs));
    QCOMPARE(failed.first().first().value<QProcess::ProcessError>(), QProcess::WriteError);
    // One more write after the failure: neither it nor the earlier error may make the host count
    // the child as gone.
    host.sendEnterWriteMode();
    QVERIFY(host.isChildRunning());
}

void TestProcessHost::voteBlock()
{
    // With no block there to read, read() returns false and must leave the caller's buffer as it
    // was, which the filler text shows.
    QByteArray block("untouched");
    QVERIFY(!VloVoteBlockReader::read(&block));
    QCOMPARE(block, QByteArray("untouched"));

    // The child fills the block before it writes the event, so the vote signal means the block is
    // ready to read.
    FakeChildFolder folder({"voteblock 7", "write vlo_voteresult", "sleep 60000"});
    QWidget lesson;
    auto* host = new VloInteractionProcessWidget(&lesson);
    QSignalSpy vote(host, &VloInteractionProcessWidget::sigVoteResult);
    VLO_TRY_COMPARE_WITH_TIMEOUT(vote.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(VloVoteBlockReader::read(&block));
    QCOMPARE(block.size(), VloInteractionKeys::kVoteBlockSize);
    // The bytes count up from 7 and wrap at 256: index 248 holds 255, 249 holds 0, and 620 holds
    // 627 % 256 = 115. The cast to quint8 matters where char is signed, as 255 would otherwise
    // compare as -1.
    for (int i : {0, 1, 248, 249, 620})
        QCOMPARE(quint8(block.at(i)), quint8((7 + i) % 256));

    // The segment's name comes from TMPDIR: a test with another TMPDIR never sees this block.
    const QByteArray tmp = qgetenv("TMPDIR");
    QTemporaryDir other;
    qputenv("TMPDIR", other.path().toLocal8Bit());
    // The result is kept and checked only after TMPDIR is restored: a failing QVERIFY returns at
    // once and would leave the changed TMPDIR to whatever runs next.
    const bool seenElsewhere = VloVoteBlockReader::read(&block);
    qputenv("TMPDIR", tmp);
    QVERIFY(!seenElsewhere);
}

QTEST_MAIN(TestProcessHost)
#include "tst_processhost.moc"
