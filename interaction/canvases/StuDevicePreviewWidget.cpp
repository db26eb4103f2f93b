/*
 * Hosts the view and handles the mouse events that come back up from it. A left press is mapped to
 * the canvas under it, and three fixed-size squares along that canvas's bottom edge decide which
 * signal goes out. The tool mode is held both here and in the view, and here it decides whether a
 * mouse event travels on to the parent widget.
 */
#include "StuDevicePreviewWidget.h"

#include "InteractiveView.h"
#include "VloCanvasResources.h"
#include "VloPreviewCanvasItem.h"
#include "VloUtility.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

StuDevicePreviewWidget::StuDevicePreviewWidget(QWidget* parent) : QFrame(parent)
{
    // The style sheet below is read from these resources, so they must be registered first.
    VloCanvasResources::init();
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/canvaspreviewidget.qss")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new InteractiveView(this);
    layout->addWidget(m_view);
}

StuDevicePreviewWidget::~StuDevicePreviewWidget() = default;

void StuDevicePreviewWidget::setToolMode(int mode)
{
    m_toolMode = mode;
    m_view->setToolMode(mode);
}

void StuDevicePreviewWidget::setScrollBarsHidden(bool hidden)
{
    const Qt::ScrollBarPolicy policy = hidden ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    m_view->setHorizontalScrollBarPolicy(policy);
    m_view->setVerticalScrollBarPolicy(policy);
}

void StuDevicePreviewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The view ignored the press, so the position arrives in this frame's coordinates.
        const QPoint inView = m_view->viewport()->mapFrom(this, event->pos());
        auto* item = dynamic_cast<VloPreviewCanvasItem*>(m_view->itemAt(inView));
        if (item) {
            const QRectF r = item->sceneBoundingRect();
            // The hot spots are 60 x 60 squares in scene units. For a canvas of 342 x 464 at the
            // origin their top is 404, and they start at x 91 (left), 191 (right) and 282 (zoom).
            const int bottom = static_cast<int>(r.top() + r.height() - 60);
            const QRect zoom(static_cast<int>(r.left() + r.width() - 60), bottom, 60, 60);
            const QRect left(static_cast<int>(r.left() + r.width() / 2 - 80), bottom, 60, 60);
            const QRect right(static_cast<int>(r.left() + r.width() / 2 + 20), bottom, 60, 60);
            const QPointF scenePos = m_view->mapToScene(inView);
            if (QRectF(zoom).contains(scenePos))
                emit sigClickItem(item->index());
            else if (QRectF(left).contains(scenePos))
                emit sigLeft(item->index());
            else if (QRectF(right).contains(scenePos))
                emit sigRight(item->index());
        }
    }
    acceptOutsideHandMode(event);
}

void StuDevicePreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    acceptOutsideHandMode(event);
}

// QWidget's own handler would call mousePressEvent, so doing nothing keeps a double click from
// emitting its signal a second time.
void StuDevicePreviewWidget::mouseDoubleClickEvent(QMouseEvent*) {}

void StuDevicePreviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    acceptOutsideHandMode(event);
}

void StuDevicePreviewWidget::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = m_view->horizontalScrollBar();
    bar->setValue(bar->value() + (event->angleDelta().y() >= 1 ? -100 : 100));
}

// Mode 0 is hand mode: the event is left ignored, and Qt passes it on to the parent widget.
void StuDevicePreviewWidget::acceptOutsideHandMode(QMouseEvent* event)
{
    // In hand mode the controller gets the event as well.
    event->setAccepted(m_toolMode != 0);
}
