#include "VloStartedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The processes running `program` (a canonical path), seen from here whatever their namespace.
QList<pid_t> processesOf(const QString& program)
{
    QList<pid_t> found;
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            found << pid_t(pid.toInt());
    }
    return found;
}

} // namespace

// The demo as `scripts/run.sh --demo` starts it: its folder is a copy of the program folder
// with settings of its own, and the classroom program started there logs into that folder.
// The script runs from a scratch tree (its build step a no-op, the build's program folder
// linked in), so that the test neither builds nor touches the build's own demo folder.
class TestDemoLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoLogsIntoItsFolder_data();
    void demoLogsIntoItsFolder();

private:
    QString m_bin;
    bool m_ownNamespace = false;
};

void TestDemoLog::initTestCase()
{
    m_bin = qEnvironmentVariable("VLO_APP_BIN");
    if (!QFile::exists(m_bin + "/Vellopen_Class") || !QFile::exists(m_bin + "/vlo_demo_class"))
        QSKIP("the classroom program or the demo class writer was not built");
    // In a process namespace of its own the program's scan for leftover interaction programs
    // cannot end those of other tests.
    m_ownNamespace = QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) == 0;
}

void TestDemoLog::demoLogsIntoItsFolder_data()
{
    QTest::addColumn<QByteArray>("ownConfiguration"); // of a demo folder from an earlier start
    QTest::addColumn<QString>("log");
    QTest::newRow("first start") << QByteArray() << QStringLiteral("logs/vellopen.log");
    QTest::newRow("the demo's own configuration stays")
        << QByteArray("log4j.rootLogger=INFO, file\nlog4j.appender.file.File=logs/demo-own.log\n")
        << QStringLiteral("logs/demo-own.log");
}

void TestDemoLog::demoLogsIntoItsFolder()
{
    QFETCH(QByteArray, ownConfiguration);
    QFETCH(QString, log);

    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QString scripts = tree.filePath("scripts");
    QVERIFY(QDir().mkpath(scripts));
    QVERIFY(QFile::copy(QStringLiteral(VLO_SOURCE_DIR "/scripts/run.sh"), scripts + "/run.sh"));
    QVERIFY(writeFile(scripts + "/build.sh", "#!/bin/sh\nexit 0\n"));
    QVERIFY(QFile::setPermissions(scripts + "/build.sh", QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(QStringLiteral(VLO_SOURCE_DIR "/devices"), tree.filePath("devices")));
    QVERIFY(QDir().mkpath(tree.filePath("build")));
    QVERIFY(QFile::link(m_bin, tree.filePath("build/bin")));
    // /proc names programs by their canonical paths.
    const QString demo = QDir(tree.path()).canonicalPath() + "/build/demo";
    if (!ownConfiguration.isNull())
        QVERIFY(writeFile(demo + "/log4qt.properties", ownConfiguration));

    VloStartedProgram run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VLO_BUILD_DIR", tree.filePath("build"));
    env.insert("HOME", tree.filePath("home"));
    run.setProcessEnvironment(env);
    // The script, the program and the pens' feeder in a process group of their own, all ended
    // with it if the test fails; in a process namespace too where the system allows one.
    const QStringList script = {"bash", scripts + "/run.sh", "--demo"};
    if (m_ownNamespace)
        run.start("unshare", QStringList{"--pid", "--fork", "--kill-child", "--mount-proc"} + script);
    else
        run.start("setsid", script);
    QVERIFY(run.waitForStarted());
    auto stop = qScopeGuard([&run] {
        if (run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(run.processId()), SIGKILL);
            run.killOnPurpose();
        }
    });

    // The log file is opened at start-up, before the class choice shows; then the program is
    // ended as a session's logout ends it, which it logs.
    const QString logPath = demo + "/" + log;
    QList<pid_t> program;
    // run.sh builds first when needed: a stated multiple of a started program's bound.
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(
        run, QFile::exists(logPath) && !(program = processesOf(demo + "/Vellopen_Class")).isEmpty(),
        2 * VloWait::kChildWaitMs);
    for (pid_t pid : program)
        ::kill(pid, SIGTERM);
    // The script ends with the program, normally: SIGTERM at the class choice ends the program as
    // leaving the choice does, with 255.
    run.expectExitCode(255);
    VLO_VERIFY_ENDS(run);

    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
    QVERIFY2(!errors.contains("log configuration not readable"), qPrintable(errors));
    QVERIFY2(fileBytes(logPath).contains("SIGTERM: the program ends as at exit"),
             qPrintable(QString::fromUtf8(fileBytes(logPath)) + errors));
    if (!ownConfiguration.isNull())
        QCOMPARE(fileBytes(demo + "/log4qt.properties"), ownConfiguration);
}

QTEST_MAIN(TestDemoLog)
#include "tst_demolog.moc"
