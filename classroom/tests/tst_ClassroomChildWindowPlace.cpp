#include "VloBoardPinger.h"
#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloServerWindows.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloWindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <algorithm>

// Where the interaction program's window is, as the X server holds it, while the classroom
// program runs on an X server of its own: never a window of its own on the desktop (under a
// window manager too: the client windows below the manager's frames count), only the round's
// panel inside the board's window; and Write, pressed while another program keeps thousands of
// windows on the screen, still embeds it while the board answers the window manager's pings.
class tst_ClassroomChildWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void neverOnTheDesktopUnderAWindowManager();
    void writeAmongManyWindows();

private:
    using Window = VloXdotool::Window;

    // Empty once the board shows with the receiver connected; otherwise what failed.
    QString enterLesson(VloStartedProgram& program);
    // Empty while no window of the interaction program is mapped outside the board's window;
    // otherwise the windows that are.
    static QString strayWindows(quint32 board);
    // Whether the round's panel shows: the interaction program's window viewable inside the
    // board's.
    static bool panelShown(quint32 board);
    // Ends the running write round through the exit button and its naming dialog.
    QString endRound();
    void leave(VloStartedProgram& program);

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("classroom_child_place_")};
    Window m_board;
};

namespace {

// A gateway plugged in and ready; each write round (command 4) is the receiver's state 3 until
// its end (command 5).
const char kDriverScript[] = "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                             "wait send=4\ngateway 3\nwait send=5\ngateway 1\n"
                             "wait send=4 2\ngateway 3\nwait send=5 2\ngateway 1\n";

// The naming dialog (20 pixels less each way without a compositing manager), its name box and
// its Save button from its centre.
const QSize kNaming(480, 270);
const QPoint kNamingEdit(31, 32);
const QPoint kNamingSave(170, 86);

const QByteArray kChildTitle("Interaction");

} // namespace

void tst_ClassroomChildWindowPlace::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    QVERIFY(m_program.copy(kDriverScript));
}

QString tst_ClassroomChildWindowPlace::enterLesson(VloStartedProgram& program)
{
    m_program.start(program);
    const Window choice = m_program.waitForClassChoice();
    if (choice.id.isEmpty())
        return QStringLiteral("the class choice did not show");
    // The interaction program has made its window by now, or soon: the check below must see it.
    if (!QTest::qWaitFor([] { return !VloServerWindows::named(kChildTitle).isEmpty(); },
                         VloWait::kChildWaitMs))
        return QStringLiteral("the interaction program made no window");
    const QString stray = strayWindows(0);
    if (!stray.isEmpty())
        return QStringLiteral("during the class choice: ") + stray;
    m_board = m_program.enterLesson(choice);
    if (m_board.id.isEmpty())
        return QStringLiteral("the board did not show full screen");
    const QImage connected(QStringLiteral(VLO_CLASS_IMAGES "/connected.png"));
    if (!m_screen.waitForPicture(connected, VloLessonScreen::kStatusIcon, VloWait::kWaitMs))
        return QStringLiteral("the board does not show the receiver connected");
    return QString();
}

QString tst_ClassroomChildWindowPlace::strayWindows(quint32 board)
{
    QList<VloServerWindow> stray = VloServerWindows::named(kChildTitle);
    stray.erase(std::remove_if(stray.begin(), stray.end(),
                               [board](const VloServerWindow& window) {
                                   return !window.mapped || (board && window.isBelow(board));
                               }),
                stray.end());
    return stray.isEmpty() ? QString() : VloServerWindows::describe(stray, board);
}

bool tst_ClassroomChildWindowPlace::panelShown(quint32 board)
{
    // The program's other top-level windows (which Qt names after the program) may exist too.
    const QList<VloServerWindow> windows = VloServerWindows::named(kChildTitle);
    return std::any_of(windows.begin(), windows.end(), [board](const VloServerWindow& window) {
        return window.viewable && window.isBelow(board);
    });
}

QString tst_ClassroomChildWindowPlace::endRound()
{
    const VloLessonScreen lesson(QGuiApplication::primaryScreen()->geometry());
    m_xdo.click(lesson.exitButton());
    const Window naming = m_xdo.waitForWindow({"--class", "Vellopen_Class"}, kNaming, VloWait::kChildWaitMs);
    if (naming.id.isEmpty()) {
        m_screen.shot("no_naming");
        return QStringLiteral("exit did not ask for the round's name");
    }
    if (!VloScreenShots::waitUntilSettled(naming.geometry, VloWait::kChildWaitMs))
        return QStringLiteral("the naming dialog was not drawn");
    m_xdo.click(naming.geometry.center() + kNamingEdit);
    m_xdo.run({"type", "--delay", "20", "Round"});
    m_xdo.click(naming.geometry.center() + kNamingSave);
    return QString();
}

void tst_ClassroomChildWindowPlace::leave(VloStartedProgram& program)
{
    VloProgramCopy::askToClose(program);
    VLO_VERIFY_ENDS(program);
    QCOMPARE(m_program.childProcesses(), QStringList());
}

void tst_ClassroomChildWindowPlace::neverOnTheDesktopUnderAWindowManager()
{
    if (!VloWindowManager::available())
        QSKIP("openbox is not installed");
    VloWindowManager manager;
    QVERIFY2(manager.start(VloWait::kChildWaitMs), "openbox did not start");

    VloStartedProgram program;
    const QString entered = enterLesson(program);
    QVERIFY2(entered.isEmpty(), qPrintable(entered));
    const quint32 board = m_board.id.toUInt();
    QVERIFY2(strayWindows(0).isEmpty(), qPrintable(strayWindows(0)));
    m_screen.shot("wm_board");

    // Two rounds: each shows the panel inside the board, and after each nothing of the
    // interaction program is left mapped.
    const VloLessonScreen lesson(QGuiApplication::primaryScreen()->geometry());
    for (int round = 1; round <= 2; ++round) {
        m_xdo.click(lesson.writeButton());
        QVERIFY2(m_program.waitForDriverLog(" send 4", VloWait::kChildWaitMs, round),
                 qPrintable(m_program.driverLog()));
        VLO_TRY_VERIFY2_WITH_TIMEOUT(
            panelShown(board),
            qPrintable(VloServerWindows::describe(VloServerWindows::named(kChildTitle), board)),
            VloWait::kChildWaitMs);
        QVERIFY2(strayWindows(board).isEmpty(), qPrintable(strayWindows(board)));
        // Exit asks for the round's name once the round runs.
        QVERIFY2(m_screen.waitForPicture(QImage(QStringLiteral(VLO_CLASS_IMAGES "/write_model.png")),
                                         VloLessonScreen::kStatusIcon, VloWait::kWaitMs),
                 qPrintable(QStringLiteral("the status icon does not show write round %1").arg(round)));
        const QString ended = endRound();
        QVERIFY2(ended.isEmpty(), qPrintable(ended));
        QVERIFY2(m_program.waitForDriverLog(" send 5", VloWait::kChildWaitMs, round),
                 qPrintable(m_program.driverLog()));
        VLO_TRY_VERIFY2_WITH_TIMEOUT(strayWindows(0).isEmpty(), qPrintable(strayWindows(0)),
                                     VloWait::kChildWaitMs);
    }
    m_screen.shot("wm_rounds_ended");
    leave(program);
}

void tst_ClassroomChildWindowPlace::writeAmongManyWindows()
{
    VloStartedProgram program;
    const QString entered = enterLesson(program);
    QVERIFY2(entered.isEmpty(), qPrintable(entered));
    const quint32 board = m_board.id.toUInt();

    // Another program keeps 5,000 top-level windows on the screen.
    VloStartedProgram other;
    other.start(QStringLiteral(VLO_XCLIENT_PATH), {"keep", "toplevels", "5000"});
    VLO_TRY_VERIFY_RUNNING(other, other.canReadLine());
    QCOMPARE(QString::fromUtf8(other.readLine()).trimmed(), QStringLiteral("ready"));

    // A ping counts as unanswered only after a started program's wait: late answers are no fault.
    VloBoardPinger pinger(board, VloWait::kChildWaitMs, VloWait::kChildWaitMs);
    VLO_TRY_VERIFY_WITH_TIMEOUT(pinger.pings() >= 5, VloWait::kChildWaitMs);
    const VloLessonScreen lesson(QGuiApplication::primaryScreen()->geometry());
    m_xdo.click(lesson.writeButton());
    QVERIFY2(m_program.waitForDriverLog(" send 4"), qPrintable(m_program.driverLog()));
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        panelShown(board),
        qPrintable(VloServerWindows::describe(VloServerWindows::named(kChildTitle), board)),
        VloWait::kChildWaitMs);
    // Pinged on for a while after the press has been dealt with.
    const int afterPress = pinger.pings();
    VLO_TRY_VERIFY_WITH_TIMEOUT(pinger.pings() >= afterPress + 20, VloWait::kChildWaitMs);
    pinger.stop();
    qInfo("%d pings, the slowest answered in %lld ms", pinger.pings(), pinger.worstMs());
    QVERIFY2(pinger.unanswered().isEmpty(), qPrintable(pinger.unanswered().join(QStringLiteral("; "))));
    m_screen.shot("many_windows_panel");

    other.closeWriteChannel();
    VLO_VERIFY_ENDS(other);
    leave(program);
}

QTEST_MAIN(tst_ClassroomChildWindowPlace)
#include "tst_ClassroomChildWindowPlace.moc"
