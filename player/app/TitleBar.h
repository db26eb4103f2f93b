#pragma once

#include "QssWidget.h"

#include <QPoint>

class QLabel;
class QPushButton;

// The player window's title bar: its title on the left and a close button. Dragging it moves
// the window; it never snaps to a screen edge or maximises.
class TitleBar : public QssWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget* window);

    void setLeftTitle(const QString& title);

signals:
    void sigResizeEvent();
    void sigClickedCloseBtn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_window;
    QLabel* m_leftTitle;
    QPushButton* m_closeBtn;
    bool m_dragging = false;
    QPoint m_pressOffset;
};
