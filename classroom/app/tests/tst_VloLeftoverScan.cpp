#include "VloLeftoverProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using VloLeftoverProcesses::Process;

// The scan that ends interaction programs left over from an earlier run. Only the copies of
// `sleep` started here are ever ended, so other programs of this user are never touched even
// when their names match.
class tst_VloLeftoverScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void caseSensitiveSubstringOfTheExecutableName_data();
    void caseSensitiveSubstringOfTheExecutableName();
    void endsWithSigtermThenSigkill();
    void nullOrEmptyPatternFindsNothing();

private:
    // Starts a copy of sleep under the name; ignoreTerm makes it survive SIGTERM.
    QProcess* startCopy(const QString& name, bool ignoreTerm = false);
    static bool found(const QList<Process>& processes, qint64 pid);
    static QList<Process> only(const QList<Process>& processes, const QList<QProcess*>& ours);

    QTemporaryDir m_dir;
    QList<QProcess*> m_started;
};

void tst_VloLeftoverScan::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_VloLeftoverScan::cleanup()
{
    for (QProcess* process : m_started) {
        process->kill();
        process->waitForFinished(2000);
        delete process;
    }
    m_started.clear();
}

QProcess* tst_VloLeftoverScan::startCopy(const QString& name, bool ignoreTerm)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        QFile::copy("/bin/sleep", path);
    auto* process = new QProcess;
    if (ignoreTerm) // an ignored signal stays ignored across exec
        process->start("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 60", path});
    else
        process->start(path, {"60"});
    process->waitForStarted();
    m_started << process;
    // Wait until the process runs the copy itself.
    QElapsedTimer waited;
    waited.start();
    while (QFile::symLinkTarget(QString("/proc/%1/exe").arg(process->processId())) != path &&
           waited.elapsed() < 5000)
        QTest::qWait(10);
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

void tst_VloLeftoverScan::caseSensitiveSubstringOfTheExecutableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("inside the name") << "xInteractiony" << true;
    QTest::newRow("the whole name") << "Interaction" << true;
    QTest::newRow("lower case") << "interaction" << false;
    QTest::newRow("upper case") << "INTERACTION" << false;
    QTest::newRow("cut short") << "Interactio" << false;
}

void tst_VloLeftoverScan::caseSensitiveSubstringOfTheExecutableName()
{
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QProcess* copy = startCopy(name);
    // A neighbour that always matches, so a scan that finds nothing at all cannot pass.
    QProcess* neighbour = startCopy("zzInteraction");
    const QList<Process> scan = VloLeftoverProcesses::find("Interaction");
    QCOMPARE(found(scan, copy->processId()), matches);
    QVERIFY(found(scan, neighbour->processId()));
    QVERIFY(!found(scan, QCoreApplication::applicationPid()));

    QCOMPARE(VloLeftoverProcesses::end(only(scan, {copy, neighbour})), matches ? 2 : 1);
    QVERIFY(neighbour->waitForFinished(3000));
    if (matches) {
        QVERIFY(copy->waitForFinished(3000));
        QCOMPARE(copy->exitStatus(), QProcess::CrashExit); // ended by a signal
    } else {
        QVERIFY(!copy->waitForFinished(300));
        QCOMPARE(copy->state(), QProcess::Running);
    }
}

void tst_VloLeftoverScan::endsWithSigtermThenSigkill()
{
    QProcess* polite = startCopy("politeInteraction");
    QProcess* stubborn = startCopy("stubbornInteraction", true);
    const QList<Process> scan = only(VloLeftoverProcesses::find("Interaction"), {polite, stubborn});
    QCOMPARE(scan.size(), 2);

    QElapsedTimer took;
    took.start();
    QCOMPARE(VloLeftoverProcesses::end(scan, 2000), 2);
    QVERIFY(polite->waitForFinished(3000));
    QVERIFY(stubborn->waitForFinished(3000));
    // The stubborn one outlived SIGTERM and the whole grace time.
    QVERIFY(took.elapsed() >= 1900);
    QVERIFY(VloLeftoverProcesses::find("politeInteraction").isEmpty());
    QVERIFY(VloLeftoverProcesses::find("stubbornInteraction").isEmpty());
}

void tst_VloLeftoverScan::nullOrEmptyPatternFindsNothing()
{
    QProcess* copy = startCopy("anything");
    QVERIFY(VloLeftoverProcesses::find(QString()).isEmpty());
    killProcessesByName(nullptr);
    QVERIFY(!copy->waitForFinished(200));
    QVERIFY(found(VloLeftoverProcesses::find("anything"), copy->processId()));
}

QTEST_GUILESS_MAIN(tst_VloLeftoverScan)
#include "tst_VloLeftoverScan.moc"
