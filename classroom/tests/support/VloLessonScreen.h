#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a teacher finds things on the classroom program's full-screen board: the lesson window
// over its 70-pixel tool bar, the receiver's status icon at its top left, the right bar with
// Write over Vote, the interaction program's panel at the right edge, the vote count page left
// of it, and the kit's question box.
class VloLessonScreen
{
public:
    static constexpr int kToolBarHeight = 70;
    static constexpr int kPanelWidth = 200;
    static constexpr QPoint kStatusIcon{50, 50};
    static constexpr QSize kRightBar{70, 140};
    // The question box (20 pixels less each way without a compositing manager) and its OK from
    // its centre.
    static constexpr QSize kQuestion{400, 160};
    static constexpr QPoint kQuestionOk{65, 48};

    // The tool bar's tools, between its two stretches.
    enum class Tool
    {
        Select,
        Pen,
        Eraser,
        Zoom,
        Picture
    };

    // The board's colour where nothing is drawn.
    static QColor board() { return QColor(0x2c, 0x30, 0x36); }

    explicit VloLessonScreen(const QRect& screen) : m_screen(screen) {}

    int lessonHeight() const { return m_screen.height() - kToolBarHeight; }
    QPoint writeButton() const { return rightBarButton(1); }
    QPoint voteButton() const { return rightBarButton(3); }
    // The tool bar's exit button at its left end, and its minimise button, fifth from the right.
    QPoint exitButton() const { return QPoint(m_screen.left() + 34, m_screen.bottom() - 37); }
    QPoint minimiseButton() const { return QPoint(m_screen.right() - 4 * 70 - 35, m_screen.bottom() - 37); }
    // The tool bar's buttons are 70 pixels wide, 17 of them shown: six at the left (exit to new
    // page), the tools after the first stretch, five at the right after the second.
    QPoint previousPageButton() const
    {
        return QPoint(m_screen.left() + 2 * 70 + 35, m_screen.bottom() - 34);
    }
    QPoint nextPageButton() const { return QPoint(m_screen.left() + 4 * 70 + 35, m_screen.bottom() - 34); }
    QPoint newPageButton() const { return QPoint(m_screen.left() + 5 * 70 + 35, m_screen.bottom() - 34); }
    QPoint toolButton(Tool tool) const
    {
        const int stretch = (m_screen.width() - 17 * 70) / 2;
        return QPoint(m_screen.left() + 6 * 70 + stretch + int(tool) * 70 + 35, m_screen.bottom() - 34);
    }
    // A point of the green line that the tool bar draws under the tool in use.
    QPoint toolMark(Tool tool) const { return QPoint(toolButton(tool).x(), m_screen.bottom() - 4); }
    // A band that the pen, eraser and zoom pop-ups cover, just above the tool bar.
    QRect toolPopUpBand() const
    {
        return QRect(toolButton(Tool::Select).x() - 35, m_screen.bottom() - kToolBarHeight - 125, 6 * 70,
                     100);
    }
    // The interaction program's panel, and the same widened to half the screen.
    QRect panel() const { return QRect(m_screen.width() - kPanelWidth, 0, kPanelWidth, lessonHeight()); }
    QRect widePanel() const
    {
        return QRect(m_screen.width() - m_screen.width() / 2, 0, m_screen.width() / 2, lessonHeight());
    }
    // The vote count page: the right half of the lesson window, left of the panel.
    QRect countPage() const
    {
        return QRect(m_screen.width() / 2, 0, m_screen.width() / 2 - kPanelWidth, lessonHeight());
    }

private:
    // The right bar's buttons by quarters of its height.
    QPoint rightBarButton(int quarter) const
    {
        return QPoint(m_screen.width() - kRightBar.width() / 2,
                      (lessonHeight() - kRightBar.height()) / 2 + quarter * kRightBar.height() / 4);
    }

    QRect m_screen;
};
