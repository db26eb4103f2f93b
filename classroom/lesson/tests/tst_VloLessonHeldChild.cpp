// The lesson's close with an interaction program that SIGKILL does not end (held in the kernel,
// say by a stalled disk). Such a child is played by holding the host's SIGKILL back: this program
// defines kill(), which QProcess calls and which the executable's exported symbol takes over, and
// keeps every SIGKILL meant for the child instead of sending it.
#include "CVelloToolBar.h"
#include "FakeChildFolder.h"
#include "MainUI.h"
#include "VloClassMainWindow.h"
#include "VloHandle.h"
#include "VloInteractionProcessWidget.h"
#include "VloModalAnswer.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<pid_t> g_child{0};
std::atomic<int> g_termsSent{0};
std::atomic<int> g_killsHeld{0};

int sendSignal(pid_t pid, int signal)
{
    return int(::syscall(SYS_kill, pid, signal));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int kill(pid_t pid, int signal)
{
    if (pid <= 0 || pid != g_child)
        return sendSignal(pid, signal);
    if (signal == SIGKILL) {
        ++g_killsHeld;
        return 0;
    }
    if (signal == SIGTERM)
        ++g_termsSent;
    return sendSignal(pid, signal);
}

class tst_VloLessonHeldChild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void closeAfterExitSendsNothing_data();
    void closeAfterExitSendsNothing();
};

void tst_VloLessonHeldChild::initTestCase()
{
    QCOMPARE(initVloHandle(), 0);
}

void tst_VloLessonHeldChild::cleanupTestCase()
{
    uninitVloHandle();
}

void tst_VloLessonHeldChild::cleanup()
{
    // The child that SIGKILL "did not end" ends now for real.
    const pid_t child = g_child.exchange(0);
    if (child > 0)
        sendSignal(child, SIGKILL);
    g_termsSent = 0;
    g_killsHeld = 0;
}

void tst_VloLessonHeldChild::closeAfterExitSendsNothing_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::newRow("window's close") << false;
    QTest::newRow("window's close and SIGTERM") << true;
}

// Exit's close runs out its bounds on a child that outlives SIGKILL; as it ends, the window's
// close (and a SIGTERM to the program) come. The child gets one SIGTERM and one SIGKILL, and the
// lesson closes without a second round of bounds.
void tst_VloLessonHeldChild::closeAfterExitSendsNothing()
{
    QFETCH(bool, terminated);
    using H = VloInteractionProcessWidget;
    FakeChildFolder folder({"ignoreterm", "nowindow", "sleep 60000"});
    MainUI ui;
    VloClassMainWindow* lesson = ui.lessonWindow();
    ui.resize(1280, 800);
    ui.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui));
    QVERIFY(folder.waitForLine("start args 1"));
    auto* process = lesson->interactionHost()->findChild<QProcess*>();
    QVERIFY(process && process->processId() > 0);
    g_child = pid_t(process->processId());

    QSignalSpy childClosed(lesson, &VloClassMainWindow::sigInteractionClosed);
    QSignalSpy closed(lesson, &VloClassMainWindow::sigClosed);
    connect(lesson, &VloClassMainWindow::sigInteractionClosed, &ui, [&ui, lesson, terminated] {
        ui.close();
        if (terminated)
            lesson->terminate();
    });
    VloModalAnswer question(VloModalAnswer::clickButton("okBtn"));
    QElapsedTimer clock;
    clock.start();
    emit lesson->toolBar()->sigClickedExit();
    QVERIFY2(question.done(), qPrintable(question.failure()));
    // Without a window to ask, SIGTERM is the close's request, with the close's bound.
    const int bounds = H::kCloseWaitMs + H::kKillWaitMs;
    VLO_TRY_VERIFY_WITH_TIMEOUT(!childClosed.isEmpty(), bounds + VloWait::kSlackMs);
    QCOMPARE(g_termsSent.load(), 1);
    QCOMPARE(g_killsHeld.load(), 1);
    // What is left is the trail-save thread's end.
    VLO_TRY_VERIFY(!closed.isEmpty());
    qInfo("the lesson closed %lld ms after Exit (the child's bounds: %d ms); %d SIGTERM, %d SIGKILL sent",
          clock.elapsed(), bounds, g_termsSent.load(), g_killsHeld.load());
    VLO_TRY_VERIFY(!ui.isVisible());
    QCOMPARE(g_termsSent.load(), 1);
    QCOMPARE(g_killsHeld.load(), 1);
    QCOMPARE(folder.log().filter(QStringLiteral("term ignored")).size(), 1);
}

QTEST_MAIN(tst_VloLessonHeldChild)
#include "tst_VloLessonHeldChild.moc"
