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
    return sendSignal(pid, signal);
}

class TestProcessHostKill : public QObject
{
    Q_OBJECT

private slots:
    void init() { g_killsHeld = 0; }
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
};

QTEST_MAIN(TestProcessHostKill)
#include "tst_processhostkill.moc"
