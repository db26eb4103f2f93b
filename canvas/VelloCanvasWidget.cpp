/*
 * Joins an image layer and a stroke layer into one board. Both work on the one
 * VelloCanvasWidget_Data made here, whose m_items holds the page in order and whose m_undoPos
 * splits it: items before that index are in effect, those from it on are undone. Most calls are
 * handed to a layer, while page loads, undo and replay adjust the shared record and then have the
 * layers follow. Replay runs on a thread of its own, so the operations that empty or replace the
 * items stop it first.
 */
#include "VelloCanvasWidget.h"

#include "PaletteImageItem.h"
#include "PaletteLineItem.h"
#include "VelloCanvasTrails.h"
#include "VelloDeviceScale.h"
#include "VelloImageWidget.h"
#include "VelloPaletteWidget.h"
#include "VloStorageDefine.h"
#include "VloUtility.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QResizeEvent>

#include <vector>

namespace {

QCursor pictureCursor(const char* path)
{
    return QCursor(QPixmap(QString::fromLatin1(path))); // hot spot at the picture's centre
}

// A hidden widget gets its resize event only when shown; the layers need their size at once,
// since pen input, loads and pictures may reach a canvas that is not on screen yet.
void deliverPendingResize(QWidget* widget)
{
    // The attribute is cleared before sending, so that Qt does not deliver the same resize again
    // when the widget is shown.
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &event);
    }
}

} // namespace

VelloCanvasWidget::VelloCanvasWidget(WindowType, QWidget* parent) : CVelloWidget(parent)
{
    // The record must exist before initData hands it to both layers. The stroke layer is a child
    // of the image layer, which puts it on top and lets it be deleted along with its parent.
    m_pData = new VelloCanvasWidget_Data;
    m_pImageWidget = new VelloImageWidget(this);
    m_pPaletteWidget = new VelloPaletteWidget(m_pImageWidget);
    m_pPaletteWidget->initData(m_pData);
    m_pImageWidget->initData(m_pData);

    m_pImageWidget->move(0, 0);
    m_pPaletteWidget->move(0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pImageWidget);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);

    connect(m_pPaletteWidget, &VelloPaletteWidget::sigDbClickCanvas, this,
            &VelloCanvasWidget::sigDbClickCanvas);
    connect(m_pPaletteWidget, &VelloPaletteWidget::sigPlayStepPlus, this,
            &VelloCanvasWidget::sigPlayStepPlus);
    // Replay steps arrive on the GUI thread while the replay thread waits for them.
    connect(m_pPaletteWidget, &VelloPaletteWidget::sigPlayImage, m_pImageWidget,
            &VelloImageWidget::slotPlayImage);
    connect(m_pPaletteWidget, &VelloPaletteWidget::sigAddLine, this, &VelloCanvasWidget::relayTrail);
    connect(m_pImageWidget, &VelloImageWidget::sigAddImageTrail, this, &VelloCanvasWidget::relayTrail);
    connect(m_pImageWidget, &VelloImageWidget::sigAddFailed, this, &VelloCanvasWidget::sigAddFailed);
    connect(m_pImageWidget, &VelloImageWidget::sigFailedFrame, this, &VelloCanvasWidget::sigFailedFrame);
    connect(m_pImageWidget, &VelloImageWidget::sigPicturesSettled, this,
            &VelloCanvasWidget::sigPicturesSettled);

    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vellocanvas.qss")));
}

VelloCanvasWidget::~VelloCanvasWidget()
{
    // The stroke layer, a child of the image layer, ends its replay before the record goes.
    delete m_pImageWidget;
    m_pImageWidget = nullptr;
    m_pPaletteWidget = nullptr;
    delete m_pData;
    m_pData = nullptr;
}

void VelloCanvasWidget::relayTrail(void* record)
{
    // The record is a heap object that passes to the receiver, so with nobody connected it has to
    // be freed here or it would leak. If several receivers are connected they all get the same
    // pointer, and just one of them may delete it.
    if (receivers(SIGNAL(sigAddLine(void*))) > 0) {
        emit sigAddLine(record);
    } else {
        delete static_cast<tagTrails*>(record);
    }
}

// ---- tool and pen --------------------------------------------------------------------------------

void VelloCanvasWidget::setPenStatus(penMode mode)
{
    if (!m_pData) {
        return;
    }
    m_pData->m_penMode = mode;
    if (mode == PEN_MODE_DRAG) {
        setCursor(pictureCursor(":/images/dragcursor_normal.png"));
    } else if (mode == PEN_MODE_ERASER) {
        setCursor(pictureCursor(":/images/eraser_cursor.png"));
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

penMode VelloCanvasWidget::penStatus() const
{
    return m_pData ? m_pData->m_penMode : PEN_MODE_PEN;
}

void VelloCanvasWidget::setPenWidth(int width)
{
    if (m_pData) {
        m_pData->m_penWidth = width;
    }
}

int VelloCanvasWidget::penWidth() const
{
    return m_pData ? m_pData->m_penWidth : 2;
}

void VelloCanvasWidget::setPenWidthF(double width)
{
    if (m_pData) {
        m_pData->m_penWidthF = width;
    }
}

double VelloCanvasWidget::penWidthF() const
{
    return m_pData ? m_pData->m_penWidthF : 1.5;
}

void VelloCanvasWidget::setPenColor(const QColor& color)
{
    // Goes through the stroke layer instead of writing the record directly, as the width setters
    // do.
    if (m_pData && m_pPaletteWidget) {
        m_pPaletteWidget->setPenColor(color);
    }
}

QColor VelloCanvasWidget::penColor() const
{
    return m_pData ? m_pData->m_penColor : QColor(Qt::black);
}

// ---- pictures ------------------------------------------------------------------------------------

int VelloCanvasWidget::addImage(const QString& path, bool fill, int x, int y, ImageFailure onFailure)
{
    // As in the other two overloads, -1 is the answer when there is no image layer.
    return m_pImageWidget ? m_pImageWidget->addImage(path, fill, x, y, onFailure) : -1;
}

int VelloCanvasWidget::addImage(const QPixmap& picture, const QString& path, bool fill, int x, int y)
{
    return m_pImageWidget ? m_pImageWidget->addImage(picture, path, fill, x, y) : -1;
}

int VelloCanvasWidget::addImage(const QString& path, const int& noteId, const int& pageIndex)
{
    return m_pImageWidget ? m_pImageWidget->addImage(path, noteId, pageIndex) : -1;
}

// ---- pen device ----------------------------------------------------------------------------------

void VelloCanvasWidget::beginDrawLine(QPointF point, float width, short nTrackType)
{
    m_pPaletteWidget->slotPenBeginDraw(point, width, nTrackType);
}

void VelloCanvasWidget::doingDrawLine(QPointF point, float width, short nTrackType)
{
    m_pPaletteWidget->slotPenDoingDraw(point, width, nTrackType);
}

void VelloCanvasWidget::endDrawLine(short nTrackType)
{
    m_pPaletteWidget->slotPenEndDraw(nTrackType);
}

void VelloCanvasWidget::doingFloatLine(QPointF point)
{
    m_pPaletteWidget->slotPenFloatData(point);
}

void VelloCanvasWidget::setIsOpenPress(bool pressure)
{
    m_pPaletteWidget->setOpenPress(pressure);
}

void VelloCanvasWidget::inactiveWindowDraw(bool) {}

void VelloCanvasWidget::setImageCache(QImage*) {}

// ---- geometry ------------------------------------------------------------------------------------

void VelloCanvasWidget::setCurrentDeviceSize(const int& width, const int& height)
{
    setDeviceSize(width, height);
}

double VelloCanvasWidget::getDeviceAspectRatio()
{
    return static_cast<double>(deviceWidth()) / static_cast<double>(deviceHeight());
}

void VelloCanvasWidget::setCanvasDirection(CanvasDirection direction)
{
    m_pData->m_direction = direction;
    // An empty size makes setCanvasSize take the parent's, so changing the direction also replaces
    // a size set earlier. Without a parent the size stays as it is and only the direction changes.
    QSize size;
    setCanvasSize(size);
}

CanvasDirection VelloCanvasWidget::canvasDirection() const
{
    return m_pData->m_direction;
}

void VelloCanvasWidget::setCanvasSize(QSize& size)
{
    // QSize counts as empty when either side is zero or less, so 800 x 0 also takes the parent's
    // size. The caller's variable is overwritten with it.
    if (size.isEmpty()) {
        if (!parentWidget()) {
            return;
        }
        size = parentWidget()->size();
    }
    setFixedSize(size);
    // The fixed size has just been applied, so both differences come to 0 and the canvas returns
    // to its parent's top-left corner, which undoes any panning.
    move((size.width() - width()) / 2, (size.height() - height()) / 2);
    update();
    m_canvasWidth = width();
    m_canvasHeight = height();
    m_pImageWidget->setFixedSize(size);
    m_pPaletteWidget->setFixedSize(size);
    deliverPendingResize(m_pImageWidget);
    deliverPendingResize(m_pPaletteWidget);
}

QSize VelloCanvasWidget::getInitCanvasSize()
{
    // Filled by the first call made once the canvas has a size, not by setCanvasSize itself. If
    // the canvas goes from 800 x 600 to 1024 x 768 before anyone asks, 1024 x 768 is kept.
    if (m_initCanvasSize.isEmpty()) {
        m_initCanvasSize = QSize(m_canvasWidth, m_canvasHeight);
    }
    return m_initCanvasSize;
}

QPixmap VelloCanvasWidget::getCanvasPixmap(int w, int h)
{
    const QPixmap picture = grab();
    if (w != 0 && h != 0) {
        return picture.scaled(w, w, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

// ---- page content --------------------------------------------------------------------------------

void VelloCanvasWidget::clear()
{
    // The order matters: the replay must have ended before the items go, and the image layer
    // leaves the page while they are still listed, so that it can keep hold of the inserts still
    // waiting for their size.
    m_pPaletteWidget->stopPlayback();
    m_pImageWidget->leavePage();
    m_pImageWidget->setPageThumbnail(QImage(), {});
    m_pData->m_items.clear();
    m_pData->m_undoPos = 0;
    m_pImageWidget->clear(false);
    m_pPaletteWidget->clear(false);
}

void VelloCanvasWidget::clearPalette()
{
    m_pPaletteWidget->stopPlayback();
    const int oldUndoPos = m_pData->m_undoPos;
    m_pPaletteWidget->clear(true);
    int shown = 0;
    for (int i = 0; i < m_pData->m_items.size() && i < oldUndoPos; ++i) {
        if (m_pData->m_items[i].dynamicCast<PaletteImageItem>()) {
            ++shown;
        }
    }
    m_pData->m_undoPos = shown;
    // The page changed; its thumbnail shows the strokes over its pictures too, and stands for
    // none of them any more.
    m_pData->m_bModified = true;
    m_pImageWidget->setPageThumbnail(QImage(), {});
}

void VelloCanvasWidget::clearImage()
{
    m_pPaletteWidget->stopPlayback();
    m_pImageWidget->clear(true);
    m_pData->m_undoPos = m_pData->m_items.size();
}

void VelloCanvasWidget::stopPlaying()
{
    // A paused replay still has m_bPlaying set, so it is ended here too. m_playPos is left alone,
    // unlike in endPlayTrack.
    if (m_pData->m_bPlaying) {
        m_pData->m_bPlaying = false;
        m_pPaletteWidget->stopPlayback();
    }
}

// `records` is the address of a pointer to a std::vector<tagTrails>; the cast below cannot check
// that, so the caller must pass exactly this type. An ordinary load resets the modified flag, a
// load for playback leaves it. Without clearFirst the new items are added behind those already
// there.
bool VelloCanvasWidget::loadPage(void** records, bool clearFirst, bool forPlayback)
{
    if (!records || !*records) {
        return false;
    }
    if (forPlayback) {
        stopPlaying();
        if (clearFirst) {
            clear();
        }
    } else {
        m_pData->m_bModified = false;
        if (clearFirst) {
            clear();
        }
        stopPlaying();
    }
    const bool complete =
        parseCanvasTrails(m_pData->m_items, static_cast<const std::vector<tagTrails>*>(*records));
    // All loaded items count as in effect, so there is nothing to redo after a load. This has to
    // be set before the layers are refreshed from the record.
    m_pData->m_undoPos = m_pData->m_items.size();
    m_pImageWidget->updateImageItems();
    m_pPaletteWidget->redraw();
    return complete;
}

bool VelloCanvasWidget::setCanvasItem(void** records, bool clearFirst)
{
    return loadPage(records, clearFirst, false);
}

bool VelloCanvasWidget::setPlayTrackData(void** records, bool clearFirst)
{
    return loadPage(records, clearFirst, true);
}

void* VelloCanvasWidget::getOriginalCanvasItem()
{
    if (!m_pData) {
        return nullptr;
    }
    auto& items = m_pData->m_items;
    // With 5 items and m_undoPos 3, the last two are erased and can no longer be redone. The
    // unsigned comparison turns -1 into 4294967295, which is not below 5, so a negative position
    // erases nothing.
    if (static_cast<uint32_t>(m_pData->m_undoPos) < static_cast<uint32_t>(items.size())) {
        items.erase(items.begin() + m_pData->m_undoPos, items.end());
        m_pData->m_undoPos = items.size();
    }
    // This is the live list inside the shared record, not a copy: later edits show through it, and
    // it is gone once the canvas is destroyed.
    return &items;
}

bool VelloCanvasWidget::getOriginalCanvasItem(void** records)
{
    if (!records || !*records) {
        return false;
    }
    // Drops the undone items as a side effect, so writing the page out this way ends the chance to
    // redo. copyPageTo avoids the call for that reason.
    const auto* items = static_cast<const CanvasItemList*>(getOriginalCanvasItem());
    if (!items) {
        return false;
    }
    return buildCanvasTrails(*items, static_cast<std::vector<tagTrails>*>(*records));
}

void VelloCanvasWidget::copyPageTo(VelloCanvasWidget* copy) const
{
    // Images still being inserted are kept out of the records and handed over separately by
    // copyInsertsTo below; otherwise the copy would receive them twice.
    const QSet<int32_t> unplaced = m_pImageWidget->unplacedInserts();
    const auto& items = m_pData->m_items;
    // A position outside the list counts as the whole list. With 4 items, -1 and 7 both give 4,
    // while 2 gives the first two.
    const int live =
        m_pData->m_undoPos < 0 || m_pData->m_undoPos > items.size() ? items.size() : m_pData->m_undoPos;
    std::vector<tagTrails> records;
    for (const auto& item : items.mid(0, live)) {
        if (item.dynamicCast<PaletteImageItem>() && unplaced.contains(item->m_id))
            continue;
        // buildCanvasTrails adds nothing for an item it cannot describe. Without comparing the
        // sizes, the id would then overwrite that of the previous record, or back() would be
        // called on an empty vector.
        const size_t before = records.size();
        buildCanvasTrails({item}, &records);
        // The item's key goes along, so that the copy knows which of its items are inserts.
        if (records.size() > before)
            records.back().Trail_ID = item->m_id;
    }
    // The records may live on the stack, since setCanvasItem has parsed them into items by the
    // time it returns.
    void* address = &records;
    copy->setCanvasItem(&address, true);
    // Must come last, because setCanvasItem clears the copy first and that would take the inserts
    // away from its page again.
    m_pImageWidget->copyInsertsTo(copy->m_pImageWidget);
}

int VelloCanvasWidget::getItemCount() const
{
    return m_pData->m_items.size();
}

bool VelloCanvasWidget::canvasExistImageItem() const
{
    const auto& items = m_pData->m_items;
    for (int i = 0; i < items.size(); ++i) {
        // From here on the items are undone and do not count. For a stroke followed by an image
        // with m_undoPos 1, the answer is false.
        if (i >= m_pData->m_undoPos) {
            return false;
        }
        if (items[i].dynamicCast<PaletteImageItem>()) {
            return true;
        }
    }
    return false;
}

void VelloCanvasWidget::setPageThumbnail(const QImage& thumbnail, const VloImagePlaces& shown)
{
    m_pImageWidget->setPageThumbnail(thumbnail, shown);
}

VloImagePlaces VelloCanvasWidget::shownImages() const
{
    return m_pImageWidget->shownImages();
}

bool VelloCanvasWidget::picturesPending() const
{
    return m_pImageWidget && m_pImageWidget->picturesPending();
}

// ---- play-back -----------------------------------------------------------------------------------

bool VelloCanvasWidget::startPlayTrack(int position)
{
    // The unsigned comparison also refuses negative positions: -1 becomes 4294967295, which is not
    // below any real count.
    const auto count = static_cast<uint32_t>(m_pData->m_items.size());
    if (count == 0 || static_cast<uint32_t>(position) >= count) {
        return false;
    }
    m_pData->m_bPlaying = true;
    m_pData->m_playPos = position;
    // Only a replay from the start redraws the board. Resuming at a later position goes on over
    // what is already shown.
    if (position == 0) {
        m_pImageWidget->updateImageItems();
        m_pPaletteWidget->redrawToPlayPos();
    }
    m_pPaletteWidget->startPlayback();
    return true;
}

void VelloCanvasWidget::pausePlayTrack()
{
    // m_bPlaying and m_playPos are kept, so the replay can be resumed and stopPlaying still knows
    // that one is open.
    m_pPaletteWidget->stopPlayback();
}

void VelloCanvasWidget::endPlayTrack()
{
    // Stopped first, so that the replay is no longer running when its position is set back to 0.
    m_pPaletteWidget->stopPlayback();
    m_pData->m_bPlaying = false;
    m_pData->m_playPos = 0;
}

void VelloCanvasWidget::playStepPosition(const int& position)
{
    m_pData->m_playPos = position;
    m_pPaletteWidget->redrawToPlayPos();
}

// ---- page identity, undo and the rest -------------------------------------------------------------

void VelloCanvasWidget::setNoteId(int& noteId)
{
    m_pData->m_noteId = noteId;
}

void VelloCanvasWidget::setNotePageIndex(int& pageIndex)
{
    m_pData->m_pageIndex = pageIndex;
}

void VelloCanvasWidget::undo()
{
    const int before = m_pData->m_undoPos;
    m_pPaletteWidget->undo();
    // The position stays put when there was nothing to undo, and the image layer is then not told.
    // Going from 3 to 2, the item just undone is the one at index 2, the new position.
    if (m_pData->m_undoPos < before) {
        m_pImageWidget->undone(m_pData->m_items[m_pData->m_undoPos]);
    }
}

void VelloCanvasWidget::redo()
{
    const int before = m_pData->m_undoPos;
    m_pPaletteWidget->redo();
    // The mirror of undo: going from 2 to 3, the item that came back is at index 2, which here is
    // the old position.
    if (m_pData->m_undoPos > before) {
        m_pImageWidget->redone(m_pData->m_items[before]);
    }
}

void VelloCanvasWidget::reloadTeaching()
{
    // Copying the QVector is cheap, as Qt shares the data until one side changes. The copy also
    // keeps removed items alive, so the image layer can still compare them with what is left.
    const auto before = m_pData->m_items;
    m_pPaletteWidget->reloadTeaching();
    m_pImageWidget->removed(before);
}

bool VelloCanvasWidget::bIsModify() const
{
    return m_pData->m_bModified;
}

bool VelloCanvasWidget::test()
{
    m_pPaletteWidget->show();
    m_pPaletteWidget->setAttribute(Qt::WA_Mapped);
    return true;
}

// ---- panning in the drag tool ----------------------------------------------------------------------

void VelloCanvasWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pData && m_pData->m_penMode == PEN_MODE_DRAG) {
        setCursor(pictureCursor(":/images/dragcursor_press.png"));
        m_bDragging = true;
        // Keeps the distance between mouse and canvas corner. Pressed at (500, 400) with the
        // canvas at (100, 50), the offset is (400, 350); moving to (520, 410) then puts the canvas
        // at (120, 60). Global coordinates are used because local ones would shift along with the
        // canvas.
        m_dragOffset = event->globalPos() - pos();
    }
    event->accept();
}

void VelloCanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The buttons are checked as well, so that a release that never arrived does not leave the
    // canvas stuck to the mouse.
    if (m_bDragging && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - m_dragOffset);
    }
    event->accept();
}

void VelloCanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button does not end the pan; only the left one, which began it, does.
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        setCursor(pictureCursor(":/images/dragcursor_normal.png"));
    }
    // Accepted even when no pan was under way, as in press and move, so that mouse events on the
    // board do not pass on to the parent widget.
    event->accept();
}

void VelloCanvasWidget::resizeEvent(QResizeEvent*) {}
