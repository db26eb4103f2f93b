#pragma once

#include "VloProgramCheck.h"
#include "VloWait.h"

#include <QProcess>
#include <QString>

// A program a test starts, whose end the test looks at: a program that crashes, or ends otherwise
// than expected, fails the test, naming its exit status (or signal) and the last lines of its
// output. That holds for a crash at exit too, since the end is checked once the program has ended:
// by VLO_VERIFY_ENDS or VLO_VERIFY_CLOSES where the test stops it, or else when the object goes at
// the end of the test function. A program that still runs then was neither asked to close nor
// ended on purpose: it is killed, and the test fails saying so.
//
// The expected end is a normal exit with code 0, or what expectExitCode or expectSignal says. A
// program the test kills on purpose says so through killOnPurpose (or expectSignal before it sends
// the signal itself). Once the test has failed for another reason, the end is not checked again:
// the program is only stopped.
class VloStartedProgram : public QProcess
{
public:
    explicit VloStartedProgram(QObject* parent = nullptr);
    ~VloStartedProgram() override;

    // A start after an earlier run of this object first checks that run's end, unless the test
    // looked at it already: an object used for several runs would otherwise see only the last.
    using QProcess::start;
    void start(const QString& program, const QStringList& arguments, OpenMode mode = ReadWrite);
    void start(OpenMode mode = ReadWrite);

    // The end the test expects: a normal exit with this code.
    void expectExitCode(int code);
    // The end the test expects: a normal exit, whatever its code (which the test reads itself).
    void expectAnyExitCode();
    // The end the test expects: by this signal, which the test sends itself (or provokes).
    void expectSignal(int signal);
    // Kills the program on purpose and waits for its end, which is not checked then. (A start
    // after it is checked again.)
    void killOnPurpose();

    // Empty when the program has ended as expected; otherwise what went otherwise: still running,
    // or how it ended, with the last lines of its output and what was expected.
    QString unexpectedEnd();
    // Marks the end as looked at: the object's end no longer checks it again.
    void endChecked() { m_checked = true; }

private:
    QString expected() const;
    void checkEarlierRun();

    bool m_started = false;
    bool m_checked = false;
    int m_exitCode = 0;
    bool m_anyExitCode = false;
    int m_signal = 0;
};

// Waits up to `timeoutMs` for `program` (a VloStartedProgram) to end, then fails, naming its
// status and last lines, unless it ended as expected.
#define VLO_VERIFY_ENDS_WITH_TIMEOUT(program, timeoutMs)                                                     \
    do {                                                                                                     \
        VloWait::until([&]() { return !VloProgramCheck::ended(program).isEmpty(); }, timeoutMs);             \
        const QString vlo_unexpected = (program).unexpectedEnd();                                            \
        (program).endChecked();                                                                              \
        if (!QTest::qVerify(vlo_unexpected.isEmpty(), #program " ends as expected",                          \
                            qPrintable(vlo_unexpected), __FILE__, __LINE__))                                 \
            return;                                                                                          \
    } while (false)

#define VLO_VERIFY_ENDS(program) VLO_VERIFY_ENDS_WITH_TIMEOUT(program, VloWait::kChildWaitMs)

// Asks `program` to close (SIGTERM) and checks its end as VLO_VERIFY_ENDS does.
#define VLO_VERIFY_CLOSES(program)                                                                           \
    do {                                                                                                     \
        (program).terminate();                                                                               \
        VLO_VERIFY_ENDS(program);                                                                            \
    } while (false)
