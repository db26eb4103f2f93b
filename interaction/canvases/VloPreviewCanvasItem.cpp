/*
 * Turns pen samples and mouse moves into strokes that are kept twice: as packed points in pen
 * units, and as pixels on a transparent layer sized to the page. Pen samples enter at addPenPoint,
 * pass through the fitter and return by fitCallback to penDown, penMove and penUp; mouse marks
 * skip the fitter. The points are the lasting record, so redrawPage can rebuild the layer after a
 * resize or page turn. paint only composes background, layer and controls. setPageRect must run
 * before strokes can show, since it sets the scales and creates the layer.
 */
#include "VloPreviewCanvasItem.h"

#include "HandWriteDataAsyncSave.h"
#include "JsonTrans.h"
#include "VloCanvasResources.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloPageBackgroundCache.h"
#include "VloPaintDelayProbe.h"
#include "VloRezier.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

PreviewToolMode g_toolMode = PREVIEW_TOOL_HAND;
bool g_zoomIconHidden = false;
// Set when the pictures or a shown page change; the next paint that shows a picture rescales it
// and clears the flag.
bool g_backgroundsDirty = false;

// Measured in item coordinates, not pen units, so the same pen movement passes this threshold
// sooner on a larger canvas. A distance of exactly 3 is still skipped.
constexpr double kMinSegment = 3.0;
constexpr int kFitterParameterTenths = 101; // the fitter's parameter, 1.01

// Rounds both coordinates through float. Live drawing and redrawPage both go through this by way
// of toItem, so the same stored point lands on the same spot each time.
QPointF singlePrecision(double x, double y)
{
    return QPointF(static_cast<float>(x), static_cast<float>(y));
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The hot spot is the picture's middle, so a 32 x 32 picture points with (16, 16). That agrees
// with eraseAt, which centres its square on the pointer away from the top and left edges.
QCursor cursorFrom(const QString& picture)
{
    const QPixmap pixmap(picture);
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

QFont canvasFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

VloPreviewCanvasItem::VloPreviewCanvasItem(int deviceNumber, int index)
    : m_index(index), m_deviceNumber(deviceNumber), m_prevRawPoint(-1, -1)
{
    m_strokePen = QPen(Qt::black, 1.01, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_markPen = QPen(Qt::red, 1.01, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    VloCanvasResources::init();
    // A null fitter is tolerated: addPenPoint then drops its samples, while pages, marks and
    // painting go on working.
    m_fitter = getBezier();
    if (m_fitter) {
        // The fitter keeps this item's plain pointer and hands it back to fitCallback, so the item
        // must stay at its address for as long as the fitter can call.
        m_fitter->setOutputCallback(&VloPreviewCanvasItem::fitCallback, this);
        // The constant counts hundredths here: 101 / 100.0f gives 1.01.
        m_fitter->setParameter(kFitterParameterTenths / 100.0f);
    }
    setZValue(0);
    // Needed by the eraser: its press goes to QGraphicsItem, which accepts a left press only on a
    // selectable or movable item. Were the press ignored, this item would not become the mouse
    // grabber and the drag's moves would not reach it.
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setPos(0, 0);
}

// The item owns its fitter, and gives it back through destroyBezier, the counterpart of getBezier,
// rather than with delete.
VloPreviewCanvasItem::~VloPreviewCanvasItem()
{
    if (m_fitter)
        destroyBezier(m_fitter);
}

QRectF VloPreviewCanvasItem::boundingRect() const
{
    return m_boundingRect;
}

QPainterPath VloPreviewCanvasItem::shape() const
{
    QPainterPath path;
    path.addRect(m_boundingRect);
    return path;
}

// The low 15 bits hold y and the bits above hold x. For x = 100, y = 200 this gives 100 * 32768 +
// 200 = 3277000. Both limits are below 32768, so each coordinate fits in 15 bits and the result
// stays a positive int.
int VloPreviewCanvasItem::packPoint(int x, int y)
{
    x = std::clamp(x, 0, kPenHeightUnits);
    y = std::clamp(y, 0, kPenWidthUnits);
    return (x << 15) | y;
}

// Swaps the axes and flips the long one: pen y runs to the right, and pen x runs up from the
// bottom edge. On a 333 x 452 page both scales are 0.02, so pen point (22600, 0) is the top left
// corner and (11300, 8325) the middle, (166.5, 226).
QPointF VloPreviewCanvasItem::toItem(int x, int y) const
{
    return singlePrecision(y * m_scaleX, (kPenHeightUnits - x) * m_scaleY);
}

QPointF VloPreviewCanvasItem::toItem(int packed) const
{
    return toItem((packed >> 15) & 0x7FFF, packed & 0x7FFF);
}

// The inverse of toItem, truncated to whole units. A scale of 0, as before the first setPageRect,
// gives 0 instead of a division by zero. The result is not clamped: a point below the page gives a
// negative x, one left of it a negative y, and the mouse handlers test for that.
void VloPreviewCanvasItem::fromItem(int px, int py, int* x, int* y) const
{
    *x = m_scaleY > 0 ? kPenHeightUnits - static_cast<int>(py / m_scaleY) : 0;
    *y = m_scaleX > 0 ? static_cast<int>(px / m_scaleX) : 0;
}

// --- pen input -------------------------------------------------------------------------------

void VloPreviewCanvasItem::addPenPoint(quint16 x, quint16 y, int pressure)
{
    if (!m_fitter)
        return;
    // Contact is judged from the whole pressure value, before it is cut to its low 16 bits for the
    // fitter.
    const int state = pressure != 0 ? BezierFitter::kStateTouching : 0;
    m_fitter->addPoint(x, y, pressure & 0xFFFF, state);
}

void VloPreviewCanvasItem::fitCallback(float x, float y, float width, int32_t, int32_t, void* user)
{
    if (!user)
        return;
    static_cast<VloPreviewCanvasItem*>(user)->onFitPoint(static_cast<int>(x), static_cast<int>(y), width > 0);
}

// Turns the fitter's run of points into stroke events by watching for changes of contact. Widths
// 0, 1.2, 1.4, 0, 0 give nothing, penDown, penMove, penUp, nothing. The point that ends a stroke
// is not stored.
void VloPreviewCanvasItem::onFitPoint(int x, int y, bool down)
{
    // The fitter may overshoot the paper a little; keep the point on it.
    x = std::clamp(x, 0, kPenHeightUnits);
    y = std::clamp(y, 0, kPenWidthUnits);
    if (!down) {
        if (m_fitStrokeOpen == 1) {
            m_fitStrokeOpen = 0;
            penUp();
        }
        return;
    }
    if (m_fitStrokeOpen == 0) {
        m_fitStrokeOpen = 1;
        penDown(x, y);
    } else {
        penMove(x, y);
    }
}

// Draws nothing yet: the first point only becomes the anchor. If no later point lies far enough
// away, finishStroke draws it as a dot.
void VloPreviewCanvasItem::penDown(int x, int y)
{
    m_firstSegment = true;
    m_currentStroke.clear();
    m_currentStroke.append(packPoint(x, y));
    m_anchorPoint = toItem(x, y);
    m_prevRawPoint = QPointF(-1, -1);
    m_penIsDown = true;
}

void VloPreviewCanvasItem::penMove(int x, int y)
{
    if (!m_penIsDown)
        return;
    // Every point is recorded, even one too close to be drawn or on a page not in view; redrawPage
    // draws it when the page is shown.
    m_currentStroke.append(packPoint(x, y));
    if (m_shownPage == m_penPage)
        drawSmoothSegment(toItem(x, y));
}

void VloPreviewCanvasItem::penUp()
{
    // The stroke joins its page only here, so until the pen lifts it lives in m_currentStroke
    // alone, and saveHandwriting does not see it.
    m_penPages[m_penPage - 1].append(m_currentStroke);
    m_penIsDown = false;
    if (m_shownPage == m_penPage)
        finishStroke();
}

// --- drawing primitives ----------------------------------------------------------------------

void VloPreviewCanvasItem::drawSmoothSegment(const QPointF& p)
{
    // The first segment is a straight line to the midpoint only. From anchor (0, 0) to p (10, 0)
    // it draws to (5, 0), which becomes the anchor, and (10, 0) becomes the next control point.
    if (m_firstSegment) {
        if (distance(m_anchorPoint, p) > kMinSegment) {
            const QPointF mid =
                singlePrecision((m_anchorPoint.x() + p.x()) / 2, (m_anchorPoint.y() + p.y()) / 2);
            drawLine(m_anchorPoint, mid);
            m_anchorPoint = mid;
            m_prevRawPoint = p;
            m_firstSegment = false;
        }
        // A point that is too near leaves the state untouched, so slow movement adds up until it
        // passes the threshold.
        return;
    }
    // Continuing that example with p (10, 10): the curve runs from (5, 0) to (10, 5), bent by (10,
    // 0). Each curve ends at a midpoint, heading along the line on which the next one starts, so
    // the joins show no corner.
    if (distance(m_prevRawPoint, p) > kMinSegment) {
        const QPointF mid =
            singlePrecision((m_prevRawPoint.x() + p.x()) / 2, (m_prevRawPoint.y() + p.y()) / 2);
        drawCurve(m_anchorPoint, m_prevRawPoint, mid);
        m_anchorPoint = mid;
        m_prevRawPoint = p;
    }
}

void VloPreviewCanvasItem::finishStroke()
{
    // (-1, -1) means that no segment was drawn, so the stroke is a dot. Otherwise the drawing
    // stopped at a midpoint, and a last line carries it to the last accepted point.
    if (m_prevRawPoint == QPointF(-1, -1))
        drawDot(m_anchorPoint);
    else
        drawLine(m_anchorPoint, m_prevRawPoint);
}

void VloPreviewCanvasItem::updateAround(const QPointF& a, const QPointF& b, int margin)
{
    // The second point may lie left of or above the first, which would give a rectangle of
    // negative size; it is normalized before the margin is added.
    update(QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin));
}

void VloPreviewCanvasItem::drawLine(const QPointF& a, const QPointF& b)
{
    if (m_strokeLayer.isNull())
        return;
    QPainter painter(&m_strokeLayer);
    painter.setRenderHint(QPainter::HighQualityAntialiasing);
    painter.setPen(m_strokePen);
    painter.drawLine(a, b);
    // The margin covers half the pen's width and the soft edge: 1.01 / 2 + 2, cut to 2.
    updateAround(a, b, static_cast<int>(m_strokePen.widthF() / 2 + 2));
}

void VloPreviewCanvasItem::drawCurve(const QPointF& a, const QPointF& c, const QPointF& b)
{
    if (m_strokeLayer.isNull())
        return;
    QPainterPath path(a);
    path.cubicTo(c, c, b);
    QPainter painter(&m_strokeLayer);
    painter.setRenderHint(QPainter::HighQualityAntialiasing);
    painter.setPen(m_strokePen);
    painter.drawPath(path);
    updateAround(a, b, static_cast<int>(m_strokePen.widthF() + 2 + 2));
}

void VloPreviewCanvasItem::drawDot(const QPointF& a)
{
    if (m_strokeLayer.isNull())
        return;
    QPainter painter(&m_strokeLayer);
    painter.setRenderHint(QPainter::HighQualityAntialiasing);
    painter.setPen(m_strokePen);
    painter.drawPoint(a);
    updateAround(a, a, static_cast<int>(m_strokePen.widthF() + 2 + 2));
}

void VloPreviewCanvasItem::drawMarkSegment(const QPointF& p)
{
    // m_lastMarkPoint moves on only when a segment is drawn, so short moves add up here too.
    if (distance(m_lastMarkPoint, p) <= kMinSegment || p.x() < 0 || p.y() < 0 || m_strokeLayer.isNull())
        return;
    QPainter painter(&m_strokeLayer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::HighQualityAntialiasing);
    painter.setPen(m_markPen);
    painter.drawLine(m_lastMarkPoint, p);
    updateAround(m_lastMarkPoint, p, static_cast<int>(m_markPen.widthF() / 2 + 2));
    m_lastMarkPoint = p;
}

void VloPreviewCanvasItem::eraseAt(const QPoint& p)
{
    // An 11 x 11 square around p, except that a coordinate of 5 or less becomes the square's own
    // start. For p (20, 3) it covers x 15 to 25 and y 3 to 13.
    const int cx = p.x() > 5 ? p.x() - 5 : p.x();
    const int cy = p.y() > 5 ? p.y() - 5 : p.y();
    const QRect square(cx, cy, 11, 11);
    if (!m_strokeLayer.isNull()) {
        QPainter painter(&m_strokeLayer);
        // DestinationOut with an opaque colour makes the pixels transparent rather than black, so
        // the page picture shows through again.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillRect(square, Qt::black);
    }
    update(QRectF(square));
}

// side is both the box's edge and the font's point size. The text becomes part of the stroke
// layer's pixels, so removing it takes a rebuild.
void VloPreviewCanvasItem::drawVoteText(int side)
{
    if (m_strokeLayer.isNull() || side <= 0)
        return;
    const int w = m_strokeLayer.width();
    const int h = m_strokeLayer.height();
    QPainter painter(&m_strokeLayer);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    font.setBold(true);
    font.setPointSize(side);
    painter.setFont(font);
    painter.drawText(QRect((w - side) / 2, (h - side) / 2, side, side), Qt::AlignCenter, m_voteText);
}

void VloPreviewCanvasItem::redrawPage(const QSize& size, bool onlyWhenResized)
{
    // Lets a layout pass that keeps the size leave the layer alone. Page turns pass false, as the
    // size is the same but the strokes differ.
    if (onlyWhenResized && m_strokeLayer.size() == size)
        return;
    // An empty size gives a null image, which the drawing functions check for before they paint.
    m_strokeLayer = QImage(size, QImage::Format_ARGB32);
    m_strokeLayer.fill(Qt::transparent);

    // Feeds stored points through the same smoothing as live input, so a rebuilt stroke follows
    // the same steps. It overwrites the anchor, previous point and first-segment flag that live
    // pen drawing also uses.
    auto replay = [this](const QList<int>& stroke, bool finish) {
        if (stroke.isEmpty())
            return;
        m_anchorPoint = toItem(stroke.first());
        m_prevRawPoint = QPointF(-1, -1);
        m_firstSegment = true;
        for (int i = 1; i < stroke.size(); ++i)
            drawSmoothSegment(toItem(stroke.at(i)));
        // A stroke still being written must not get its closing line, because its next point goes
        // on from the last midpoint.
        if (finish)
            finishStroke();
    };
    for (const QList<int>& stroke : qAsConst(m_penPages[m_shownPage - 1]))
        replay(stroke, true);
    // A stroke being written goes on from the rebuilt layer: its part so far is drawn again and
    // the smoothing continues from its own last point, in the new size, rather than from
    // whatever stroke was replayed last.
    if (m_penIsDown && m_shownPage == m_penPage)
        replay(m_currentStroke, false);
    // Replaying the marks below would overwrite the open pen stroke's smoothing state, and the
    // next penMove would then draw from the end of a mark. It is kept here and put back after the
    // marks.
    const QPointF openAnchor = m_anchorPoint;
    const QPointF openPrevRaw = m_prevRawPoint;
    const bool openFirstSegment = m_firstSegment;
    for (const QList<int>& stroke : qAsConst(m_markPages[m_shownPage - 1])) {
        // replay draws with m_strokePen, so the pen is red for the mark only and must be black
        // again before live pen input uses it.
        m_strokePen.setColor(Qt::red);
        replay(stroke, true);
        m_strokePen.setColor(Qt::black);
    }
    m_anchorPoint = openAnchor;
    m_prevRawPoint = openPrevRaw;
    m_firstSegment = openFirstSegment;
    // Erasures come after strokes and marks, or these would cover them again; the vote text
    // follows so that they do not cut into it.
    for (int packed : qAsConst(m_eraserPoints)) {
        const QPointF p = toItem(packed);
        eraseAt(QPoint(static_cast<int>(p.x()), static_cast<int>(p.y())));
    }
    if (!m_voteText.isEmpty())
        drawVoteText(std::min(size.width(), size.height()) / 2);
    update();
}

// --- layout, pages and state -----------------------------------------------------------------

void VloPreviewCanvasItem::setBoundingRect(const QRectF& rect)
{
    // Must come before the rectangle changes, so that the scene can still deal with the item's old
    // area.
    prepareGeometryChange();
    m_boundingRect = rect;
}

void VloPreviewCanvasItem::setPageRect(const QRectF& rect)
{
    m_pageRect = rect;
    // The scales must be set before redrawPage, which places every stored point with them.
    m_scaleX = rect.width() / kPenWidthUnits;
    m_scaleY = rect.height() / kPenHeightUnits;
    redrawPage(QSize(static_cast<int>(rect.width()), static_cast<int>(rect.height())), true);
}

void VloPreviewCanvasItem::setPageInfo(int count, int current)
{
    // A pen reports 0 before it knows its page: show no counter, file on page 1.
    m_counterShown = count > 0 && current > 0;
    m_penPage = std::clamp(current, 1, kMaxPages);
    // Saving and the arrows go up to the count: it never stays below the page the pen writes
    // on, nor below a page that already holds strokes, so no stroke is left where neither
    // reaches it.
    m_pageCount = std::max({std::clamp(count, 1, kMaxPages), m_penPage, highestUsedPage()});
    update();
}

int VloPreviewCanvasItem::highestUsedPage() const
{
    for (int page = kMaxPages; page > 1; --page) {
        if (!m_penPages[page - 1].isEmpty() || !m_markPages[page - 1].isEmpty())
            return page;
    }
    return 1;
}

void VloPreviewCanvasItem::prevPage()
{
    if (m_pageCount == 1)
        return;
    // Wraps round: with 3 pages, page 1 goes back to page 3.
    m_shownPage = m_shownPage <= 1 ? m_pageCount : m_shownPage - 1;
    g_backgroundsDirty = true;
    redrawPage(m_pageRect.size().toSize(), false);
}

void VloPreviewCanvasItem::nextPage()
{
    if (m_pageCount == 1)
        return;
    // A shown page beyond a count that shrank wraps too, so the page stays within 1..10.
    m_shownPage = m_shownPage >= m_pageCount ? 1 : m_shownPage + 1;
    g_backgroundsDirty = true;
    redrawPage(m_pageRect.size().toSize(), false);
}

void VloPreviewCanvasItem::reset()
{
    // Cleared in place, so the layer's size and the scales stay valid and new strokes can be drawn
    // at once.
    if (!m_strokeLayer.isNull())
        m_strokeLayer.fill(Qt::transparent);
    // Every page, not only those up to the count: a later round must not save these strokes.
    for (int page = 0; page < kMaxPages; ++page) {
        m_penPages[page].clear();
        m_markPages[page].clear();
    }
    m_eraserPoints.clear();
    m_voteText.clear();
    // The page is painted white until showBackground is called again.
    m_backgroundShown = false;
    m_shownPage = 1;
    m_pageCount = 1;
    m_penPage = 1;
    m_counterShown = true;
    update();
}

void VloPreviewCanvasItem::refresh()
{
    update();
}

void VloPreviewCanvasItem::showBackground()
{
    // Asks for no repaint; the picture appears with the next one, such as refresh() brings.
    m_backgroundShown = true;
}

void VloPreviewCanvasItem::setVoteText(const QString& text, bool drawNow)
{
    m_voteText = text;
    // Without drawNow the text is only stored, and appears when redrawPage next rebuilds the
    // layer.
    if (!drawNow)
        return;
    drawVoteText(std::min(m_strokeLayer.width(), m_strokeLayer.height()) / 8);
    update();
}

void VloPreviewCanvasItem::clearVoteText()
{
    if (m_voteText.isEmpty())
        return;
    m_voteText.clear();
    redrawPage(m_strokeLayer.size(), false);
}

void VloPreviewCanvasItem::saveHandwriting(int knowledgeId)
{
    // Only finished pen strokes are queued; the teacher's marks, erasures and vote text are left
    // out, and a page without strokes adds no task.
    for (int page = 1; page <= m_pageCount; ++page) {
        const QVector<QList<int>>& strokes = m_penPages[page - 1];
        if (strokes.isEmpty())
            continue;
        std::string json;
        JsonTrans::createCanvasItemJson(strokes, json);
        HandWriteDataAsyncSave::instance()->addTask(knowledgeId, m_deviceNumber, page, json);
    }
}

void VloPreviewCanvasItem::setToolMode(int mode)
{
    // Cursors do not follow at once: hoverEnterEvent sets them for the other tools, and paint
    // restores the arrow for the hand tool.
    g_toolMode = static_cast<PreviewToolMode>(mode);
}

int VloPreviewCanvasItem::toolMode()
{
    return g_toolMode;
}

void VloPreviewCanvasItem::setZoomIconHidden(bool hidden)
{
    g_zoomIconHidden = hidden;
}

void VloPreviewCanvasItem::loadBackgrounds(const QStringList& files, const QSize& pageSize)
{
    VloPageBackgroundCache::instance()->load(files, pageSize);
    g_backgroundsDirty = true;
}

void VloPreviewCanvasItem::clearBackgrounds()
{
    VloPageBackgroundCache::instance()->fillWhite();
    g_backgroundsDirty = true;
}

// --- painting --------------------------------------------------------------------------------

void VloPreviewCanvasItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int w = static_cast<int>(m_pageRect.width());
    const int h = static_cast<int>(m_pageRect.height());
    const int page = m_shownPage - 1;

    painter->save();
    VloPageBackgroundCache* backgrounds = VloPageBackgroundCache::instance();
    if (!backgrounds->source(page).isNull() && m_backgroundShown) {
        // The scaled picture is shared by the canvases, so it is remade when this page is wider
        // than it. With 300 cached, a 400 wide page rescales it, while a 200 wide page draws the
        // 300 one shrunk.
        if (g_backgroundsDirty || m_pageRect.width() > backgrounds->scaled(page).width()) {
            backgrounds->scaleTo(page, w, h);
            g_backgroundsDirty = false;
        }
        painter->drawPixmap(QRect(0, 0, w, h), backgrounds->scaled(page));
    } else {
        painter->fillRect(m_pageRect, Qt::white);
    }
    painter->restore();

    painter->save();
    // The name tab, icons and counter are painted after the layer and are not part of it, so the
    // eraser cannot touch them.
    painter->drawImage(m_pageRect, m_strokeLayer);

    QLinearGradient gradient(0, 0, 0, 60);
    gradient.setColorAt(0, QColor(QStringLiteral("#66a3ff")));
    gradient.setColorAt(1, QColor(QStringLiteral("#3385ff")));
    const QRect nameTab(0, 0, 100, 50);
    painter->fillRect(nameTab, gradient);
    painter->setFont(canvasFont());
    painter->setPen(Qt::white);
    painter->drawText(nameTab, Qt::AlignCenter,
                      VloDeviceNodeStatusDS::instance()->nodeDeviceName(m_deviceNumber, false));

    const double width = m_pageRect.width();
    const double height = m_pageRect.height();
    // Loaded once, at the first paint, and shared by all canvases. They are local because a
    // QPixmap needs the application object, which does not exist yet when globals are built.
    static const QPixmap zoomIn(QStringLiteral(":/images/zoomin.png"));
    static const QPixmap left(QStringLiteral(":/images/left.png"));
    static const QPixmap right(QStringLiteral(":/images/right.png"));
    if (!g_zoomIconHidden)
        painter->drawPixmap(static_cast<int>(width - 60), static_cast<int>(height - 60), zoomIn);
    painter->drawPixmap(static_cast<int>(width / 2 - 80), static_cast<int>(height - 60), left);
    painter->drawPixmap(static_cast<int>(width / 2 + 20), static_cast<int>(height - 60), right);

    if (m_counterShown) {
        painter->setPen(QColor(QStringLiteral("#333333")));
        painter->drawText(QRect(static_cast<int>(width / 2 - 35), static_cast<int>(height - 60), 70, 60),
                          Qt::AlignCenter, QStringLiteral("%1/%2").arg(m_shownPage).arg(m_pageCount));
    }
    painter->restore();

    // Covers a switch to the hand tool while the pointer rests on the canvas, when no hover event
    // comes. The test avoids setting the cursor again on each paint.
    if (g_toolMode == PREVIEW_TOOL_HAND && (!hasCursor() || cursor().shape() != Qt::ArrowCursor))
        setCursor(Qt::ArrowCursor);
    // Comes last, so the probe hears of the canvas only after its layer has been drawn.
    if (VloPaintDelayProbe* probe = VloPaintDelayProbe::instance())
        probe->canvasPainted(m_index);
}

// --- mouse -----------------------------------------------------------------------------------

void VloPreviewCanvasItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    switch (g_toolMode) {
    case PREVIEW_TOOL_PEN:
        setCursor(cursorFrom(QStringLiteral(":/images/cursor.png")));
        break;
    case PREVIEW_TOOL_ERASER:
        setCursor(cursorFrom(QStringLiteral(":/images/erase_min.png")));
        break;
    case PREVIEW_TOOL_HAND:
        break;
    default:
        setCursor(Qt::ArrowCursor);
    }
}

void VloPreviewCanvasItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (g_toolMode != PREVIEW_TOOL_HAND)
        setCursor(Qt::ArrowCursor);
}

void VloPreviewCanvasItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The eraser acts on moves, not on the press.
    if (g_toolMode == PREVIEW_TOOL_ERASER || event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    const int px = static_cast<int>(event->pos().x());
    const int py = static_cast<int>(event->pos().y());
    int x, y;
    fromItem(px, py, &x, &y);
    m_currentMark.clear();
    m_markDrawing = true;
    // Kept in item coordinates for drawing the next segment, while the mark itself is stored in
    // pen units so that it survives a resize.
    m_lastMarkPoint = QPointF(px, py);
    m_currentMark.append(packPoint(std::max(x, 0), y <= 0 ? 0 : y));
}

void VloPreviewCanvasItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const int px = static_cast<int>(event->pos().x());
    const int py = static_cast<int>(event->pos().y());
    int x, y;
    fromItem(px, py, &x, &y);
    if (g_toolMode == PREVIEW_TOOL_ERASER) {
        // Erases the visible pixels now; the stored point lets redrawPage erase the same place
        // after a rebuild. Points left of or below the page are not stored.
        eraseAt(QPoint(px, py));
        if (x < 0 || y < 0)
            return;
        m_eraserPoints.append(packPoint(x, y));
    } else {
        if (!m_markDrawing || x < 0 || y < 0)
            return;
        m_currentMark.append(packPoint(x, y));
        drawMarkSegment(QPointF(px, py));
    }
    if (event->modifiers() & Qt::ShiftModifier)
        update();
    else
        QGraphicsItem::mouseMoveEvent(event);
}

void VloPreviewCanvasItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (g_toolMode == PREVIEW_TOOL_ERASER || !m_markDrawing) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    const int px = static_cast<int>(event->pos().x());
    const int py = static_cast<int>(event->pos().y());
    int x, y;
    fromItem(px, py, &x, &y);
    m_currentMark.append(packPoint(std::max(x, 0), y <= 0 ? 0 : y));
    // Filed under the page in view, which may differ from the page the pen is writing on.
    m_markPages[m_shownPage - 1].append(m_currentMark);
    drawMarkSegment(QPointF(px, py));
    m_markDrawing = false;
}

// The base version calls mousePressEvent, which would begin another mark on the second click. With
// this empty one m_markDrawing stays false, and the release that follows goes to the base class.
void VloPreviewCanvasItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}
