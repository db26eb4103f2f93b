#include "VloLessonScreen.h"
#include "VloProcStat.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloServerWindows.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloWindowManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <csignal>

// The classroom program with its real interaction program on an X server of its own, when a new
// interaction program is held up at its start: stopped before it makes its window, and let go
// only after the lesson window has given up looking for it. Its window must still become the
// write round's panel, and go with the round, instead of standing over the lesson's Write and
// Vote for the rest of the lesson; under a window manager too. The X server's own window tree is
// the judge.
class tst_ClassroomLateChildWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lateWindowIsTheRoundsPanel_data();
    void lateWindowIsTheRoundsPanel();

private:
    using Window = VloXdotool::Window;

    // The running interaction programs, and the stand-in stopped at its start, as pids of this
    // test's view of /proc.
    QStringList childProcesses() const;
    QString stoppedChild() const;
    // The lesson's tips on screen (each a window of its own).
    int tipCount() const;

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("classroom_late_child_")};
};

namespace {
// The driver: a gateway plugged in and ready; a write round (command 4) is the receiver's state
// 3 until its end (command 5). Each interaction program plays it from its start.
const char kDriverScript[] = "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                             "wait send=4\ngateway 3\nwait send=5\ngateway 1\n";

// Stands in for the interaction program: stops itself once when a file beside it asks for that,
// then becomes the program (same pid, so the same _NET_WM_PID).
const char kStandIn[] = "#!/bin/sh\n"
                        "if [ -e \"$0.stop\" ]; then\n"
                        "    rm -f \"$0.stop\"\n"
                        "    kill -STOP $$\n"
                        "fi\n"
                        "exec \"$0.bin\" \"$@\"\n";

// The naming dialog (20 pixels less each way without a compositing manager), its name box and
// its Save button from its centre.
const QSize kNaming(480, 270);
const QPoint kNamingEdit(31, 32);
const QPoint kNamingSave(170, 86);
// A tip's height.
const int kTipHeight = 60;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

void tst_ClassroomLateChildWindow::initTestCase()
{
    if (!m_program.xdotool().available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
}

QStringList tst_ClassroomLateChildWindow::childProcesses() const
{
    const QString child = QFileInfo(m_program.filePath("Interaction.bin")).canonicalFilePath();
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == child)
            found << pid;
    }
    return found;
}

QString tst_ClassroomLateChildWindow::stoppedChild() const
{
    const QByteArray standIn = m_program.filePath("Interaction").toUtf8();
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        const QList<QByteArray> arguments = readFile(QString("/proc/%1/cmdline").arg(pid)).split('\0');
        if (arguments.contains(standIn) &&
            VloProcStat::fields(QString("/proc/%1/stat").arg(pid)).value(0) == "T")
            return pid;
    }
    return QString();
}

int tst_ClassroomLateChildWindow::tipCount() const
{
    const QList<Window> windows = m_xdo.windows({"--class", "Vellopen_Class"});
    return int(std::count_if(windows.begin(), windows.end(),
                             [](const Window& window) { return window.geometry.height() == kTipHeight; }));
}

void tst_ClassroomLateChildWindow::lateWindowIsTheRoundsPanel_data()
{
    QTest::addColumn<bool>("managed");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void tst_ClassroomLateChildWindow::lateWindowIsTheRoundsPanel()
{
    QFETCH(bool, managed);
    VloWindowManager manager;
    if (managed) {
        if (!VloWindowManager::available())
            QSKIP("openbox is not installed");
        QVERIFY2(manager.start(VloWait::kChildWaitMs), "openbox did not start");
    }
    QVERIFY(m_program.copy(kDriverScript));
    const QString child = m_program.filePath("Interaction");
    QVERIFY(QFile::rename(child, child + ".bin"));
    {
        QFile standIn(child);
        QVERIFY(standIn.open(QIODevice::WriteOnly) && standIn.write(kStandIn) > 0);
        QVERIFY(standIn.setPermissions(standIn.permissions() | QFile::ExeOwner));
    }
    VloStartedProgram program;
    m_program.start(program);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const VloLessonScreen lesson(screen);
    const QColor kBoard = VloLessonScreen::board();
    const QStringList ours{"--class", "Vellopen_Class"};

    const Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    VLO_TRY_COMPARE_WITH_TIMEOUT(childProcesses().size(), 1, VloWait::kWaitMs);
    const Window board = m_program.enterLesson(choice);
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");
    const QImage connected(QStringLiteral(VLO_CLASS_IMAGES "/connected.png"));
    QVERIFY(m_screen.waitForPicture(connected, VloLessonScreen::kStatusIcon, VloWait::kWaitMs));

    // The interaction program is killed; the lesson says so with a red tip.
    const QString first = childProcesses().value(0);
    QVERIFY(::kill(first.toInt(), SIGKILL) == 0);
    VLO_TRY_VERIFY_WITH_TIMEOUT(childProcesses().isEmpty(), VloWait::kWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(tipCount(), 1, VloWait::kWaitMs);

    // Write starts a new one, which stops at once; the click also sends the red tip away.
    QFile stop(child + ".stop");
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    m_xdo.click(lesson.writeButton());
    VLO_TRY_VERIFY2_WITH_TIMEOUT(!stoppedChild().isEmpty(),
                                 "the new interaction program did not stop at its start", VloWait::kWaitMs);
    const QString held = stoppedChild();
    VLO_TRY_COMPARE_WITH_TIMEOUT(tipCount(), 0, VloWait::kWaitMs);
    // The lesson gives up looking and tells the teacher the window is still loading.
    VLO_TRY_COMPARE_WITH_TIMEOUT(tipCount(), 1, VloWait::kChildWaitMs);
    m_screen.shot("loading_tip");
    QVERIFY(VloServerWindows::named("Interaction").isEmpty());

    // Let go, the program makes its window and enters the round: the window becomes the round's
    // panel inside the board's window, and no window of that name stands on its own.
    QVERIFY(::kill(held.toInt(), SIGCONT) == 0);
    QVERIFY2(m_program.waitForDriverLog(" send 4", VloWait::kWaitMs), qPrintable(m_program.driverLog()));
    QVERIFY2(m_screen.waitForPicture(QImage(QStringLiteral(VLO_CLASS_IMAGES "/write_model.png")),
                                     VloLessonScreen::kStatusIcon, VloWait::kWaitMs),
             "the status icon does not show the write round");
    const quint32 boardId = board.id.toUInt();
    const auto panelShown = [boardId] {
        const QList<VloServerWindow> windows = VloServerWindows::named("Interaction");
        return windows.size() == 1 && windows.first().viewable && windows.first().isBelow(boardId);
    };
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        panelShown(), qPrintable(VloServerWindows::describe(VloServerWindows::named("Interaction"), boardId)),
        VloWait::kWaitMs);
    // Nothing is loading any more: the tip has gone with the wait, before any input of the teacher's.
    VLO_TRY_COMPARE_WITH_TIMEOUT(tipCount(), 0, VloWait::kWaitMs);
    const QRect panel = lesson.panel();
    QVERIFY2(m_screen.waitForColour(panel.center(), kBoard, false, VloWait::kChildWaitMs),
             "the panel does not show");
    QCOMPARE(m_program.waitForChildSize(panel.size()),
             QString(" %1x%2").arg(panel.width()).arg(panel.height()));
    m_screen.shot("late_panel");

    // The round ends (exit while it runs asks for its name): its panel goes, and with it every
    // window of the interaction program; the board's right edge is the board's again.
    m_xdo.click(lesson.exitButton());
    const Window naming = m_xdo.waitForWindow(ours, kNaming, VloWait::kChildWaitMs);
    QVERIFY2(!naming.id.isEmpty(), "exit did not ask for the round's name");
    QVERIFY2(VloScreenShots::waitUntilSettled(naming.geometry, VloWait::kChildWaitMs),
             "the naming dialog was not drawn");
    m_xdo.click(naming.geometry.center() + kNamingEdit);
    m_xdo.run({"type", "--delay", "20", "Late"});
    m_xdo.click(naming.geometry.center() + kNamingSave);
    QVERIFY2(m_program.waitForDriverLog(" send 5"), qPrintable(m_program.driverLog()));
    const auto noneMapped = [] {
        const QList<VloServerWindow> windows = VloServerWindows::named("Interaction");
        return std::none_of(windows.begin(), windows.end(),
                            [](const VloServerWindow& window) { return window.mapped; });
    };
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        noneMapped(), qPrintable(VloServerWindows::describe(VloServerWindows::named("Interaction"), boardId)),
        VloWait::kWaitMs);
    QVERIFY2(m_screen.waitForColour(panel.center(), kBoard, true, VloWait::kChildWaitMs),
             "the panel still shows after the round");
    m_screen.shot("round_ended");
    QCOMPARE(childProcesses().size(), 1);

    // The program leaves through its question.
    m_xdo.click(lesson.exitButton());
    const Window question = m_xdo.waitForWindow(ours, VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
             "the exit question was not drawn");
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(program);
    QCOMPARE(childProcesses(), QStringList());
}

QTEST_MAIN(tst_ClassroomLateChildWindow)
#include "tst_ClassroomLateChildWindow.moc"
