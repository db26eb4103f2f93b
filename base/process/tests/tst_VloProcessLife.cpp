#include "VloParentDeath.h"
#include "VloProcStat.h"
#include "VloStartedProgram.h"
#include "VloTermNotifier.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

// SIGTERM as a Qt signal, a child that ends with its parent, and one bounded end whoever ends
// the program.
class tst_VloProcessLife : public QObject
{
    Q_OBJECT

private slots:
    void sigtermBecomesASignalOnTheEventLoop();
    void childFollowsOnlyTheParentItWasStartedBy_data();
    void childFollowsOnlyTheParentItWasStartedBy();
    void childEndsWhenItsParentEnds();
    void everyEndStopsTheServicesFirst_data();
    void everyEndStopsTheServicesFirst();
    void threadsCallingExitAtOnceEndItOnce_data();
    void threadsCallingExitAtOnceEndItOnce();

private:
    // Whether the process is gone or has ended and waits to be reaped.
    static bool ended(qint64 pid);
};

bool tst_VloProcessLife::ended(qint64 pid)
{
    const QList<QByteArray> stat = VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.value(0) == "Z";
}

void tst_VloProcessLife::sigtermBecomesASignalOnTheEventLoop()
{
    {
        VloTermNotifier notifier;
        QSignalSpy spy(&notifier, &VloTermNotifier::sigTerminate);
        QCOMPARE(::raise(SIGTERM), 0);
        // Nothing happens inside the handler itself: the signal comes from the event loop.
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(VloWait::kWaitMs));
        QCOMPARE(spy.count(), 1);
    }
    // Gone, it leaves SIGTERM's default action back.
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    QVERIFY(current.sa_handler == SIG_DFL);
}

void tst_VloProcessLife::childFollowsOnlyTheParentItWasStartedBy_data()
{
    QTest::addColumn<QString>("named"); // the environment's parent; "self" is this process
    QTest::addColumn<bool>("follows");
    QTest::newRow("parent named") << "self" << true;
    QTest::newRow("none named: the parent at start") << "" << true;
    // The named parent died before the child asked: the child belongs to another by now.
    QTest::newRow("another parent named") << "1" << false;
    QTest::newRow("a text that is no pid") << "x" << true;
}

void tst_VloProcessLife::childFollowsOnlyTheParentItWasStartedBy()
{
    QFETCH(QString, named);
    QFETCH(bool, follows);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(VloParentDeath::kParentVariable);
    if (!named.isEmpty())
        environment.insert(VloParentDeath::kParentVariable,
                           named == "self" ? QString::number(::getpid()) : named);
    VloStartedProgram child;
    child.setProcessEnvironment(environment);
    child.start(VLO_FOLLOWER, QStringList());
    QVERIFY(child.waitForStarted(VloWait::kChildWaitMs));
    if (follows) {
        QVERIFY(child.waitForReadyRead(VloWait::kChildWaitMs));
        QVERIFY(child.readAll().startsWith("following"));
        // It would follow this process to its end: the test ends it.
        child.killOnPurpose();
    } else {
        // A follower whose parent is not the one named ends at once with 3.
        child.expectExitCode(3);
        VLO_VERIFY_ENDS(child);
    }
}

void tst_VloProcessLife::childEndsWhenItsParentEnds()
{
    // A shell starts the follower, as its parent, and ends when its input closes.
    VloStartedProgram shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(VloParentDeath::kParentVariable);
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {"-c", "\"$0\" & read line", VLO_FOLLOWER});
    QVERIFY(shell.waitForStarted(VloWait::kChildWaitMs));
    QVERIFY(shell.waitForReadyRead(VloWait::kChildWaitMs));
    const QByteArray said = shell.readAll();
    QVERIFY2(said.startsWith("following "), said.constData());
    const qint64 follower = said.mid(10).trimmed().toLongLong();
    QVERIFY(follower > 0);
    QVERIFY(!ended(follower));

    // read ends with 1 at the end of its input, and so does the shell.
    shell.closeWriteChannel();
    shell.expectExitCode(1);
    VLO_VERIFY_ENDS(shell);
    const bool gone = VloWait::until([&] { return ended(follower); }, VloWait::kChildWaitMs);
    if (!gone)
        ::kill(pid_t(follower), SIGKILL);
    QVERIFY(gone);
}

void tst_VloProcessLife::everyEndStopsTheServicesFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("ran");

    // A library's exit() in the middle of the run: the stop, then the end, no library's handler.
    QTest::newRow("a library's exit") << "library-exit" << 3 << QStringList{"stop"};
    QTest::newRow("a library's exit, a thread left") << "library-exit-busy" << 3 << QStringList{"stop"};
    // The program's own end: the stop once; with every thread ended, the ordinary exit.
    QTest::newRow("main returns") << "return" << 5 << QStringList{"stop", "late handler", "handler"};
    QTest::newRow("main returns, a thread left") << "return-busy" << 5 << QStringList{"stop"};
    // An exit() after the end began waits for it, but not past the stop's bound: the owner's
    // status then, and no library's handler.
    QTest::newRow("an exit() beside a stop that never returns") << "late-exit" << 3 << QStringList{"stop"};
}

void tst_VloProcessLife::everyEndStopsTheServicesFirst()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QStringList, ran);
    VloStartedProgram ender;
    ender.expectExitCode(status);
    ender.start(QStringLiteral(VLO_ENDER), {how});
    VLO_VERIFY_ENDS(ender);
    QCOMPARE(QString::fromUtf8(ender.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), ran);
}

void tst_VloProcessLife::threadsCallingExitAtOnceEndItOnce_data()
{
    QTest::addColumn<int>("callers");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("3 threads") << 3;
    QTest::newRow("8 threads") << 8;
}

// However many threads call exit() at once while the storage thread stores, one of them stops the
// services and the process ends with their status: none ends by a signal or hangs, the stop runs
// once, and the storage holds every trail handed over, whole.
void tst_VloProcessLife::threadsCallingExitAtOnceEndItOnce()
{
    QFETCH(int, callers);
    // Most runs of the libraries' handlers beside the stop crash, but not all: many runs, a few
    // side by side.
    constexpr int kRuns = 50;
    constexpr int kSideBySide = 10;
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    for (int first = 0; first < kRuns; first += kSideBySide) {
        std::vector<std::unique_ptr<VloStartedProgram>> enders;
        QStringList storages;
        for (int run = first; run < first + kSideBySide; ++run) {
            const QString folder = folders.filePath(QString::number(run));
            QVERIFY(QDir().mkpath(folder));
            storages << folder + QStringLiteral("/storage.dat");
            enders.push_back(std::make_unique<VloStartedProgram>());
            enders.back()->expectExitCode(3);
            enders.back()->start(QStringLiteral(VLO_ENDER), {"threads", QString::number(callers), folder});
        }
        QList<QByteArray> stored;
        for (const std::unique_ptr<VloStartedProgram>& ender : enders) {
            VLO_VERIFY_ENDS(*ender);
            const QByteArray said = ender->readAllStandardOutput();
            const QList<QByteArray> lines = said.split('\n');
            QVERIFY2(lines.count() == 2 && lines.first().startsWith("stored "),
                     ("the stop did not run once to its end: it said \"" + said + '"').constData());
            stored << lines.first().mid(7);
        }
        // Every trail handed over is stored, each once, in a file that is whole.
        std::vector<std::unique_ptr<QProcess>> shells;
        for (const QString& storage : storages) {
            shells.push_back(std::make_unique<QProcess>());
            shells.back()->start(QStringLiteral(VLO_SQLCIPHER_TOOL), {"-batch", storage});
            shells.back()->write("PRAGMA key='fimbrask';\nselect 'rows';\nPRAGMA integrity_check;\n"
                                 "select count(*), count(distinct Trail_Unique), min(Trail_Unique),"
                                 " max(Trail_Unique) from T_VLO_TRAILS;\n");
            shells.back()->closeWriteChannel();
        }
        for (int i = 0; i < kSideBySide; ++i) {
            QVERIFY(shells[i]->waitForFinished(VloWait::kDiskWaitMs));
            const QByteArray out = shells[i]->readAllStandardOutput();
            const QByteArray rows = out.mid(out.indexOf("rows\n") + 5);
            const QByteArray& count = stored[i];
            QCOMPARE(rows, "ok\n" + count + '|' + count + "|1|" + count + '\n');
        }
    }
    qInfo("%d runs of %d threads calling exit() at once: none ended by a signal or hung, the storage "
          "whole",
          kRuns, callers);
}

QTEST_GUILESS_MAIN(tst_VloProcessLife)
#include "tst_VloProcessLife.moc"
