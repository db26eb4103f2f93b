#pragma once

#include "QssWidget.h"
#include "VelloCanvasDefine.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>

class ScreenDrawControlWidget;

// A frameless window over the primary screen on which the teacher draws in red or erases, with
// a floating tool bar. In pointer mode the mouse reaches the windows below wherever nothing is
// drawn; with the pen or the eraser the whole window takes the mouse under a faint veil.
//
// On X11 the window shape follows the tool: with a compositing manager the window is
// translucent and only its input shape changes (drawn pixels plus the bar in pointer mode, the
// whole window otherwise). Without one, translucent pixels show black, so pointer mode also cuts
// the window's bounding shape down to the drawing and the bar, and the pen and eraser paint a
// snapshot of the screen, taken as the tool is chosen, under the veil.
class ScreenDrawWidget : public QssWidget
{
    Q_OBJECT
public:
    explicit ScreenDrawWidget(QWidget* parent = nullptr);
    ~ScreenDrawWidget() override;

    penMode tool() const { return m_tool; }
    const QImage& image() const { return m_image; }
    ScreenDrawControlWidget* controlBar() const { return m_pControl; }


public slots:
    // Stays on top, covers the primary screen and shows itself.
    void showOnPrimaryScreen();

signals:
    // The teacher asks to go back to the board. The receiver closes the overlay and deletes it
    // later (deleteLater), never inside this signal.
    void sigClickedMaxBtn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTool(penMode tool);
    void setToolCursor(penMode tool);
    void resizeImage(const QSize& size);
    void drawLineTo(const QPoint& point);
    void eraseAt(const QPoint& point);

    // Window shape for the current tool (X11 only).
    void applyShape();
    void moveBarInShape(const QRect& from, const QRect& to);
    void takeSnapshot();

    QPoint m_lastPoint;
    int m_penWidth = 4;
    QColor m_penColor = QColor(255, 0, 0, 255);
    QImage m_image;
    bool m_drawing = false;
    penMode m_tool = PEN_MODE_SELECT;
    ScreenDrawControlWidget* m_pControl = nullptr;

    bool m_compositing = true;
    QPixmap m_snapshot;
};
