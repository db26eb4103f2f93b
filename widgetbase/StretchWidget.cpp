/*
 * Gives a frameless window what a system frame would supply: resizing from its edges, the cursors
 * for that, and a shadow. A press is classified by hitTest and turned into edges by edgesForHit.
 * The window system is asked to resize first; if it declines, m_resizeEdges marks a resize by
 * hand, which the move events carry out and the left button's release ends. Moves with no button
 * held use the same hit test to choose the cursor.
 */
#include "StretchWidget.h"

#include "VloNativeHooks.h"
#include "VloShadowFrame.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

namespace {

const int kShadowBand = 10;

} // namespace

StretchWidget::StretchWidget(QWidget* parent) : QssWidget(parent), m_borderWidth(3)
{
    // Without tracking, moves arrive only while a button is down, and the resize cursors would not
    // appear over the band.
    setMouseTracking(true);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const QString title = tr("Vello-win-note");
    if (!title.isEmpty())
        setWindowTitle(title);
}

StretchWidget::~StretchWidget() = default;

int StretchWidget::hitTest(const QPoint& pos, const QSize& size, int border, bool maximized)
{
    if (maximized)
        return HitNone;
    const int x = pos.x();
    const int y = pos.y();
    const int w = size.width();
    const int h = size.height();
    // With 800 by 600 and a border of 3, x 0 to 2 is the left band and x 798 to 799 the right one.
    // The point (799, 599) also passes the plain right and bottom tests, so corners have to be
    // tested first.
    if (x > w - border && y > h - border)
        return HitBottomRight;
    if (x < border && y < border)
        return HitTopLeft;
    if (x > w - border && y < border)
        return HitTopRight;
    if (x < border && y > h - border)
        return HitBottomLeft;
    if (x < border)
        return HitLeft;
    if (y < border)
        return HitTop;
    if (x > w - border)
        return HitRight;
    if (y > h - border)
        return HitBottom;
    return HitNone;
}

// A corner gives two edges; HitNone or an unknown code gives none.
Qt::Edges StretchWidget::edgesForHit(int code)
{
    switch (code) {
    case HitLeft:
        return Qt::LeftEdge;
    case HitRight:
        return Qt::RightEdge;
    case HitTop:
        return Qt::TopEdge;
    case HitBottom:
        return Qt::BottomEdge;
    case HitTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return Qt::Edges();
    }
}

void StretchWidget::drawShadow(QWidget* widget, short mode)
{
    if (!widget || mode != 0)
        return;
    const QPixmap left(":/images/window_shadow_left.png");
    const QPixmap top(":/images/window_shadow_top.png");
    const QPixmap right(":/images/window_shadow_right.png");
    const QPixmap below(":/images/window_shadow_below.png");
    const QPixmap topLeft(":/images/window_shadow_top_left_corner.png");
    const QPixmap topRight(":/images/window_shadow_top_right_corner.png");
    const QPixmap bottomLeft(":/images/window_shadow_bottom_left_corner.png");
    const QPixmap bottomRight(":/images/window_shadow_bottom_right_corner.png");

    const int w = widget->width();
    const int h = widget->height();
    // For a 400 by 300 widget the strips are 380 and 280 long, which leaves 10 pixels at both ends
    // for the corners.
    const int across = w - 2 * kShadowBand;
    const int down = h - 2 * kShadowBand;

    QPainter painter(widget);
    // Edges are stretched along the window and keep their own thickness. A window too small
    // for them gets corners only (a negative length would mirror the picture).
    if (down > 0) {
        painter.drawPixmap(QRect(0, kShadowBand, left.width(), down), left);
    }
    if (across > 0)
        painter.drawPixmap(QRect(kShadowBand, 0, across, top.height()), top);
    if (down > 0)
        painter.drawPixmap(QRect(w - kShadowBand, kShadowBand, right.width(), down), right);
    if (across > 0)
        painter.drawPixmap(QRect(kShadowBand, h - kShadowBand, across, below.height()), below);

    painter.drawPixmap(0, 0, topLeft);
    painter.drawPixmap(w - topLeft.width(), 0, topRight);
    painter.drawPixmap(0, h - bottomLeft.height(), bottomLeft);
    painter.drawPixmap(w - topLeft.width(), h - topRight.height(), bottomRight);
}

void StretchWidget::drawBackground(QWidget* widget, short)
{
    if (!widget)
        return;
    QPainter painter(widget);
    painter.fillRect(QRect(1, 1, widget->width() - 2, widget->height() - 2),
                     QBrush(Qt::white, Qt::SolidPattern));
}

void StretchWidget::setVisible(bool visible)
{
    // Runs only on the change from hidden to shown, and before the base class shows the window.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this, layout());
    QssWidget::setVisible(visible);
}

// Does not call QssWidget::paintEvent, so the style-sheet background is not painted here. One
// margin other than zero is enough for the band to be drawn, and a window with no layout gets it
// too.
void StretchWidget::paintEvent(QPaintEvent*)
{
    // A window whose layout leaves no margin has no room for the band.
    if (QLayout* l = layout()) {
        const QMargins m = l->contentsMargins();
        if (m.left() == 0 && m.top() == 0 && m.right() == 0 && m.bottom() == 0)
            return;
    }
    VloShadowFrame::paintBand(this);
}

void StretchWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

bool StretchWidget::nativeEvent(const QByteArray& eventType, void* message, long*)
{
    // Resizing is handled through Qt's mouse events below (hitTest), so the only native event
    // of interest is a keyboard-layout request.
    return VloNativeHooks::handleKeyboardLayoutRequest(eventType, message);
}

int StretchWidget::hitAt(const QPoint& pos) const
{
    // An unset property reads as false, so a window without a caption bar keeps its resize band.
    return hitTest(pos, size(), m_borderWidth, window()->property("isMaximized").toBool());
}

void StretchWidget::updateCursor(int code)
{
    switch (code) {
    case HitLeft:
    case HitRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case HitTop:
    case HitBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case HitTopLeft:
    case HitBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case HitTopRight:
    case HitBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

void StretchWidget::mousePressEvent(QMouseEvent* event)
{
    // Only a top-level window resizes itself; as a child widget, or for another button, the press
    // goes to the base class.
    const int code = event->button() == Qt::LeftButton && isWindow() ? hitAt(event->pos()) : HitNone;
    if (code == HitNone) {
        QssWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const Qt::Edges edges = edgesForHit(code);
    // The window manager resizes best (snapping, constraints); where it cannot, do it by hand.
    if (windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    // These three values describe the resize by hand; a non-empty m_resizeEdges marks it as
    // running.
    m_resizeEdges = edges;
    m_resizeStart = event->globalPos();
    m_resizeStartGeometry = geometry();
}

void StretchWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_resizeEdges) {
        setGeometry(resizedGeometry(event->globalPos()));
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton && isWindow())
        updateCursor(hitAt(event->pos()));
    QssWidget::mouseMoveEvent(event);
}

void StretchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_resizeEdges && event->button() == Qt::LeftButton) {
        m_resizeEdges = Qt::Edges();
        event->accept();
        return;
    }
    QssWidget::mouseReleaseEvent(event);
}

void StretchWidget::leaveEvent(QEvent* event)
{
    // During a resize by hand the pointer may leave the window, as when a size limit holds the
    // edge back, so the cursor is kept.
    if (!m_resizeEdges)
        unsetCursor();
    QssWidget::leaveEvent(event);
}

QRect StretchWidget::resizedGeometry(const QPoint& globalPos) const
{
    // Measured from the press and not from the last move, so a drag past a size limit causes no
    // drift: the edge meets the pointer again when it comes back.
    const QPoint delta = globalPos - m_resizeStart;
    QRect r = m_resizeStartGeometry;
    // Leaves room for both bands and one pixel between them: at least 7 with a border of 3.
    const QSize minSize = minimumSize().expandedTo(QSize(2 * m_borderWidth + 1, 2 * m_borderWidth + 1));
    const QSize maxSize = maximumSize();
    // The edge that moves is the one the press was on; the opposite edge stays put.
    if (m_resizeEdges & Qt::LeftEdge) {
        const int width = qBound(minSize.width(), r.width() - delta.x(), maxSize.width());
        // QRect::right() is left + width - 1, hence the + 1. A window at x 100 and 800 wide has
        // right 899; dragging its left edge by 30 gives width 770 and left 130, with right still
        // 899.
        r.setLeft(r.right() + 1 - width);
    } else if (m_resizeEdges & Qt::RightEdge) {
        r.setWidth(qBound(minSize.width(), r.width() + delta.x(), maxSize.width()));
    }
    if (m_resizeEdges & Qt::TopEdge) {
        const int height = qBound(minSize.height(), r.height() - delta.y(), maxSize.height());
        r.setTop(r.bottom() + 1 - height);
    } else if (m_resizeEdges & Qt::BottomEdge) {
        r.setHeight(qBound(minSize.height(), r.height() + delta.y(), maxSize.height()));
    }
    return r;
}
