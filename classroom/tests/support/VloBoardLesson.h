#pragma once

#include "VloCompositingManager.h"
#include "VloProgramCopy.h"
#include "VloStartedProgram.h"

#include <QString>

class VloScreenShots;

// The whole classroom program taken to a lesson's board, as the tests of the board begin: a
// compositing manager running or not, the program folder copied, the program started, the class
// chosen and the board shown full screen. The program's end is looked at (VloStartedProgram): a
// test ends it through the exit question, or asks it to close.
class VloBoardLesson
{
public:
    // A tip's height.
    static constexpr int kTipHeight = 60;

    VloBoardLesson(VloProgramCopy& copy, const VloScreenShots& screen);

    // Empty once the board shows; otherwise what failed.
    QString start(bool composited);
    // The same from the program folder that the test has copied (and changed) itself, with the
    // compositing manager as it is.
    QString enter();
    VloStartedProgram& program() { return m_program; }
    // The board's window, once it shows.
    const VloXdotool::Window& board() const { return m_board; }
    // Clicks the picture button and answers its file dialog with `path`; whether the dialog went.
    bool insertPicture(const QString& path) const;
    // A stroke of the left button from `from`, 300 pixels to the right and 50 down.
    void drawStroke(const QPoint& from) const;
    // Clicks the exit button and waits for the exit question to show, drawn: empty then, with the
    // question in `question`; otherwise what failed.
    QString openExitQuestion(VloXdotool::Window& question) const;
    // The lesson's tips on screen now (each a window of its own).
    QList<VloXdotool::Window> tips() const;
    // Asks the program to close (SIGTERM, as a session's end); VLO_VERIFY_ENDS then checks its end.
    void askToClose() { VloProgramCopy::askToClose(m_program); }

private:
    VloProgramCopy& m_copy;
    const VloScreenShots& m_screen;
    // Declared first, so that it stops after the program.
    VloCompositingManager m_compositor;
    VloStartedProgram m_program;
    VloXdotool::Window m_board;
};
