#include "ScreenDrawWidget.h"

#include "ScreenDrawControlWidget.h"
#include "ScreenDrawRegion.h"
#include "ScreenDrawShape.h"
#include "VloCompositing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The image is kept this much larger than the window, so small resizes do not copy it.
constexpr int kImageSlack = 128;
// Half the side of the eraser square, and how close to the top-left edges it keeps its corner.
constexpr int kEraserReach = 20;
// Position of the bar relative to the bottom-right corner of the overlay.
constexpr int kBarRightOffset = 500;
constexpr int kBarBottomOffset = 200;
// The veil that makes the whole window take the mouse with the pen and the eraser.
const QColor kVeil(255, 255, 255, 10);
// Behind the bar when the window cannot be translucent.
const QColor kBarPanel(0x2c, 0x30, 0x36);
// Time the windows below get to repaint what the overlay uncovered before the snapshot.
constexpr int kSnapshotDelayMs = 150;

} // namespace

ScreenDrawWidget::ScreenDrawWidget(QWidget* parent)
    : QssWidget(parent, Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pControl = new ScreenDrawControlWidget(this);
    m_pControl->show();
    m_pControl->installEventFilter(this);

    connect(m_pControl, &ScreenDrawControlWidget::sigClickedCursor, this,
            [this] { setTool(PEN_MODE_SELECT); });
    connect(m_pControl, &ScreenDrawControlWidget::sigClickedDrawPen, this, [this] { setTool(PEN_MODE_PEN); });
    connect(m_pControl, &ScreenDrawControlWidget::sigClickedEraser, this,
            [this] { setTool(PEN_MODE_ERASER); });
    connect(m_pControl, &ScreenDrawControlWidget::sigClickedMax, this, &ScreenDrawWidget::sigClickedMaxBtn);
}

ScreenDrawWidget::~ScreenDrawWidget() = default;

void ScreenDrawWidget::showOnPrimaryScreen()
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
    show();
}

void ScreenDrawWidget::setTool(penMode tool)
{
    const penMode previous = m_tool;
    m_tool = tool;
    setToolCursor(tool);
    if (tool == PEN_MODE_SELECT) {
        m_snapshot = QPixmap();
        applyShape();
    } else if (previous == PEN_MODE_SELECT) {
        applyShape();
    }
    update();
}

void ScreenDrawWidget::setToolCursor(penMode tool)
{
    if (tool == PEN_MODE_ERASER) {
        const QPixmap picture(QStringLiteral(":/images/eraser_cursor.png"));
        setCursor(QCursor(picture, picture.width() / 2, picture.height() / 2));
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void ScreenDrawWidget::resizeImage(const QSize& size)
{
    if (m_image.size() == size) {
        return;
    }
    QImage grown(size, QImage::Format_ARGB32);
    grown.fill(Qt::transparent);
    if (!m_image.isNull()) {
        QPainter painter(&grown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), m_image);
    }
    m_image = grown;
}

void ScreenDrawWidget::drawLineTo(const QPoint& point)
{
    {
        QPainter painter(&m_image);
        painter.setPen(QPen(QBrush(m_penColor), m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(m_lastPoint, point);
    }
    const int grow = m_penWidth / 2 + 2;
    update(QRect(m_lastPoint, point).normalized().adjusted(-grow, -grow, grow, grow));
    m_lastPoint = point;
}

void ScreenDrawWidget::eraseAt(const QPoint& point)
{
    const QPoint corner(point.x() > kEraserReach ? point.x() - kEraserReach : point.x(),
                        point.y() > kEraserReach ? point.y() - kEraserReach : point.y());
    {
        QPainter painter(&m_image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillRect(QRect(corner, corner + QPoint(2 * kEraserReach, 2 * kEraserReach)), Qt::black);
    }
    update();
}

void ScreenDrawWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPoint = event->pos();
        m_drawing = true;
    }
}

void ScreenDrawWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_drawing) {
        return;
    }
    if (m_tool == PEN_MODE_PEN) {
        drawLineTo(event->pos());
    } else if (m_tool == PEN_MODE_ERASER) {
        eraseAt(event->pos());
    }
}

void ScreenDrawWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_drawing && m_tool == PEN_MODE_PEN) {
        drawLineTo(event->pos());
        m_drawing = false;
    }
}

void ScreenDrawWidget::paintEvent(QPaintEvent* event)
{
    QssWidget::paintEvent(event);
    QPainter painter(this);
    if (m_tool != PEN_MODE_SELECT) {
        if (!m_compositing && !m_snapshot.isNull()) {
            painter.drawPixmap(QPoint(0, 0), m_snapshot);
        }
        painter.fillRect(rect(), kVeil);
    } else if (!m_compositing) {
        painter.fillRect(m_pControl->geometry(), kBarPanel);
    }
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}

void ScreenDrawWidget::resizeEvent(QResizeEvent* event)
{
    m_pControl->move(width() - kBarRightOffset, height() - kBarBottomOffset);
    if (m_image.width() < width() || m_image.height() < height()) {
        resizeImage(QSize(qMax(width() + kImageSlack, m_image.width()),
                          qMax(height() + kImageSlack, m_image.height())));
        update();
    }
    QssWidget::resizeEvent(event);
}

void ScreenDrawWidget::showEvent(QShowEvent* event)
{
    QssWidget::showEvent(event);
    m_compositing = VloCompositing::isActive();
    if (m_compositing) {
        ScreenDrawShape::reset(this, ScreenDrawShape::Bounding);
    }
    applyShape();
}

bool ScreenDrawWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pControl && event->type() == QEvent::Move && m_tool == PEN_MODE_SELECT && isVisible()) {
        const auto* move = static_cast<QMoveEvent*>(event);
        moveBarInShape(QRect(move->oldPos(), m_pControl->size()), m_pControl->geometry());
    }
    return QssWidget::eventFilter(watched, event);
}

// Pointer mode: the window keeps the mouse (and, without compositing, exists at all) only on
// the drawn pixels and the bar. With the pen or the eraser the whole window takes the mouse.
void ScreenDrawWidget::applyShape()
{
    if (!ScreenDrawShape::available(this)) {
        return;
    }
    if (m_tool == PEN_MODE_SELECT) {
        QVector<QRect> rects = ScreenDrawRegion::drawnRects(m_image, rect());
        rects.append(m_pControl->geometry());
        if (!m_compositing) {
            ScreenDrawShape::set(this, ScreenDrawShape::Bounding, rects);
        }
        ScreenDrawShape::set(this, ScreenDrawShape::Input, rects);
        return;
    }
    ScreenDrawShape::reset(this, ScreenDrawShape::Input);
    if (!m_compositing) {
        takeSnapshot();
    }
}

// The drawing does not change in pointer mode, so a bar move only swaps the bar's old place
// (with whatever was drawn there) for its new one instead of sending the whole drawing again.
void ScreenDrawWidget::moveBarInShape(const QRect& from, const QRect& to)
{
    if (!ScreenDrawShape::available(this)) {
        return;
    }
    QVector<QRect> back = ScreenDrawRegion::drawnRects(m_image, from.intersected(rect()));
    back.append(to);
    for (ScreenDrawShape::Kind kind : {ScreenDrawShape::Input, ScreenDrawShape::Bounding}) {
        if (kind == ScreenDrawShape::Bounding && m_compositing) {
            continue;
        }
        ScreenDrawShape::subtract(this, kind, {from});
        ScreenDrawShape::unite(this, kind, back);
    }
}

void ScreenDrawWidget::takeSnapshot()
{
    // The drawing and the bar leave the screen first, so the snapshot shows only what is below.
    ScreenDrawShape::set(this, ScreenDrawShape::Bounding, {});
    ScreenDrawShape::sync();
    QTimer::singleShot(kSnapshotDelayMs, this, [this] {
        if (m_compositing || m_tool == PEN_MODE_SELECT) {
            return;
        }
        QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = geometry();
            m_snapshot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        }
        ScreenDrawShape::reset(this, ScreenDrawShape::Bounding);
        update();
    });
}
