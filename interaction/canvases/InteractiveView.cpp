/*
 * A graphics view that pans, zooms and rotates its scene. Dragging and the arrow keys both end in
 * translate(), and the plus and minus keys in zoom(), which keeps m_scale in step with the view's
 * transform because translate() relies on it. The wheel and two-finger touches change nothing
 * here: they only emit sigZoom with a direction and leave the zooming to whoever is connected.
 */
#include "InteractiveView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtMath>

InteractiveView::InteractiveView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("graphicsView"));
    setRenderHint(QPainter::Antialiasing, false);
    setStyleSheet(QStringLiteral(
        "QGraphicsView { background-color: #d8d8d8; border: none; }"
        "QScrollBar:horizontal { height: 10px; background: #d8d8d8; margin: 0; }"
        "QScrollBar:vertical { width: 10px; background: #d8d8d8; margin: 0; }"
        "QScrollBar::handle { background: rgba(0, 0, 0, 25%); border-radius: 4px; }"
        "QScrollBar::handle:horizontal:hover { height: 8px; }"
        "QScrollBar::handle:vertical:hover { width: 8px; }"
        "QScrollBar::handle:horizontal { min-width: 20px; }"
        "QScrollBar::handle:vertical { min-height: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    centerOn(0, 0);
}

InteractiveView::~InteractiveView() = default;

// Mode 0 keeps the mouse for panning; any other value hands mouse events to QGraphicsView, and so
// to the scene's items.
void InteractiveView::setToolMode(int mode)
{
    m_toolMode = mode;
}

void InteractiveView::setTouchEnabled(bool on)
{
    m_touchEnabled = on;
}

void InteractiveView::zoomIn()
{
    zoom(static_cast<float>(1 + m_zoomDelta));
}

void InteractiveView::zoomOut()
{
    zoom(static_cast<float>(1 - m_zoomDelta));
}

void InteractiveView::zoom(float factor)
{
    // transform() returns a copy, so the view stays untouched until the trial result passes. From
    // scale 1, a factor of 0.8 gives width 0.8 and is refused, while 1.25 is applied. In a rotated
    // view this is the width of the bounding box, about 1.41 at scale 1 and 45 degrees.
    const double width = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    if (width < 0.9 || width > 100)
        return;
    scale(factor, factor);
    m_scale *= factor;
}

void InteractiveView::translate(QPointF delta)
{
    // Turns scene units into viewport pixels. At scale 2 and speed 1, a delta of (2, 0) becomes 4
    // pixels; in a viewport 400 wide the point at x = 196 moves to the centre, so the content
    // shifts right by 4.
    delta *= m_scale;
    delta *= m_translateSpeed;
    setTransformationAnchor(AnchorUnderMouse);
    const QPoint target(static_cast<int>(viewport()->width() / 2 - delta.x()),
                        static_cast<int>(viewport()->height() / 2 - delta.y()));
    centerOn(mapToScene(target));
    setTransformationAnchor(AnchorViewCenter);
}

void InteractiveView::mousePressEvent(QMouseEvent* event)
{
    if (m_toolMode != 0) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    // A pan starts only on top of an item, not on the empty background.
    if (event->button() == m_panButton && itemAt(event->pos())) {
        m_panning = true;
        m_lastMousePos = event->pos();
    }
    // An ignored event goes on to the parent widget, which can so follow the mouse in mode 0.
    event->ignore();
}

void InteractiveView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_toolMode != 0) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Both positions go through the current transform, giving the scene distance that translate()
    // expects.
    if (m_panning)
        translate(mapToScene(event->pos()) - mapToScene(m_lastMousePos));
    m_lastMousePos = event->pos();
    event->ignore();
}

void InteractiveView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_toolMode != 0) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == m_panButton)
        m_panning = false;
    event->ignore();
}

void InteractiveView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // With touch on, a double click ends here and reaches neither the items nor the parent.
    if (m_touchEnabled) {
        event->accept();
        return;
    }
    if (m_toolMode != 0)
        QGraphicsView::mouseDoubleClickEvent(event);
    else
        event->ignore();
}

void InteractiveView::wheelEvent(QWheelEvent* event)
{
    if (m_touchEnabled)
        emit sigZoom(event->angleDelta().y() > 0);
    // The base class is not called, so the wheel never scrolls the view, even with touch off.
    event->accept();
}

void InteractiveView::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys move the content, not the viewport: Up shifts the picture up. The step is 2 scene
    // units, so it covers more pixels the further the view is zoomed in.
    switch (event->key()) {
    case Qt::Key_Up:
        translate(QPointF(0, -2));
        break;
    case Qt::Key_Down:
        translate(QPointF(0, 2));
        break;
    case Qt::Key_Left:
        translate(QPointF(-2, 0));
        break;
    case Qt::Key_Right:
        translate(QPointF(2, 0));
        break;
    case Qt::Key_Plus:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_Space:
        rotate(-5);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        rotate(5);
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

bool InteractiveView::viewportEvent(QEvent* event)
{
    if (m_touchEnabled && (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
                           event->type() == QEvent::TouchEnd)) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        const QList<QTouchEvent::TouchPoint> points = touch->touchPoints();
        if (points.size() == 2) {
            m_pinching = true;
            const QTouchEvent::TouchPoint& first = points.first();
            const QTouchEvent::TouchPoint& last = points.last();
            // Compares with the distance at first contact, not at the last event. Fingers that
            // start 100 apart and spread to 150 give 1.5; drawing back to 120 still gives 1.2 and
            // reports zooming in.
            const qreal factor =
                QLineF(first.pos(), last.pos()).length() / QLineF(first.startPos(), last.startPos()).length();
            if (touch->touchPointStates() & Qt::TouchPointMoved)
                emit sigZoom(factor > 1.0);
        } else if (points.size() == 1) {
            m_pinching = false;
        }
        // Touches handled here never reach QGraphicsView, whatever the number of fingers.
        return true;
    }
    return QGraphicsView::viewportEvent(event);
}
