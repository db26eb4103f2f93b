#include "SuiteProgram.h"
#include "VloWait.h"

#include <QtTest>

#include <csignal>

// The classroom program killed (SIGKILL) while the teacher draws: the strokes stored so far
// leave storage.dat sound, and the next start runs although the killed program's single-instance
// segment is still there and an interaction program is left over.
class TestClassroomKill : public QObject
{
    Q_OBJECT

    SuiteProgram m_program;

private slots:
    void initTestCase()
    {
        if (!m_program.canRun())
            QSKIP("xdotool is not installed");
    }

    void killWhileDrawingThenStartAgain()
    {
        QVERIFY(m_program.copy());
        VloStartedProgram first;
        m_program.start(first);
        QVERIFY(m_program.enterLesson());

        // A teacher drawing stroke after stroke; the program is killed in the middle of it.
        VloStartedProgram hand;
        m_program.drawStrokes(hand, 40);
        // Killed once strokes are stored, while the hand still draws. A look at the database may
        // fail while the program writes to it, so one that saw strokes is enough.
        const auto strokesStored = [this] {
            return m_program.sqlcipher(QStringLiteral("select count(*) from T_VLO_TRAILS;"))
                       .value(0)
                       .toInt() > 0;
        };
        bool stored = false;
        VLO_TRY_VERIFY_WITH_TIMEOUT(stored = stored || strokesStored(), VloWait::kChildWaitMs);
        QVERIFY2(hand.state() == QProcess::Running, "the hand had finished all strokes before the kill");
        const qint64 pid = m_program.programPid();
        QVERIFY(pid > 0);
        // Killed on purpose (unshare, when it runs the program, reports that as its own failure).
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        VLO_TRY_VERIFY_WITH_TIMEOUT(!VloProgramCheck::ended(first).isEmpty(), VloWait::kChildWaitMs);
        first.endChecked();
        hand.killOnPurpose();
        // The hand was killed with the button down.
        m_program.xdotool({"mouseup", "1"});

        const QStringList check = m_program.sqlcipher(QStringLiteral("PRAGMA integrity_check;\n"
                                                                     "select count(*) from T_VLO_TRAILS;"));
        QCOMPARE(check.value(0), QStringLiteral("ok"));
        QVERIFY2(check.value(1).toInt() > 0, qPrintable(check.join('|')));

        // The next start, with an interaction program left over beside it.
        VloStartedProgram second;
        const bool leftover = m_program.startWithLeftover(second);
        const SuiteProgram::Window choice = m_program.waitForWindow(SuiteProgram::kClassChoice);
        QVERIFY2(!choice.id.isEmpty(), "the class choice did not show after the kill");
        if (leftover)
            VLO_TRY_VERIFY(!m_program.leftoverRuns());
        QVERIFY2(VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs),
                 "the class choice was not drawn");
        m_program.screenshot(QStringLiteral("kill-next-start"));
        m_program.leaveClassChoice(choice);
        // Leaving the class choice ends the program with 255.
        second.expectExitCode(255);
        VLO_VERIFY_ENDS(second);
        QCOMPARE(m_program.sqlcipher(QStringLiteral("PRAGMA integrity_check;")).value(0),
                 QStringLiteral("ok"));
    }
};

QTEST_MAIN(TestClassroomKill)
#include "tst_classroomkill.moc"
