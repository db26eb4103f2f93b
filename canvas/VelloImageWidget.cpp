/*
 * Paints the image items in effect from the canvas's shared item list, and turns mouse, wheel and
 * menu input in the select tool into changes of those items, each followed by a trail record.
 * Items keep their place and size in device units; dividing by scale() gives widget pixels, so
 * nothing is drawn or hit until both a device size and a layer size are known. Loading is left to
 * m_requests, whose signals come back as repaints, records and failures. initData has to come
 * before pictures can be added to the page.
 */
#include "VelloImageWidget.h"

#include "Action.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VloCustomenu.h"
#include "VloImageRequests.h"
#include "VloPictureMemory.h"
#include "VloStorageDefine.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kZoomStep = 0.1;
constexpr double kMaxZoom = 2.0;
constexpr double kMinZoom = 0.1;
constexpr int kKeepVisible = 50; // pixels of a dragged picture that stay inside the layer
// The text of a frame that cannot be shown, in pixels: legible when small, not a poster when large.
constexpr qreal kMinFailedTextPx = 12;
constexpr qreal kMaxFailedTextPx = 160;

// The scale is used as a divisor, so it must be positive and finite. An unset device size gives 0,
// a layer that has had no resize event (-1 x -1) a negative value, and an empty layer infinity or
// NaN; NaN already fails the first comparison.
bool usable(double scale)
{
    return scale > 0.0 && std::isfinite(scale);
}

} // namespace

VelloImageWidget::VelloImageWidget(QWidget* parent) : QWidget(parent), m_requests(new VloImageRequests(this))
{
    setMouseTracking(true);
    setupConnection();
    connect(m_requests, &VloImageRequests::sigRecord, this, &VelloImageWidget::emitTrail);
    connect(m_requests, &VloImageRequests::sigAddFailed, this, &VelloImageWidget::sigAddFailed);
    connect(m_requests, &VloImageRequests::sigSettled, this, &VelloImageWidget::sigPicturesSettled);
    connect(m_requests, &VloImageRequests::sigFailedFrame, this, &VelloImageWidget::sigFailedFrame);
    connect(m_requests, &VloImageRequests::sigChanged, this, QOverload<>::of(&VelloImageWidget::update));
    connect(m_requests, &VloImageRequests::sigTakenOff, this, &VelloImageWidget::forgetTakenOff);
}

VelloImageWidget::~VelloImageWidget() = default;

void VelloImageWidget::setupConnection()
{
    // Both slots act only while m_menuIndex names an item, that is while this layer's own menu is
    // open; a trigger at another time does nothing.
    connect(Action(ACTION_DELETE_IMAGE, tr("Delete")), &QAction::triggered, this,
            &VelloImageWidget::slotDeleteImage);
    connect(Action(ACTION_ROTATE_IMAGE, tr("Rotate")), &QAction::triggered, this,
            &VelloImageWidget::slotRotateImage);
}

void VelloImageWidget::initData(VelloCanvasWidget_Data* data)
{
    m_pData = data;
    m_requests->initData(data);
}

int VelloImageWidget::liveCount() const
{
    return VloImageRequests::liveCount(*m_pData);
}

double VelloImageWidget::scale() const
{
    return getDeviceScale(m_layerSize.width(), m_layerSize.height());
}

void VelloImageWidget::emitTrail(tagTrails* record)
{
    if (receivers(SIGNAL(sigAddImageTrail(void*))) > 0) {
        emit sigAddImageTrail(record);
    } else {
        delete record;
    }
}

void VelloImageWidget::emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation,
                                      bool withPage)
{
    // No record may come back for an item, and then nothing is sent. Moving and zooming ask for
    // the note and page to be stamped on the record; deleting and turning do not.
    tagTrails* record = VloImageRequests::imageRecord(item, operation);
    if (!record) {
        return;
    }
    if (withPage) {
        record->Note_ID = m_pData->m_noteId;
        record->Page_Index = m_pData->m_pageIndex;
    }
    emitTrail(record);
}

void VelloImageWidget::setPageThumbnail(const QImage& thumbnail, const VloImagePlaces& shown)
{
    m_pageThumbnail = thumbnail;
    // The places go with the picture: without a thumbnail none may stay behind to be matched.
    m_thumbnailShows = thumbnail.isNull() ? VloImagePlaces() : shown;
    if (m_pData) {
        // Only the images at a place the thumbnail shows need their file looked at: whether it is
        // still the file the thumbnail shows.
        const int live = liveCount();
        for (int i = 0; i < live; ++i) {
            const auto image = m_pData->m_items[i].dynamicCast<PaletteImageItem>();
            if (!image || !image->m_file.isEmpty() || !image->m_pixmap.isNull()) {
                continue;
            }
            const VloImagePlace now = VloImagePlace::of(*image);
            if (std::any_of(m_thumbnailShows.cbegin(), m_thumbnailShows.cend(),
                            [&now](const VloImagePlace& place) { return place.samePlace(now); })) {
                // Stored on the item so that thumbnailShows, which runs during painting, can
                // compare without identifying the file again.
                image->m_file = VloPictureMemory::identify(image->m_path).key;
            }
        }
    }
    update();
}

VloImagePlaces VelloImageWidget::shownImages() const
{
    VloImagePlaces shown;
    if (!m_pData) {
        return shown;
    }
    const int live = liveCount();
    for (int i = 0; i < live; ++i) {
        const auto image = m_pData->m_items[i].dynamicCast<PaletteImageItem>();
        if (image && !image->m_pixmap.isNull() && !image->m_failed) {
            VloImagePlace place = VloImagePlace::of(*image);
            // The key is filled in on the copy only; the item itself stays as it is. Without a key
            // the place could not later be told from one whose file has changed.
            if (place.file.isEmpty()) {
                place.file = VloPictureMemory::identify(image->m_path).key;
            }
            shown.append(place);
        }
    }
    return shown;
}

bool VelloImageWidget::thumbnailShows(const PaletteImageItem& item) const
{
    if (m_pageThumbnail.isNull()) {
        return false;
    }
    const VloImagePlace now = VloImagePlace::of(item);
    return std::any_of(m_thumbnailShows.cbegin(), m_thumbnailShows.cend(),
                       [&now](const VloImagePlace& shown) { return shown.sameAs(now); });
}

void VelloImageWidget::forgetTakenOff(const QSharedPointer<PaletteImageItem>& item)
{
    // The image has left the page. If it stayed current, a drag in progress would go on moving it
    // and the release would record an update for it.
    if (m_currentItem == item) {
        m_currentItem.reset();
        m_dragState = 0;
    }
}

// ---- adding --------------------------------------------------------------------------------------

int VelloImageWidget::addImage(const QString& path, bool fill, int x, int y, ImageFailure onFailure)
{
    if (!m_pData) {
        return -5;
    }
    const VloPictureMemory::Identity file = VloPictureMemory::identify(path);
    if (!file.isValid()) {
        return -1;
    }
    m_requests->insert(path, file.key, fill, QPointF(x, y), onFailure);
    // Set as soon as the request is accepted, before it is known whether the picture can be shown.
    m_pData->m_bModified = true;
    return 0;
}

int VelloImageWidget::addImage(const QPixmap& picture, const QString& path, bool fill, int x, int y)
{
    if (!m_pData) {
        return -1;
    }
    if (picture.isNull()) {
        return -2;
    }
    m_requests->insertPlaced(picture, path, fill, QPointF(x, y));
    m_pData->m_bModified = true;
    return 0;
}

int VelloImageWidget::addImage(const QString& path, const int& noteId, const int& pageIndex)
{
    // The item belongs to another page, so this page's list and its modified flag are left alone.
    m_requests->recordOnPage(path, noteId, pageIndex);
    return 0;
}

bool VelloImageWidget::picturesPending() const
{
    return m_requests->pending();
}

QSet<int32_t> VelloImageWidget::unplacedInserts() const
{
    return m_requests->unplacedInserts();
}

void VelloImageWidget::copyInsertsTo(VelloImageWidget* copy) const
{
    m_requests->copyInsertsTo(copy->m_requests);
}

QSize VelloImageWidget::frameSize(const PaletteImageItem& item) const
{
    // The awaited size goes before the pixmap's: after a zoom the old pixmap is still held, but
    // painting, hit testing and dragging must already use the new frame.
    const QSize awaited = m_requests->awaitedSize(item);
    if (awaited.isValid()) {
        return awaited;
    }
    if (!item.m_pixmap.isNull()) {
        return item.m_pixmap.size();
    }
    // The stored size, until a picture comes.
    const double s = scale();
    // At a scale of 20, a stored width of 5000 device units is 250 pixels. Without a usable scale
    // the size is invalid and counts as empty.
    return usable(s) ? QSize(qRound(item.m_width / s), qRound(item.m_height / s)) : QSize();
}

int VelloImageWidget::updateImageItems()
{
    if (!m_pData || m_pData->m_items.isEmpty()) {
        return -1;
    }
    // During a play-back the requests get the index reached so far, otherwise -1.
    m_requests->refresh(m_pData->m_bPlaying ? m_pData->m_playPos : -1);
    update();
    return 0;
}

void VelloImageWidget::paintEvent(QPaintEvent*)
{
    if (!m_pData) {
        return;
    }
    const double s = scale();
    if (!usable(s)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto& items = m_pData->m_items;
    const int live = liveCount();
    // List order is stacking order: later images cover earlier ones, which is why hit() searches
    // from the end.
    for (int i = 0; i < live; ++i) {
        // The item at m_playPos itself is still drawn: with 3, items 0 to 3 show.
        if (m_pData->m_bPlaying && i > m_pData->m_playPos) {
            break;
        }
        const auto image = items[i].dynamicCast<PaletteImageItem>();
        if (!image) {
            continue;
        }
        const QPointF corner = image->m_point / s;
        // Until its new picture comes, the old one is stretched to the new frame.
        const QRectF frame(QPointF(0, 0), frameSize(*image));
        if (frame.isEmpty()) {
            continue;
        }
        // True only when the pixmap has exactly the frame's size, so it can be drawn without
        // scaling. A null pixmap is 0 x 0 and never matches, since empty frames were skipped
        // above.
        const bool settled = frame.size() == QSizeF(image->m_pixmap.size());
        if (image->m_angle % 360 == 0 && settled) {
            painter.drawPixmap(corner, image->m_pixmap);
            continue;
        }
        // Turned about the picture, with the turned picture's bounding box at the corner.
        QTransform turn;
        turn.rotate(image->m_angle);
        // Turning a 200 x 100 frame by 90 degrees about its origin gives a box 100 x 200 that
        // starts at (-100, 0). Shifting by the corner minus that top left brings the box back to
        // the image's corner.
        const QRectF box = turn.mapRect(frame);
        if (image->m_pixmap.isNull() && !image->m_failed && thumbnailShows(*image)) {
            // Still coming: the page's thumbnail shows what will be there, its part scaled up.
            const QRectF shown(corner, box.size());
            // Thumbnail pixels per widget pixel: a thumbnail 400 wide for a layer 1600 wide gives
            // 0.25, so an image at x = 800 is read from x = 200. The thumbnail already shows the
            // image turned, so its box is copied without the transform.
            const qreal fx = qreal(m_pageThumbnail.width()) / width();
            const qreal fy = qreal(m_pageThumbnail.height()) / height();
            painter.drawImage(
                shown, m_pageThumbnail,
                QRectF(shown.x() * fx, shown.y() * fy, shown.width() * fx, shown.height() * fy));
            continue;
        }
        painter.save();
        // The shift is set first and the turn combined after it, so points are turned and then
        // moved. The other way round, the shift itself would be turned. save and restore keep both
        // from the next image.
        painter.translate(corner - box.topLeft());
        painter.setTransform(turn, true);
        if (image->m_pixmap.isNull()) {
            paintFrame(painter, frame, image->m_failed);
        } else {
            painter.drawPixmap(frame, image->m_pixmap, image->m_pixmap.rect());
        }
        painter.restore();
    }
}

void VelloImageWidget::paintFrame(QPainter& painter, const QRectF& frame, bool failed) const
{
    // A loading frame leaves the board's own colour inside: a light panel would flash over a dark
    // board at every page turn.
    if (failed) {
        painter.fillRect(frame, QColor::fromRgb(kFailedFill));
    }
    const QColor ink = QColor::fromRgb(failed ? kFailedInk : kLoadingInk);
    painter.setPen(QPen(ink, 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the line, so drawing 1 pixel further in keeps the whole
    // stroke inside the frame.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (failed) {
        // Read at a glance, however large the frame: a tenth of its shorter side.
        QFont font = painter.font();
        const qreal shorter = std::min(frame.width(), frame.height());
        // A shorter side of 600 gives 60 pixels; 80 would give 8 and is raised to 12; 3000 would
        // give 300 and is held at 160.
        font.setPixelSize(int(qBound(kMinFailedTextPx, shorter / 10, kMaxFailedTextPx)));
        painter.setFont(font);
        const QString text = tr("picture could not be shown");
        painter.drawText(frame.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // The loading sign: an open ring in the middle, as large as the frame allows.
    const qreal side = std::min({frame.width(), frame.height(), 48.0}) / 2;
    // Half the smallest of the frame's sides and 48: a 200 x 40 frame gets a ring 20 across, and
    // no ring is larger than 24.
    QRectF ring(0, 0, side, side);
    ring.moveCenter(frame.center());
    painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at the top and runs 270 degrees, which leaves the upper right quarter open.
    painter.drawArc(ring, 90 * 16, 270 * 16);
}

void VelloImageWidget::resizeEvent(QResizeEvent*)
{
    // The size must be stored and passed on before the refresh, since both scale() and the
    // requests work from it.
    m_layerSize = size();
    m_requests->setLayerSize(m_layerSize);
    updateImageItems();
}

void VelloImageWidget::leavePage()
{
    if (!m_pData) {
        return;
    }
    m_requests->leavePage();
}

void VelloImageWidget::clear(bool removeImages)
{
    if (m_pData && removeImages) {
        auto& items = m_pData->m_items;
        // A copy of the list from before the erase; removed() finds the dropped images by
        // comparing it with what is left.
        const auto before = items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const QSharedPointer<PaletteLineBase>& item) {
                                       return item.dynamicCast<PaletteImageItem>();
                                   }),
                    items.end());
        removed(before);
    }
    m_currentItem.reset();
    m_requests->dropGone();
    // This empties the pixmap cache of the whole application, not just this layer's entries.
    QPixmapCache::clear();
    update();
}

void VelloImageWidget::removed(const QVector<QSharedPointer<PaletteLineBase>>& before)
{
    for (const auto& item : before) {
        const auto image = item.dynamicCast<PaletteImageItem>();
        // The shared list must already be changed when this runs. Items still somewhere in it,
        // even at another index, are left alone.
        if (image && !m_pData->m_items.contains(item)) {
            m_requests->withdraw(image);
        }
    }
    update();
}

void VelloImageWidget::undone(const QSharedPointer<PaletteLineBase>& item)
{
    if (const auto image = item.dynamicCast<PaletteImageItem>()) {
        m_requests->undone(image);
        update();
    }
}

void VelloImageWidget::redone(const QSharedPointer<PaletteLineBase>& item)
{
    if (const auto image = item.dynamicCast<PaletteImageItem>()) {
        m_requests->redone(image);
        update();
    }
}

bool VelloImageWidget::rotate(double)
{
    return true;
}

void VelloImageWidget::slotPlayImage()
{
    updateImageItems();
}

// ---- select tool ---------------------------------------------------------------------------------

QSharedPointer<PaletteImageItem> VelloImageWidget::hit(const QPointF& pos) const
{
    if (!m_pData) {
        return {};
    }
    const double s = scale();
    if (!usable(s)) {
        return {};
    }
    // Starts at the last item in effect, so the topmost image wins and undone ones cannot be hit.
    for (int i = liveCount() - 1; i >= 0; --i) {
        const auto image = m_pData->m_items[i].dynamicCast<PaletteImageItem>();
        if (!image) {
            continue;
        }
        QSizeF size = frameSize(*image);
        const int angle = std::abs(image->m_angle);
        // A quarter turn swaps the sides: a 200 x 100 picture is hit as 100 x 200, the same box
        // that paintEvent places at the corner.
        if (angle == 90 || angle == 270) {
            size.transpose();
        }
        if (QRectF(image->m_point / s, size).contains(pos)) {
            return image;
        }
    }
    return {};
}

void VelloImageWidget::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, so other tools still get their input through
    // this layer.
    if (!m_pData || m_pData->m_penMode != PEN_MODE_SELECT) {
        event->ignore();
        return;
    }
    const QPointF pos = event->localPos();
    // buttons() holds all the buttons that are down, so a press while another button is held
    // matches neither branch and is passed on.
    if (event->buttons() == Qt::RightButton) {
        const auto image = hit(pos);
        if (!image) {
            event->ignore();
            return;
        }
        // An index into the whole item list, valid only while the menu runs. The delete and rotate
        // slots read it, so it is set before exec and goes back to -1 afterwards.
        m_menuIndex = m_pData->m_items.indexOf(image);
        VloCustomenu menu;
        menu.setFixedSize(200, 140);
        menu.addAction(Action(ACTION_DELETE_IMAGE));
        menu.addSeparator();
        menu.addAction(Action(ACTION_ROTATE_IMAGE));
        menu.exec(event->globalPos());
        m_menuIndex = -1;
        event->accept();
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        m_dragState = 0;
        m_currentItem.reset();
        m_pressPoint = pos;
        const auto image = hit(pos);
        if (!image) {
            event->ignore();
            return;
        }
        m_currentItem = image;
        m_dragState = 2;
        update();
        event->accept();
        return;
    }
    event->ignore();
}

void VelloImageWidget::mouseMoveEvent(QMouseEvent* event)
{
    const double s = scale();
    if (!m_pData || m_pData->m_penMode != PEN_MODE_SELECT || m_dragState != 2 || !m_currentItem ||
        !usable(s)) {
        event->ignore();
        return;
    }
    const QPointF pos = event->localPos();
    // Adds only the movement since the last event, because m_pressPoint is moved along to pos each
    // time.
    QPointF p = m_currentItem->m_point / s + (pos - m_pressPoint);
    const QSize frame = frameSize(*m_currentItem);
    const int pw = frame.width();
    const int ph = frame.height();
    // A 300 x 200 picture may go left to x = -250 and right to the layer's width less 50. One 20
    // pixels wide keeps 20, so it stays fully inside from left to right.
    const int keep = std::min({kKeepVisible, pw, ph});
    if (p.x() < keep - pw) {
        p.setX(keep - pw);
    }
    if (p.y() < keep - ph) {
        p.setY(keep - ph);
    }
    if (p.x() > width() - keep) {
        p.setX(width() - keep);
    }
    if (p.y() > height() - keep) {
        p.setY(height() - keep);
    }
    m_pressPoint = pos;
    update();
    event->accept();
    // Back to device units. Nothing is recorded during the drag; the release sends one record with
    // the final place.
    m_currentItem->m_point = p * s;
}

void VelloImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pData || m_pData->m_penMode != PEN_MODE_SELECT) {
        event->ignore();
        return;
    }
    if (!m_currentItem) {
        m_dragState = 0;
        event->ignore();
        return;
    }
    // Stops further moves from dragging the image, while it stays the current one.
    m_dragState = 1;
    event->accept();
    emitImageTrail(m_currentItem, TRAIL_OPERATION_UPDATE, true);
    m_pData->m_bModified = true;
}

void VelloImageWidget::wheelEvent(QWheelEvent* event)
{
    const double s = scale();
    if (!m_pData || m_pData->m_penMode != PEN_MODE_SELECT || !usable(s)) {
        event->ignore();
        return;
    }
    auto image = hit(event->position());
    if (!image) {
        event->ignore();
        return;
    }
    // Turning the wheel towards the user enlarges the picture, away shrinks it.
    const double step = event->angleDelta().y() < 0 ? kZoomStep : -kZoomStep;
    const double next = image->m_scale + step;
    // Only steps that lead further out of the range are refused. An image already at 2.5 can still
    // be shrunk to 2.4, though that is above the maximum.
    if ((next > kMaxZoom && next > image->m_scale) || (next < kMinZoom && next < image->m_scale)) {
        event->ignore();
        return;
    }
    // Only a picture whose size is known is zoomed: the frames of the others keep their size.
    if (!image->m_original.isValid() || !VloImageRequests::withinLimit(image->m_original, next)) {
        event->ignore();
        return;
    }
    image->m_scale = next;
    const QPointF corner = image->m_point / s;
    // Has to be read before reload, after which frameSize gives the new size.
    const QSize before = frameSize(*image);
    const QPointF centre = corner + QPointF(before.width() / 2, before.height() / 2);
    // The frame takes its new size at once; the picture for it follows.
    m_requests->reload(image);
    const QSize after = frameSize(*image);
    const int pw = after.width();
    const int ph = after.height();
    // Zooming keeps the centre in place: 200 x 100 at (100, 100) has its centre at (200, 150), so
    // at 220 x 110 the corner moves to (90, 95).
    image->m_point = (centre - QPointF(pw / 2, ph / 2)) * s;
    // The stored size follows the new frame, because frameSize falls back on it when there is no
    // picture. Place and size are both set before the record is made from the item.
    image->m_width = int(pw * s);
    image->m_height = int(ph * s);
    emitImageTrail(image, TRAIL_OPERATION_UPDATE, true);
    m_pData->m_bModified = true;
    update();
    event->accept();
}

void VelloImageWidget::slotDeleteImage(bool)
{
    if (!m_pData || m_menuIndex < 0 || m_menuIndex >= m_pData->m_items.size()) {
        return;
    }
    const auto image = m_pData->m_items[m_menuIndex].dynamicCast<PaletteImageItem>();
    if (!image) {
        return;
    }
    // The local shared pointer keeps the image alive after it leaves the list; withdrawing its
    // requests and making the delete record still need it.
    m_pData->m_items.removeAt(m_menuIndex);
    m_requests->withdraw(image);
    emitImageTrail(image, TRAIL_OPERATION_DELETE, false);
    m_pData->m_bModified = true;
    // The undo position counts the items in effect, so it drops by one when one of them goes. With
    // 5 items and position 4, removing index 2 moves the undone item from 4 to 3, and position 3
    // keeps it undone.
    if (m_pData->m_undoPos > m_menuIndex) {
        m_pData->m_undoPos -= 1;
    }
    if (m_currentItem == image) {
        m_currentItem.reset();
        m_dragState = 0;
    }
    update();
}

void VelloImageWidget::slotRotateImage(bool)
{
    if (!m_pData || m_menuIndex < 0 || m_menuIndex >= m_pData->m_items.size()) {
        return;
    }
    const auto image = m_pData->m_items[m_menuIndex].dynamicCast<PaletteImageItem>();
    if (!image) {
        return;
    }
    // Steps through 0, 90, 180, 270 and back to 0. The pixmap is not rendered again: paintEvent
    // applies the angle, and m_point stays the top left of the turned box.
    image->m_angle = (image->m_angle + 90) % 360;
    emitImageTrail(image, TRAIL_OPERATION_UPDATE, false);
    m_pData->m_bModified = true;
    update();
}
