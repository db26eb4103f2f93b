/*
 * Turns pointer samples into fitted strokes and paints them into m_backBuffer, which paintEvent
 * copies to the screen. A stroke starts the shared fitter and puts an item into m_tracks; its
 * samples go through drawFittedPoints, which paints them and appends to the item, and commitTrack
 * hands the item to the history. m_inputState admits one source at a time: mouse, pen device or
 * replay. Items keep device units while painting uses widget pixels, so points are converted on
 * the way in and out. Input has no effect until initData has supplied the data record.
 */
#include "VelloPaletteWidget.h"

#include "CVloBezierController.h"
#include "PaletteLineItem.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VloPaletteReplay.h"
#include "VloStorageDefine.h"
#include "VloStrokeHistory.h"
#include "VloUtility.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kEraserReach = 20; // the eraser clears 20 pixels to each side of its point
// The extra 1 is the pixel of the point itself: a point at 100 clears the 41 pixels from 80 to
// 120.
constexpr int kEraserSide = 2 * kEraserReach + 1;

// The origin stands for "no point yet": a stroke's start resets its last point to (0, 0), and
// drawFittedPoints paints no segment from there.
bool isOrigin(const QPointF& point)
{
    return point.x() == 0.0 && point.y() == 0.0;
}

} // namespace

VelloPaletteWidget::VelloPaletteWidget(QWidget* parent)
    : QWidget(parent), m_pBezier(newBezierController()), m_pHistory(new VloStrokeHistory(this)),
      m_pReplay(new VloPaletteReplay(this))
{
    // Round joins and caps let the short segments, each painted by its own drawLine call, meet
    // without notches where the stroke bends.
    m_pen.setJoinStyle(Qt::RoundJoin);
    m_pen.setCapStyle(Qt::RoundCap);
    // The width that remains when setupPainterPen finds no positive width for the track.
    m_pen.setWidthF(1.2);
    m_pen.setColor(Qt::black);
    connect(m_pHistory, &VloStrokeHistory::sigRecord, this, &VelloPaletteWidget::emitTrail);
    connect(m_pReplay, &VloPaletteReplay::sigStrokeBegin, this, &VelloPaletteWidget::replayBegin);
    connect(m_pReplay, &VloPaletteReplay::sigStrokePoint, this, &VelloPaletteWidget::replayPoint);
    connect(m_pReplay, &VloPaletteReplay::sigImage, this, &VelloPaletteWidget::sigPlayImage);
    connect(m_pReplay, &VloPaletteReplay::sigItemDone, this, &VelloPaletteWidget::replayItemDone);
    connect(m_pReplay, &VloPaletteReplay::sigFinished, this, &VelloPaletteWidget::replayFinished);
}

// The replay thread is stopped here, while the members its steps draw with still exist; the
// history and the replay are children, which QObject deletes only later. A data record that was
// set must still be alive, because stopPlayback may write the play position to it.
VelloPaletteWidget::~VelloPaletteWidget()
{
    deleteBezierController(m_pBezier);
    m_pBezier = nullptr;
    stopPlayback();
}

// The record is shared, not owned: the history works on the same one, and the destructor leaves it
// alone.
void VelloPaletteWidget::initData(VelloCanvasWidget_Data* data)
{
    m_pData = data;
    m_pHistory->initData(data);
}

// Both copies of the colour are needed: a mouse stroke takes it from the data record, a device
// stroke from m_pen. Before initData a colour is dropped, not kept for later.
void VelloPaletteWidget::setPenColor(const QColor& color)
{
    if (!m_pData) {
        return;
    }
    m_pData->m_penColor = color;
    m_pen.setColor(color);
}

// ---- frames ------------------------------------------------------------------------------------

QPointF VelloPaletteWidget::mapWidgetToLogical(const QPointF& point) const
{
    if (!m_pData || m_pData->m_direction == CANVAS_DIRECTION_NORMAL) {
        return point;
    }
    // Halving and doubling rounds an odd height down to an even one, 601 to 600, and
    // mapLogicalToWidget has to round the same way to stay the exact inverse. With a height of
    // 600, the widget point (100, 50) becomes (550, 100), and the inverse gives (100, 50) again.
    const int h2 = height() / 2;
    return QPointF(2 * h2 - point.y(), point.x());
}

QPointF VelloPaletteWidget::mapLogicalToWidget(const QPointF& point) const
{
    if (!m_pData || m_pData->m_direction == CANVAS_DIRECTION_NORMAL) {
        return point;
    }
    const int h2 = height() / 2;
    return QPointF(point.y(), 2 * h2 - point.x());
}

// Turning comes before scaling, since the scaling works in place on the turned point. The layer
// size must be the current one, which resizeEvent sets.
QPointF VelloPaletteWidget::toDevice(const QPointF& point) const
{
    QPointF logical = mapWidgetToLogical(point);
    scaleCanvasToDevice(logical, m_layerWidth, m_layerHeight);
    return logical;
}

// Needs m_pData to be set: unlike the two mappings above, it reads the direction without a check.
QPointF VelloPaletteWidget::deviceToCanvas(const QPointF& point) const
{
    QPointF canvas = point;
    mapDeviceToCanvas(canvas, m_pData->m_direction, m_layerWidth, m_layerHeight);
    return canvas;
}

int32_t VelloPaletteWidget::nowSince(int32_t startTime) const
{
    // The difference keeps its low 32 bits, so it stays right when the clock wraps: a start at
    // 0xFFFFFFF0 and a present of 0x10 give 32 milliseconds.
    return static_cast<int32_t>(getCurrentMsec() - static_cast<uint32_t>(startTime));
}

// ---- mouse: track 0 ------------------------------------------------------------------------------

void VelloPaletteWidget::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, which is how drags and selections get past
    // this layer. A device stroke or a replay keeps the board until it ends.
    if (!m_pData || m_pData->m_penMode == PEN_MODE_DRAG || m_pData->m_penMode == PEN_MODE_SELECT ||
        m_inputState == STROKE_STATE_DEVICE || m_inputState == STROKE_STATE_PLAYING) {
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Resets the marker isOrigin tests, so that the new stroke is not joined to the end of the one
    // before.
    m_lastMousePoint = QPointF(0, 0);
    m_bMousePressed = true;
    m_inputState = STROKE_STATE_MOUSE;
    const QPointF position = event->localPos();
    m_pBezier->start(float(position.x()), float(position.y()), float(m_pData->m_penWidthF), -1.0f);
    m_mouseStartTime = static_cast<int32_t>(getCurrentMsec());

    // In a mode other than pen and eraser the item stays null. The moves are then ignored, and
    // commitTrack finds nothing to commit.
    ItemPointer item;
    if (m_pData->m_penMode == PEN_MODE_PEN) {
        auto pen = QSharedPointer<PalettePenItem>::create();
        pen->m_widths.append(m_pen.widthF());
        pen->m_color = m_pData->m_penColor;
        m_strokeColor = m_pData->m_penColor;
        item = pen;
    } else if (m_pData->m_penMode == PEN_MODE_ERASER) {
        item = QSharedPointer<PaletteEraserItem>::create();
    }
    if (item) {
        item->m_point = toDevice(position);
    }
    m_tracks[TRACK_MOUSE] = item;
}

void VelloPaletteWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pData || !m_bMousePressed || m_inputState == STROKE_STATE_DEVICE ||
        m_inputState == STROKE_STATE_PLAYING || !m_tracks.value(TRACK_MOUSE)) {
        event->ignore();
        return;
    }
    const QPointF position = event->localPos();
    unsigned count = 0;
    // The fitter's buffer belongs to the caller and is released with std::free, here or by
    // drawFittedPoints. Fewer than four values hold no whole point; freeing a null buffer does
    // nothing.
    float* buffer = m_pBezier->add(float(position.x()), float(position.y()), 1.0f, &count);
    if (count >= 4 && buffer) {
        unsigned drawn = 0;
        m_pBezier->fetch(buffer, count, false, &drawn);
        if (drawn > 0) {
            drawFittedPoints(buffer, drawn, TRACK_MOUSE);
        } else {
            std::free(buffer);
        }
        event->accept();
    } else {
        std::free(buffer);
        event->ignore();
    }
}

void VelloPaletteWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pData || m_pData->m_penMode == PEN_MODE_SELECT ||
        m_inputState == STROKE_STATE_DEVICE || m_inputState == STROKE_STATE_PLAYING || !m_bMousePressed) {
        event->ignore();
        return;
    }
    m_bMousePressed = false;
    m_inputState = STROKE_STATE_IDLE;
    // Ending the fitter may still yield points, so it comes before commitTrack, which takes the
    // item out of m_tracks; points drawn after that would find no item.
    const unsigned count = finishFitted(TRACK_MOUSE);
    if (m_pData->m_penMode == PEN_MODE_PEN) {
        // Four values are one point. After a plain click that point had no predecessor, so no
        // segment was painted, and the dot makes it visible.
        if (count == 4) {
            drawDot(m_lastMousePoint);
        }
        event->accept();
    } else if (m_pData->m_penMode == PEN_MODE_ERASER) {
        event->accept();
    } else {
        event->ignore();
    }
    commitTrack(TRACK_MOUSE);
}

void VelloPaletteWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    emit sigDbClickCanvas();
}

// ---- pen device: track 1 -------------------------------------------------------------------------

void VelloPaletteWidget::slotPenBeginDraw(QPointF& point, float width, short trackType)
{
    if (!m_pData || m_inputState == STROKE_STATE_MOUSE || m_inputState == STROKE_STATE_PLAYING) {
        return;
    }
    m_bPenStroke = true;
    m_inputState = STROKE_STATE_DEVICE;
    m_lastDevicePoint = QPointF(0, 0);
    m_deviceStartTime = static_cast<int32_t>(getCurrentMsec());
    // A begin always replaces the track's item, so an item left by an earlier stroke is never
    // committed with a later one.
    m_tracks.remove(TRACK_DEVICE);

    if (m_pData->m_penMode == PEN_MODE_PEN) {
        auto pen = QSharedPointer<PalettePenItem>::create();
        // Changes the caller's point in place to canvas pixels, which the fitter works in. The
        // item then gets it back in device units through toDevice.
        mapDeviceToCanvas(point, m_pData->m_direction, m_layerWidth, m_layerHeight);
        // With pressure on, the raw width is divided by 1023, so 1023 becomes 1.0 and 512 about
        // 0.5; -1 is passed when pressure is off.
        const float pressure = m_bPressure ? float(width / 1023.0) : -1.0f;
        m_pBezier->start(float(point.x()), float(point.y()), float(m_pData->m_penWidthF), pressure);
        pen->m_point = toDevice(point);
        // For another track type no item is made. The fitter has started all the same, but
        // drawFittedPoints then frees the buffers it is given without drawing.
        if (trackType == 0) {
            pen->m_color = m_pen.color();
            m_strokeColor = m_pen.color();
            m_tracks[TRACK_DEVICE] = pen;
        }
    } else if (m_pData->m_penMode == PEN_MODE_ERASER) {
        m_tracks[TRACK_DEVICE] = QSharedPointer<PaletteEraserItem>::create();
    }
}

void VelloPaletteWidget::slotPenDoingDraw(QPointF& point, float width, short)
{
    if (!m_pData || m_inputState == STROKE_STATE_MOUSE || m_inputState == STROKE_STATE_PLAYING ||
        !m_bPenStroke) {
        return;
    }
    mapDeviceToCanvas(point, m_pData->m_direction, m_layerWidth, m_layerHeight);
    unsigned count = 0;
    float* buffer = m_bPressure ? m_pBezier->addWithPressure(float(point.x()), float(point.y()),
                                                             float(width / 1023.0), &count)
                                : m_pBezier->add(float(point.x()), float(point.y()), -1.0f, &count);
    if (count >= 4 && buffer) {
        unsigned drawn = 0;
        m_pBezier->fetch(buffer, count, false, &drawn);
        // At least one whole point of four values must remain after fetch; otherwise the buffer is
        // freed here, because drawFittedPoints, which would free it, is not called.
        if (drawn >= 4) {
            drawFittedPoints(buffer, drawn, TRACK_DEVICE);
        } else {
            std::free(buffer);
        }
    } else {
        std::free(buffer);
    }
}

void VelloPaletteWidget::slotPenFloatData(QPointF& point)
{
    if (!m_pData || m_inputState == STROKE_STATE_MOUSE || m_inputState == STROKE_STATE_PLAYING ||
        !m_bPenStroke) {
        return;
    }
    // Without pressure no zero-width point can mark the end, so lifting the pen ends and commits
    // the stroke at once. Type 1 is what makes slotPenEndDraw commit.
    if (!m_bPressure) {
        slotPenEndDraw(1);
        return;
    }
    mapDeviceToCanvas(point, m_pData->m_direction, m_layerWidth, m_layerHeight);
    unsigned count = 0;
    // A pressure of zero is fed in so that the width can run out to nothing. The stroke ends when
    // drawFittedPoints meets a width of 0 and returns false; until then it stays open for further
    // samples.
    float* buffer = m_pBezier->addWithPressure(float(point.x()), float(point.y()), 0.0f, &count);
    if (count >= 4 && buffer) {
        unsigned drawn = 0;
        m_pBezier->fetch(buffer, count, true, &drawn);
        if (drawn == 0) {
            std::free(buffer);
        } else if (!drawFittedPoints(buffer, drawn, TRACK_DEVICE)) {
            // The pen left the paper: the stroke ends at the zero-width point.
            m_inputState = STROKE_STATE_IDLE;
            m_bPenStroke = false;
            commitTrack(TRACK_DEVICE);
        }
    } else {
        std::free(buffer);
    }
}

void VelloPaletteWidget::slotPenEndDraw(short trackType)
{
    if (!m_pData || m_inputState == STROKE_STATE_MOUSE || m_inputState == STROKE_STATE_PLAYING ||
        !m_bPenStroke) {
        return;
    }
    m_bPenStroke = false;
    m_inputState = STROKE_STATE_IDLE;
    finishFitted(TRACK_DEVICE);
    // With another type the item stays in m_tracks uncommitted, and the next begin removes it.
    if (trackType == 1) {
        commitTrack(TRACK_DEVICE);
    }
}

// ---- drawing -------------------------------------------------------------------------------------

bool VelloPaletteWidget::drawFittedPoints(float* buffer, unsigned count, int track)
{
    const ItemPointer item = m_tracks.value(track);
    const bool mouse = track == TRACK_MOUSE;
    const int32_t startTime = mouse ? m_mouseStartTime : m_deviceStartTime;
    if (m_pData->m_penMode == PEN_MODE_PEN) {
        const auto pen = item.dynamicCast<PalettePenItem>();
        if (!pen) {
            std::free(buffer);
            return false;
        }
        QPointF& last = mouse ? m_lastMousePoint : m_lastDevicePoint;
        float& width = mouse ? m_mouseWidth : m_deviceWidth;
        for (unsigned i = 0; i + 4 <= count; i += 4) {
            const float w = buffer[i + 2];
            // Has to be set before drawSegment, because setupPainterPen reads the track's width
            // from the member.
            width = w;
            if (w < 0.0f) {
                continue; // too close to the point before
            }
            if (w == 0.0f) {
                std::free(buffer);
                return false; // the stroke ends here
            }
            const QPointF point(buffer[i], buffer[i + 1]);
            if (!isOrigin(last)) {
                drawSegment(last, point, track);
            }
            last = point;
            pen->m_points.append(toDevice(point));
            pen->m_widths.append(w);
            pen->m_times.append(nowSince(startTime));
        }
    } else if (m_pData->m_penMode == PEN_MODE_ERASER && mouse) {
        const auto eraser = item.dynamicCast<PaletteEraserItem>();
        if (!eraser) {
            std::free(buffer);
            return false;
        }
        for (unsigned i = 0; i + 4 <= count; i += 4) {
            const QPointF point(buffer[i], buffer[i + 1]);
            eraseAt(point);
            eraser->m_points.append(toDevice(point));
            eraser->m_times.append(nowSince(startTime));
        }
    }
    std::free(buffer);
    return true;
}

// Returns the fitter's raw count even when nothing was drawn; mouseReleaseEvent tells a single
// point by it.
unsigned VelloPaletteWidget::finishFitted(int track)
{
    unsigned count = 0;
    float* buffer = m_pBezier->finish(&count);
    if (count >= 4 && buffer) {
        drawFittedPoints(buffer, count, track);
    } else {
        std::free(buffer);
    }
    return count;
}

void VelloPaletteWidget::setupPainterPen(QPainter& painter, int track) const
{
    QPen pen = m_pen;
    // During a replay the pen comes from the m_play members, and the track is not looked at.
    // Otherwise the track picks the width, while both tracks share one stroke colour. A width of 0
    // or less, or an invalid colour, leaves the value of m_pen.
    if (m_inputState == STROKE_STATE_PLAYING) {
        if (m_playWidth > 0.0f) {
            pen.setWidthF(m_playWidth);
        }
        if (m_playColor.isValid()) {
            pen.setColor(m_playColor);
        }
    } else {
        const float width = track == TRACK_MOUSE ? m_mouseWidth : m_deviceWidth;
        if (width > 0.0f) {
            pen.setWidthF(width);
        }
        if (m_strokeColor.isValid()) {
            pen.setColor(m_strokeColor);
        }
    }
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
}

void VelloPaletteWidget::paintSegment(QPainter& painter, const QPointF& from, const QPointF& to, int track)
{
    setupPainterPen(painter, track);
    painter.drawLine(from, to);
}

void VelloPaletteWidget::drawSegment(const QPointF& from, const QPointF& to, int track)
{
    if (m_backBuffer.isNull()) {
        return;
    }
    QPainter painter(&m_backBuffer);
    paintSegment(painter, from, to, track);
    // The repaint area grows by half the line width plus a margin for the round caps and
    // antialiasing: a width of 3 gives 3.5, cut to 3 pixels a side. paintSegment has left its pen
    // in the painter, so the width read here is the one used.
    const int reach = static_cast<int>(painter.pen().widthF() / 2.0 + 2.0);
    update(QRect(from.toPoint(), to.toPoint()).normalized().adjusted(-reach, -reach, reach, reach));
}

void VelloPaletteWidget::drawDot(const QPointF& point)
{
    if (!m_backBuffer.isNull()) {
        QPainter painter(&m_backBuffer);
        setupPainterPen(painter, TRACK_MOUSE);
        painter.drawPoint(point);
    }
    update();
}

void VelloPaletteWidget::eraseSquare(QPainter& painter, const QPointF& point)
{
    const int left =
        point.x() > kEraserReach ? static_cast<int>(point.x() - kEraserReach) : static_cast<int>(point.x());
    const int top =
        point.y() > kEraserReach ? static_cast<int>(point.y() - kEraserReach) : static_cast<int>(point.y());
    // redrawItems paints later strokes with the same painter, and they would erase instead of draw
    // if the mode were not put back.
    const QPainter::CompositionMode mode = painter.compositionMode();
    // DestinationOut takes away the destination by the source's alpha, so opaque black leaves full
    // transparency; its colour plays no part.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillRect(QRect(left, top, kEraserSide, kEraserSide), Qt::black);
    painter.setCompositionMode(mode);
}

// Needs m_pData to be set. The record is marked as modified even when there is no buffer to erase
// in.
void VelloPaletteWidget::eraseAt(const QPointF& point)
{
    if (!m_backBuffer.isNull()) {
        QPainter painter(&m_backBuffer);
        eraseSquare(painter, point);
    }
    m_pData->m_bModified = true;
    update();
}

void VelloPaletteWidget::redraw()
{
    redrawItems(m_pData ? m_pData->m_undoPos : 0);
}

void VelloPaletteWidget::redrawToPlayPos()
{
    redrawItems(m_pData ? m_pData->m_playPos : 0);
}

// Paints the items below end in list order, so an eraser clears what came before it and leaves
// later strokes whole. Items that are neither pen nor eraser strokes are passed over. An end
// beyond the list paints the whole list.
void VelloPaletteWidget::redrawItems(int end)
{
    m_backBuffer.fill(Qt::transparent);
    if (m_pData && !m_backBuffer.isNull()) {
        QPainter painter(&m_backBuffer);
        const auto& items = m_pData->m_items;
        for (int i = 0; i < items.size() && i < end; ++i) {
            if (const auto pen = items[i].dynamicCast<PalettePenItem>()) {
                // The item's own point is the start of the first segment, so a stroke with one
                // further point still gives a line.
                QPointF from = deviceToCanvas(pen->m_point);
                const auto& widths = pen->m_widths;
                for (int j = 0; j < pen->m_points.size(); ++j) {
                    // A stroke with fewer widths than points goes on with its last width: with 3
                    // widths and 5 points, the last two points use widths[2]. Without widths, 1.0
                    // is used.
                    const double width =
                        j < widths.size() ? widths[j] : (widths.isEmpty() ? 1.0 : widths.last());
                    // paintSegment takes no width, so the value is handed over through the members
                    // that setupPainterPen reads.
                    m_deviceWidth = m_mouseWidth = float(width);
                    const QPointF to = deviceToCanvas(pen->m_points[j]);
                    m_strokeColor = pen->m_color;
                    paintSegment(painter, from, to, TRACK_DEVICE);
                    from = to;
                }
            } else if (const auto eraser = items[i].dynamicCast<PaletteEraserItem>()) {
                for (QPointF point : eraser->m_points) {
                    scaleDeviceToCanvas(point, m_layerWidth, m_layerHeight);
                    eraseSquare(painter, mapLogicalToWidget(point));
                    m_pData->m_bModified = true;
                }
            }
        }
    }
    update();
}

void VelloPaletteWidget::clear(bool removeStrokes)
{
    m_backBuffer.fill(Qt::transparent);
    if (m_pData && removeStrokes) {
        auto& items = m_pData->m_items;
        items.erase(
            std::remove_if(items.begin(), items.end(),
                           [](const ItemPointer& item) { return item.dynamicCast<PaletteLineItem>(); }),
            items.end());
    }
    // Drops a stroke under way as well: its later points find no item, and its end commits
    // nothing.
    m_tracks.clear();
    update();
}

void VelloPaletteWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // The same rectangle serves as target and source, because the buffer has the widget's size.
    // Only the damaged part is copied.
    painter.drawImage(area, m_backBuffer, area);
}

void VelloPaletteWidget::resizeEvent(QResizeEvent*)
{
    // The layer size must be set before the redraw, since deviceToCanvas scales the items by it.
    // The new buffer starts empty, so the picture has to be rebuilt from the items.
    m_layerWidth = width();
    m_layerHeight = height();
    m_backBuffer = QImage(size(), QImage::Format_ARGB32);
    m_backBuffer.fill(Qt::transparent);
    if (m_pData && m_pData->m_bPlaying) {
        redrawToPlayPos();
    } else {
        redraw();
    }
}

// ---- commits, undo and redo ------------------------------------------------------------------

void VelloPaletteWidget::emitTrail(tagTrails* record)
{
    // The signature string must match the signal's declaration; a mismatch would count no
    // receivers, and the record would be deleted instead of sent.
    if (receivers(SIGNAL(sigAddLine(void*))) > 0) {
        emit sigAddLine(record);
    } else {
        delete record;
    }
}

void VelloPaletteWidget::commitTrack(int track)
{
    const ItemPointer item = m_tracks.value(track);
    // The track is emptied before the commit, so code that the commit calls back into finds no
    // open item, and the same item cannot be committed twice.
    m_tracks.remove(track);
    if (item) {
        m_pHistory->commit({item});
    }
}

bool VelloPaletteWidget::canUndo() const
{
    return m_pHistory->canUndo();
}

bool VelloPaletteWidget::canRedo() const
{
    return m_pHistory->canRedo();
}

void VelloPaletteWidget::undo()
{
    if (m_pHistory->undo()) {
        redraw();
    }
}

void VelloPaletteWidget::redo()
{
    if (m_pHistory->redo()) {
        redraw();
    }
}

void VelloPaletteWidget::reloadTeaching()
{
    if (m_pHistory->dropUndoneAndImages()) {
        redraw();
    }
}

// ---- play-back -----------------------------------------------------------------------------------

void VelloPaletteWidget::startPlayback()
{
    if (!m_pData || m_pReplay->isRunning()) {
        return;
    }
    // The replay owns the board: a stroke under way is dropped.
    m_bMousePressed = false;
    // With these flags cleared, later move, release and pen slots return early instead of touching
    // the replay's picture.
    m_bPenStroke = false;
    m_tracks.clear();
    m_inputState = STROKE_STATE_PLAYING;
    m_pReplay->start(m_pData->m_items, m_pData->m_playPos);
}

void VelloPaletteWidget::stopPlayback()
{
    // Empty when there was no position to report; the play position in the record then stays as it
    // is.
    const std::optional<int> reached = m_pReplay->stop();
    if (reached && m_pData) {
        m_pData->m_playPos = *reached;
    }
    if (m_inputState == STROKE_STATE_PLAYING) {
        m_inputState = STROKE_STATE_IDLE;
    }
}

bool VelloPaletteWidget::isPlaybackRunning() const
{
    return m_pReplay->isRunning();
}

// Needs m_pData, through deviceToCanvas and eraseAt. A pen stroke only notes its start here, as a
// line needs a second point, while an eraser already clears at its first.
void VelloPaletteWidget::replayBegin(QPointF point, float width, short trackType, QColor color)
{
    const QPointF at = deviceToCanvas(point);
    if (trackType == 1) {
        m_playColor = color;
        m_playWidth = width;
        m_playLastPoint = at;
    } else {
        eraseAt(at);
    }
    emit sigPlayTrackBegin(at, width, trackType);
}

void VelloPaletteWidget::replayPoint(QPointF point, float width, short trackType)
{
    const QPointF at = deviceToCanvas(point);
    if (trackType == 1) {
        m_playWidth = width;
        // The track passed here has no effect: in the playing state setupPainterPen takes width
        // and colour from the m_play members.
        drawSegment(m_playLastPoint, at, TRACK_MOUSE);
        m_playLastPoint = at;
    } else {
        eraseAt(at);
    }
    emit sigPlayTrackCapture(at, width, trackType);
}

void VelloPaletteWidget::replayItemDone(int position)
{
    // Moved on after each item, so a resize during the replay can rebuild the picture up to the
    // last finished item.
    m_pData->m_playPos = position;
    emit sigPlayStepPlus();
}

void VelloPaletteWidget::replayFinished(int position)
{
    if (m_pData) {
        m_pData->m_playPos = position;
    }
    // The layer is idle again before the signal goes out, so a slot connected to it finds mouse
    // and pen input admitted.
    if (m_inputState == STROKE_STATE_PLAYING) {
        m_inputState = STROKE_STATE_IDLE;
    }
    emit sigPlayTrackFinish();
}
