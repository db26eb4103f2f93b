/*
 * Runs a child process and judges how each run ended. The started signal opens a run by setting
 * m_started and clearing m_checked; the next start() or the destructor then checks its end, unless
 * the test already did. unexpectedEnd() compares that end with the stored expectation, which
 * carries over to later runs until another expect call changes it.
 */
#include "VloStartedProgram.h"

#include <QTest>

#include <csignal>
#include <cstring>

VloStartedProgram::VloStartedProgram(QObject* parent) : QProcess(parent)
{
    // Each start's end is checked anew.
    connect(this, &QProcess::started, this, [this]() {
        m_started = true;
        m_checked = false;
    });
}

VloStartedProgram::~VloStartedProgram()
{
    if (!m_started)
        return;
    // Outside a test function, or once the test has failed, only stop the program.
    const bool check = !m_checked && QTest::currentTestFunction() && !QTest::currentTestFailed();
    // Taken before the kill below, after which a program still running would look like one ended
    // by a signal.
    const QString unexpected = check ? unexpectedEnd() : QString();
    if (state() != NotRunning) {
        kill();
        waitForFinished(VloWait::kChildWaitMs);
    }
    // A failed check rather than QTest::qFail, so that an expected failure holds for it too.
    if (!unexpected.isEmpty())
        QTest::qVerify(false, "the started program ends as expected", qPrintable(unexpected), __FILE__,
                       __LINE__);
}

void VloStartedProgram::start(const QString& program, const QStringList& arguments, OpenMode mode)
{
    // Has to come first: starting again discards the earlier run's exit status and unread output.
    checkEarlierRun();
    QProcess::start(program, arguments, mode);
}

void VloStartedProgram::start(OpenMode mode)
{
    checkEarlierRun();
    QProcess::start(mode);
}

void VloStartedProgram::checkEarlierRun()
{
    if (!m_started || m_checked || !QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    const QString unexpected = unexpectedEnd();
    // Set whatever the outcome, so that this run is not judged a second time.
    m_checked = true;
    if (!unexpected.isEmpty())
        QTest::qVerify(false, "the earlier run ends as expected", qPrintable(unexpected), __FILE__, __LINE__);
}

void VloStartedProgram::expectExitCode(int code)
{
    m_exitCode = code;
    m_anyExitCode = false;
    m_signal = 0;
}

void VloStartedProgram::expectAnyExitCode()
{
    m_anyExitCode = true;
    m_signal = 0;
}

void VloStartedProgram::expectSignal(int signal)
{
    // A signal other than 0 outranks the exit code settings, which is why the other two expect
    // methods reset it.
    m_signal = signal;
}

void VloStartedProgram::killOnPurpose()
{
    if (state() != NotRunning) {
        kill();
        waitForFinished(VloWait::kChildWaitMs);
    }
    // Set after the wait, during which a program still starting may emit started and so clear the
    // mark.
    m_checked = true;
}

QString VloStartedProgram::unexpectedEnd()
{
    const QString ended = VloProgramCheck::ended(*this);
    if (ended.isEmpty())
        return QStringLiteral("%1 still runs at the end of the test: it was neither asked to close nor "
                              "ended on purpose")
            .arg(program());
    // With m_signal 15, only a crash exit with code 15 passes; with 0, only a normal exit does. A
    // failed start is ruled out first, since it leaves no real exit status to compare.
    const bool asExpected =
        error() != FailedToStart &&
        (m_signal ? exitStatus() == CrashExit && exitCode() == m_signal
                  : exitStatus() == NormalExit && (m_anyExitCode || exitCode() == m_exitCode));
    return asExpected ? QString() : ended + QStringLiteral("\n(expected: ") + expected() + QLatin1Char(')');
}

QString VloStartedProgram::expected() const
{
    if (m_signal)
        return QStringLiteral("signal %1 (%2)")
            .arg(m_signal)
            .arg(QString::fromLocal8Bit(strsignal(m_signal)));
    return m_anyExitCode ? QStringLiteral("a normal exit") : QStringLiteral("exit code %1").arg(m_exitCode);
}
