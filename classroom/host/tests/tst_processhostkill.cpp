// The host and a child that SIGKILL does not end (held in the kernel, say by a stalled disk).
// Such a child is played here by holding the host's SIGKILL back: this program defines kill(),
// which QProcess calls and which the executable's exported symbol takes over, and keeps every
// SIGKILL meant for a child of this process instead of sending it.
#include "FakeChildFolder.h"
#include "VloInteractionProcessWidget.h"
#include "VloProcStat.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_killsHeld{0};
std::atomic<int> g_termsSent{0};
std::atomic<pid_t> g_heldChild{0};

bool isChildOfThisProcess(pid_t pid)
{
    return VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid)).value(1).toLongLong() == ::getpid();
}

int sendSignal(pid_t pid, int signal)
{
    return int(::syscall(SYS_kill, pid, signal));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int kill(pid_t pid, int signal)
{
    if (signal == SIGKILL && pid > 0 && isChildOfThisProcess(pid)) {
        g_heldChild = pid;
        ++g_killsHeld;
        return 0;
    }
    if (signal == SIGTERM && pid > 0 && isChildOfThisProcess(pid))
        ++g_termsSent;
    return sendSignal(pid, signal);
}

class TestProcessHostKill : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_killsHeld = 0;
        g_termsSent = 0;
    }
    void cleanup()
    {
        // The child that SIGKILL "did not end" ends now for real.
        const pid_t child = g_heldChild.exchange(0);
        if (child > 0) {
            sendSignal(child, SIGKILL);
            VLO_TRY_VERIFY(sendSignal(child, 0) != 0 || !isChildOfThisProcess(child));
        }
    }

    void killIsSentOnce_data()
    {
        QTest::addColumn<bool>("stepRanOut");
        // The host goes while it waits for the child after SIGKILL: the destructor waits what is
        // left of that step, then lets the child go.
        QTest::newRow("destroyed in SIGKILL's step") << false;
        // SIGKILL's step ran out during the lesson; the host goes later and has nothing to wait for.
        QTest::newRow("SIGKILL's step ran out before") << true;
    }

    // A child that ignores SIGTERM gets SIGKILL once. The host never sends it again nor waits for
    // the child again, also when it goes, and its end comes within the steps' bounds.
    void killIsSentOnce()
    {
        QFETCH(bool, stepRanOut);
        FakeChildFolder folder({"ignoreterm", "nowindow", "sleep 60000"});
        QWidget lesson;
        auto* host = new VloInteractionProcessWidget(&lesson);
        QVERIFY(folder.waitForLine("start args 1"));
        host->terminateChild();
        QVERIFY(folder.waitForLine("term ignored"));
        QElapsedTimer killed;
        VLO_TRY_VERIFY_WITH_TIMEOUT(g_killsHeld == 1,
                                    VloInteractionProcessWidget::kTerminateWaitMs + VloWait::kSlackMs);
        killed.start();
        if (stepRanOut) {
            // The step's end is logged; the child still runs and is not asked again.
            VLO_TRY_VERIFY_WITH_TIMEOUT(killed.elapsed() >
                                            VloInteractionProcessWidget::kKillWaitMs + VloWait::kPaintSlackMs,
                                        VloInteractionProcessWidget::kKillWaitMs + VloWait::kSlackMs);
        }
        QVERIFY(host->isChildRunning());
        QElapsedTimer destroying;
        destroying.start();
        delete host;
        const qint64 took = destroying.elapsed();
        const qint64 left = stepRanOut ? 0 : VloInteractionProcessWidget::kKillWaitMs;
        qInfo("the host went %lld ms after it began to go, %lld ms after SIGKILL; %d SIGKILL sent", took,
              killed.elapsed(), g_killsHeld.load());
        QCOMPARE(g_killsHeld.load(), 1);
        QVERIFY2(took < left + VloWait::kSlackMs,
                 qPrintable(QStringLiteral("the host took %1 ms to go").arg(took)));
        // The child was let go, not ended: it still runs, and was sent SIGTERM once.
        QCOMPARE(sendSignal(g_heldChild, 0), 0);
        QCOMPARE(folder.log().filter(QStringLiteral("term ignored")).size(), 1);
    }

    void laterCloseSendsNothing_data()
    {
        QTest::addColumn<bool>("stepRanOut");
        // The close under way reports its end once, when SIGKILL's bound runs out.
        QTest::newRow("asked again in SIGKILL's step") << false;
        // Exit's close is over; the window's close and a SIGTERM to the program come after it.
        QTest::newRow("asked again after SIGKILL's step") << true;
    }

    // Exit's close of a child that outlives SIGKILL, then the window's close, a SIGTERM to the
    // program and the lesson's kill once SIGTERM's bound has passed: the child gets one SIGTERM
    // and one SIGKILL, and each later call only reports the close as over.
    void laterCloseSendsNothing()
    {
        QFETCH(bool, stepRanOut);
        using H = VloInteractionProcessWidget;
        FakeChildFolder folder({"ignoreterm", "nowindow", "sleep 60000"});
        QWidget lesson;
        H host(&lesson);
        QVERIFY(folder.waitForLine("start args 1"));
        QSignalSpy closed(&host, &H::sigChildClosed);
        QElapsedTimer clock;
        clock.start();
        // Without a window to ask, SIGTERM is the close's request, with the close's bound.
        host.closeChild();
        VLO_TRY_VERIFY_WITH_TIMEOUT(g_killsHeld == 1, H::kCloseWaitMs + VloWait::kSlackMs);
        if (stepRanOut)
            VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, H::kKillWaitMs + VloWait::kSlackMs);
        // The step's end comes through this thread's event loop: none turned since the check.
        else if (!closed.isEmpty())
            QSKIP("the machine held the test past SIGKILL's step");
        host.closeChild();
        host.terminateChild();
        host.killChild();
        QCOMPARE(g_termsSent.load(), 1);
        QCOMPARE(g_killsHeld.load(), 1);
        // After the step each call is answered (queued); in it, the close's own end answers them.
        const int reports = stepRanOut ? 4 : 1;
        VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), reports, H::kKillWaitMs + VloWait::kSlackMs);
        qInfo("the close was over %lld ms after Exit's close began (its bounds: %d ms); %d SIGTERM, "
              "%d SIGKILL sent",
              clock.elapsed(), H::kCloseWaitMs + H::kKillWaitMs, g_termsSent.load(), g_killsHeld.load());
        QCoreApplication::processEvents();
        QCOMPARE(closed.count(), reports);
        QCOMPARE(g_termsSent.load(), 1);
        QCOMPARE(g_killsHeld.load(), 1);
        QCOMPARE(folder.log().filter(QStringLiteral("term ignored")).size(), 1);
        QVERIFY(host.isChildRunning());
    }

    // The close that SIGKILL ended belongs to that child: once it has gone, a new child starts on
    // the next round and its close takes every step again.
    void newChildAfterKilledOne()
    {
        using H = VloInteractionProcessWidget;
        FakeChildFolder folder({"ignoreterm", "nowindow", "sleep 60000"});
        QWidget lesson;
        H host(&lesson);
        QVERIFY(folder.waitForLine("start args 1"));
        QSignalSpy closed(&host, &H::sigChildClosed);
        QSignalSpy ended(&host, &H::sigProcessExit);
        host.closeChild();
        VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, H::kCloseWaitMs + H::kKillWaitMs + VloWait::kSlackMs);
        // The kernel lets the first child go at last.
        const pid_t first = g_heldChild.exchange(0);
        QVERIFY(first > 0);
        sendSignal(first, SIGKILL);
        VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kChildWaitMs);
        QCOMPARE(closed.count(), 1);

        // The next child ends on SIGTERM, the close's request.
        QVERIFY(folder.setScript({"nowindow", "sleep 60000"}));
        QVERIFY(host.embedChildWindow() & H::StartedNow);
        QVERIFY(folder.waitForLine("start args 1"));
        host.closeChild();
        QCOMPARE(g_termsSent.load(), 2);
        VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 2, H::kCloseWaitMs + VloWait::kSlackMs);
        QVERIFY(folder.waitForLine("term"));
        QVERIFY(!host.isChildRunning());
        QCOMPARE(g_killsHeld.load(), 1);
    }
};

QTEST_MAIN(TestProcessHostKill)
#include "tst_processhostkill.moc"
