/*
 * Turns pen samples into strokes kept by page and paints one page of them. addPenPoint() feeds the
 * curve fitter, which hands its points back through fitCallback() to onFitPoint(); a stroke is
 * gathered there and joins the pen's page once the pen lifts. The page the pen writes on and the
 * page shown are separate, so paint() follows prevPage() and nextPage(), not the pen. Page
 * pictures are shared by all items, while strokes and vote text belong to each one.
 */
#include "VloPreviewCanvasItem.h"

#include "HandWriteDataAsyncSave.h"
#include "JsonTrans.h"
#include "VloRezier.h"

#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <string>

namespace {

struct SharedCanvasState
{
    QVector<QPixmap> pictures;
};

SharedCanvasState& shared()
{
    static SharedCanvasState state;
    return state;
}

int pack(int x, int y)
{
    // x takes the bits above the lower 15 and y the lower 15: (2, 5) becomes 2 * 32768 + 5 =
    // 65541. Both must lie in 0..32767, which the clamping in onFitPoint() ensures.
    return (x << 15) | y;
}

} // namespace

VloPreviewCanvasItem::VloPreviewCanvasItem(int deviceNumber, int index)
    : m_index(index), m_deviceNumber(deviceNumber), m_fitter(getBezier())
{
    if (m_fitter) {
        m_fitter->setOutputCallback(&VloPreviewCanvasItem::fitCallback, this);
        m_fitter->setParameter(1.01f);
    }
    setZValue(0);
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setPos(0, 0);
}

VloPreviewCanvasItem::~VloPreviewCanvasItem()
{
    if (m_fitter)
        destroyBezier(m_fitter);
}

QRectF VloPreviewCanvasItem::boundingRect() const
{
    return m_boundingRect;
}

void VloPreviewCanvasItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QVector<QPixmap>& pictures = shared().pictures;
    const int slot = m_shownPage - 1;
    if (m_backgroundShown && slot < pictures.size() && !pictures.at(slot).isNull())
        painter->drawPixmap(m_pageRect.toRect(), pictures.at(slot));
    else
        painter->fillRect(m_pageRect, Qt::white);

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1.01, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QList<int>& stroke : m_penPages[slot]) {
        QPolygonF line;
        for (int packed : stroke)
            line << mapFromPen(packed);
        // A polyline needs two points to show anything, so a mere tap is drawn as a dot.
        if (line.size() == 1)
            painter->drawPoint(line.first());
        else
            painter->drawPolyline(line);
    }
    if (!m_voteText.isEmpty())
        painter->drawText(m_pageRect, Qt::AlignCenter, m_voteText);
}

// The sheet is turned: pen y runs to the right and pen x upwards. On a page rectangle of 1665 by
// 2260, pen (22600, 0) gives (0, 0) and pen (0, 16650) gives (1665, 2260).
QPointF VloPreviewCanvasItem::mapFromPen(int packed) const
{
    const int x = (packed >> 15) & 0x7FFF;
    const int y = packed & 0x7FFF;
    return QPointF(y * m_pageRect.width() / kPenMaxY, (kPenMaxX - x) * m_pageRect.height() / kPenMaxX);
}

void VloPreviewCanvasItem::addPenPoint(quint16 x, quint16 y, int pressure)
{
    if (!m_fitter)
        return;
    m_fitter->addPoint(x, y, pressure & 0xFFFF, pressure != 0 ? BezierFitter::kStateTouching : 0);
}

void VloPreviewCanvasItem::fitCallback(float x, float y, float width, int32_t, int32_t, void* user)
{
    if (user)
        static_cast<VloPreviewCanvasItem*>(user)->onFitPoint(int(x), int(y), width > 0);
}

void VloPreviewCanvasItem::onFitPoint(int x, int y, bool down)
{
    if (!down) {
        if (m_fitStrokeOpen == 1) {
            m_fitStrokeOpen = 0;
            // The stroke goes to the page that is the pen's at the lift; until then it is in
            // m_currentStroke alone, where neither paint() nor saveHandwriting() looks.
            m_penPages[pageSlot(m_penPage) - 1].append(m_currentStroke);
            m_currentStroke.clear();
            m_penIsDown = false;
            if (m_shownPage == pageSlot(m_penPage))
                update();
        }
        return;
    }
    // Outside the pen area a value would run into the neighbouring 15 bits of the packed point.
    const int packed = pack(qBound(0, x, kPenMaxX), qBound(0, y, kPenMaxY));
    if (m_fitStrokeOpen == 0) {
        m_fitStrokeOpen = 1;
        m_currentStroke = QList<int>{packed};
        m_penIsDown = true;
    } else if (m_penIsDown) {
        m_currentStroke.append(packed);
    }
}

int VloPreviewCanvasItem::pageSlot(int page)
{
    return qBound(1, page, kMaxPages);
}

void VloPreviewCanvasItem::setBoundingRect(const QRectF& rect)
{
    // Must come before the change, so that the scene can still find the item by its old bounds.
    prepareGeometryChange();
    m_boundingRect = rect;
}

void VloPreviewCanvasItem::setPageRect(const QRectF& rect)
{
    m_pageRect = rect;
    update();
}

void VloPreviewCanvasItem::setPageInfo(int count, int current)
{
    // Only the upper limit is applied here; a count or page of 0 is stored as it is, and
    // pageSlot() raises it to 1 on use.
    m_pageCount = qMin(count, kMaxPages);
    m_penPage = qMin(current, kMaxPages);
    update();
}

void VloPreviewCanvasItem::prevPage()
{
    const int count = pageSlot(m_pageCount);
    if (count == 1)
        return;
    m_shownPage = m_shownPage <= 1 ? count : m_shownPage - 1;
    update();
}

void VloPreviewCanvasItem::nextPage()
{
    const int count = pageSlot(m_pageCount);
    if (count == 1)
        return;
    m_shownPage = m_shownPage >= count ? 1 : m_shownPage + 1;
    update();
}

void VloPreviewCanvasItem::reset()
{
    // Needs the old page count, so it must run before the counters go back to 1, or later pages
    // would keep their strokes.
    for (int page = 1; page <= pageSlot(m_pageCount); ++page)
        m_penPages[page - 1].clear();
    m_voteText.clear();
    m_backgroundShown = false;
    m_shownPage = m_pageCount = m_penPage = 1;
    update();
}

void VloPreviewCanvasItem::refresh()
{
    update();
}

void VloPreviewCanvasItem::showBackground()
{
    m_backgroundShown = true;
}

void VloPreviewCanvasItem::setVoteText(const QString& text, bool drawNow)
{
    m_voteText = text;
    if (drawNow)
        update();
}

void VloPreviewCanvasItem::clearVoteText()
{
    if (m_voteText.isEmpty())
        return;
    m_voteText.clear();
    update();
}

void VloPreviewCanvasItem::saveHandwriting(int knowledgeId)
{
    for (int page = 1; page <= pageSlot(m_pageCount); ++page) {
        if (m_penPages[page - 1].isEmpty())
            continue;
        std::string json;
        JsonTrans::createCanvasItemJson(m_penPages[page - 1], json);
        HandWriteDataAsyncSave::instance()->addTask(knowledgeId, m_deviceNumber, page, json);
    }
}

void VloPreviewCanvasItem::loadBackgrounds(const QStringList& files)
{
    QVector<QPixmap>& pictures = shared().pictures;
    pictures.clear();
    // A picture that fails to load still takes its place as a null pixmap, so the following ones
    // keep their page numbers.
    for (const QString& file : files.mid(0, kMaxPages))
        pictures << QPixmap(file);
}

void VloPreviewCanvasItem::clearBackgrounds()
{
    shared().pictures.clear();
}
