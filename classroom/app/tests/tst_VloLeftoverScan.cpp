#include "VloLeftoverProcesses.h"
#include "VloProgramCheck.h"
#include "VloStartedProgram.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using VloLeftoverProcesses::Process;

// The scan that ends interaction programs left over from an earlier run: only this application
// folder's own program. Only the copies of `sleep` started here are ever ended.
class tst_VloLeftoverScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void onlyThisFoldersOwnExecutable_data();
    void onlyThisFoldersOwnExecutable();
    void foundThroughLinksAndAfterItsFileWasReplaced();
    void endsWithSigtermThenSigkill();
    void nullOrEmptyPatternFindsNothing();

private:
    // Starts a copy of sleep under the name; ignoreTerm makes it survive SIGTERM.
    VloStartedProgram* startCopy(const QString& name, bool ignoreTerm = false);
    static bool found(const QList<Process>& processes, qint64 pid);
    static QList<Process> only(const QList<Process>& processes, const QList<QProcess*>& ours);

    QTemporaryDir m_dir;
    QList<VloStartedProgram*> m_started;
};

void tst_VloLeftoverScan::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_VloLeftoverScan::cleanup()
{
    // What the scans left running the test ends itself.
    for (VloStartedProgram* process : m_started) {
        process->killOnPurpose();
        delete process;
    }
    m_started.clear();
}

VloStartedProgram* tst_VloLeftoverScan::startCopy(const QString& name, bool ignoreTerm)
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    if (!QFile::exists(path))
        QFile::copy("/bin/sleep", path);
    auto* process = new VloStartedProgram;
    if (ignoreTerm) // an ignored signal stays ignored across exec
        process->start("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 60", path});
    else
        process->start(path, {"60"});
    process->waitForStarted();
    m_started << process;
    // Wait until the process runs the copy itself.
    VloWait::until(
        [&] { return QFile::symLinkTarget(QString("/proc/%1/exe").arg(process->processId())) == path; },
        VloWait::kWaitMs);
    return process;
}

bool tst_VloLeftoverScan::found(const QList<Process>& processes, qint64 pid)
{
    for (const Process& process : processes) {
        if (process.pid == pid)
            return true;
    }
    return false;
}

QList<Process> tst_VloLeftoverScan::only(const QList<Process>& processes, const QList<QProcess*>& ours)
{
    QList<Process> kept;
    for (const Process& process : processes) {
        for (QProcess* own : ours) {
            if (own->processId() == process.pid)
                kept << process;
        }
    }
    return kept;
}

void tst_VloLeftoverScan::onlyThisFoldersOwnExecutable_data()
{
    // Copies of sleep: "folder/name" runs a copy in this test's folder, "other/name" one in a
    // second folder of the same name's program.
    QTest::addColumn<QString>("copy");
    QTest::addColumn<bool>("matches");
    QTest::newRow("this folder's own") << "folder/Interaction" << true;
    QTest::newRow("the name inside another") << "folder/xInteractiony" << false;
    QTest::newRow("the name at the start") << "folder/InteractionNotes" << false;
    QTest::newRow("lower case") << "folder/interaction" << false;
    QTest::newRow("another folder's") << "other/Interaction" << false;
}

void tst_VloLeftoverScan::onlyThisFoldersOwnExecutable()
{
    QFETCH(QString, copy);
    QFETCH(bool, matches);
    VloStartedProgram* process = startCopy(copy);
    // This folder's own program always runs beside it, so a scan that finds nothing at all
    // cannot pass.
    VloStartedProgram* own = copy == "folder/Interaction" ? process : startCopy("folder/Interaction");
    const QList<Process> scan = VloLeftoverProcesses::find(m_dir.filePath("folder/Interaction"));
    QCOMPARE(found(scan, process->processId()), matches);
    QVERIFY(found(scan, own->processId()));
    QVERIFY(!found(scan, QCoreApplication::applicationPid()));

    const QList<QProcess*> ours = process == own ? QList<QProcess*>{own} : QList<QProcess*>{process, own};
    QCOMPARE(VloLeftoverProcesses::end(only(scan, ours)), 1);
    own->expectSignal(SIGTERM);
    VLO_VERIFY_ENDS(*own);
    // The scan waits for the programs it ends: any other it had ended would be gone by now.
    if (!matches)
        VLO_VERIFY_RUNNING(*process);
}

void tst_VloLeftoverScan::foundThroughLinksAndAfterItsFileWasReplaced()
{
    VloStartedProgram* old = startCopy("folder/Interaction");
    // A rebuild replaces the file while the old program still runs.
    QVERIFY(QFile::remove(m_dir.filePath("folder/Interaction")));
    QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath("folder/Interaction")));
    QVERIFY(found(VloLeftoverProcesses::find(m_dir.filePath("folder/Interaction")), old->processId()));
    // The application folder reached through a link is the same folder.
    QVERIFY(QFile::link(m_dir.filePath("folder"), m_dir.filePath("link")));
    VloStartedProgram* current = startCopy("folder/Interaction");
    const QList<Process> scan = VloLeftoverProcesses::find(m_dir.filePath("link/Interaction"));
    QVERIFY(found(scan, old->processId()));
    QVERIFY(found(scan, current->processId()));
}

void tst_VloLeftoverScan::endsWithSigtermThenSigkill()
{
    VloStartedProgram* polite = startCopy("polite/Interaction");
    VloStartedProgram* stubborn = startCopy("stubborn/Interaction", true);
    const QList<Process> scan = only(VloLeftoverProcesses::find(m_dir.filePath("polite/Interaction")) +
                                         VloLeftoverProcesses::find(m_dir.filePath("stubborn/Interaction")),
                                     {polite, stubborn});
    QCOMPARE(scan.size(), 2);

    QElapsedTimer took;
    took.start();
    QCOMPARE(VloLeftoverProcesses::end(scan, 2000), 2);
    polite->expectSignal(SIGTERM);
    VLO_VERIFY_ENDS(*polite);
    stubborn->expectSignal(SIGKILL);
    VLO_VERIFY_ENDS(*stubborn);
    // The stubborn one outlived SIGTERM and the whole grace time.
    QVERIFY(took.elapsed() >= 1900);
    QVERIFY(VloLeftoverProcesses::find(m_dir.filePath("polite/Interaction")).isEmpty());
    QVERIFY(VloLeftoverProcesses::find(m_dir.filePath("stubborn/Interaction")).isEmpty());
}

void tst_VloLeftoverScan::nullOrEmptyPatternFindsNothing()
{
    VloStartedProgram* copy = startCopy("anything");
    QVERIFY(VloLeftoverProcesses::find(QString()).isEmpty());
    killProcessesByName(nullptr);
    killProcessesByName("");
    // Each returns after waiting for what it ended: the copy it would have ended is gone by now.
    VLO_VERIFY_RUNNING(*copy);
    QVERIFY(found(VloLeftoverProcesses::find(m_dir.filePath("anything")), copy->processId()));
}

QTEST_GUILESS_MAIN(tst_VloLeftoverScan)
#include "tst_VloLeftoverScan.moc"
