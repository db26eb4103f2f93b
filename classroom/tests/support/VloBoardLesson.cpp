/*
 * Takes the program to its board and then works it from outside through xdotool, judging each step
 * by the windows and colours on screen. start() settles the compositing manager and the program
 * folder, then hands over to enter(), which starts the program, passes the class choice and keeps
 * the board's window. insertPicture() and openExitQuestion() work out their clicks from the
 * primary screen's geometry, so the board must already fill that screen.
 */
#include "VloBoardLesson.h"

#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloWait.h"
#include "VloXdotool.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// Both references are kept, so the copy and the screen shots must outlive this object.
VloBoardLesson::VloBoardLesson(VloProgramCopy& copy, const VloScreenShots& screen)
    : m_copy(copy), m_screen(screen)
{
}

QString VloBoardLesson::start(bool composited)
{
    // Settled before the program starts, so that the program meets the wanted state from its
    // beginning.
    if (!m_compositor.setRunning(composited, VloWait::kChildWaitMs))
        return composited ? QStringLiteral("the compositing manager did not start")
                          : QStringLiteral("a compositing manager still runs");
    if (!m_copy.copy(QByteArray()))
        return QStringLiteral("the program folder could not be copied");
    return enter();
}

QString VloBoardLesson::enter()
{
    m_copy.start(m_program);
    // A failed step names the program's end too when it has ended.
    const auto failed = [this](const QString& step) {
        const QString ended = VloProgramCheck::ended(m_program);
        return ended.isEmpty() ? step : step + QStringLiteral("; ") + ended;
    };
    const VloXdotool::Window choice = m_copy.waitForClassChoice();
    if (choice.id.isEmpty())
        return failed(QStringLiteral("the class choice did not show"));
    m_board = m_copy.enterLesson(choice);
    // A click into the class choice can be lost on a busy machine: once more while it still shows.
    if (m_board.id.isEmpty() && !m_copy.waitForClassChoice().id.isEmpty())
        m_board = m_copy.enterLesson(choice);
    if (m_board.id.isEmpty())
        return failed(QStringLiteral("the board did not show full screen"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A window can exist before anything is painted in it, so the board's colour at the screen's
    // centre is awaited too.
    if (!m_screen.waitForColour(screen.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs))
        return failed(QStringLiteral("the board is not shown"));
    return QString();
}

bool VloBoardLesson::insertPicture(const QString& path) const
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_copy.xdotool().click(VloLessonScreen(screen).toolButton(VloLessonScreen::Tool::Picture));
    const QStringList dialog{"--name", "^Open Image$"};
    QList<VloXdotool::Window> found;
    // Each poll refills `found`, so it holds the dialog once the wait succeeds; after a timeout
    // the || keeps first() from being called on an empty list.
    if (!VloWait::until([&] { return !(found = m_copy.xdotool().windows(dialog)).isEmpty(); },
                        VloWait::kWaitMs) ||
        !VloScreenShots::waitUntilSettled(found.first().geometry, VloWait::kWaitMs))
        return false;
    // xdotool types into whichever window has the focus, so the dialog must get it before the path
    // is sent.
    m_copy.xdotool().run({"windowfocus", found.first().id});
    m_copy.xdotool().run({"type", "--delay", "5", path});
    // A Return may first only take the completer's choice. Each Return waits a sixth of a started
    // program's wait for the dialog to go, so that all three fit in half of one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_copy.xdotool().run({"key", "Return"});
        if (VloWait::until([&] { return m_copy.xdotool().windows(dialog).isEmpty(); },
                           VloWait::kChildWaitMs / 6))
            return true;
    }
    return false;
}

void VloBoardLesson::drawStroke(const QPoint& from) const
{
    // The whole stroke is one xdotool command, from press to release, with stops on the way so
    // that the pointer moves while the button is down. From (100, 200) it passes (130, 205) first
    // and is released at (400, 250).
    QStringList hand{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 10; ++step)
        hand << "mousemove" << QString::number(from.x() + step * 30) << QString::number(from.y() + step * 5);
    hand << "mouseup"
         << "1";
    m_copy.xdotool().run(hand, VloWait::kChildWaitMs);
}

QString VloBoardLesson::openExitQuestion(VloXdotool::Window& question) const
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_copy.xdotool().click(VloLessonScreen(screen).exitButton());
    // `question` is overwritten on failure too: its id is empty if no window came, but set if the
    // window came and did not settle.
    question = m_copy.xdotool().waitForWindow({"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion,
                                              VloWait::kChildWaitMs);
    if (question.id.isEmpty())
        return QStringLiteral("the exit question did not show");
    if (!VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs))
        return QStringLiteral("the exit question was not drawn");
    return QString();
}

QList<VloXdotool::Window> VloBoardLesson::tips() const
{
    QList<VloXdotool::Window> tips = m_copy.xdotool().windows({"--class", "Vellopen_Class"});
    // Height alone tells a tip from the other windows of this class: 60 stays, 59 or 61 goes.
    tips.erase(std::remove_if(
                   tips.begin(), tips.end(),
                   [](const VloXdotool::Window& window) { return window.geometry.height() != kTipHeight; }),
               tips.end());
    return tips;
}
