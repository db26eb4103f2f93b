#include "VelloImageWidget.h"

#include "Action.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VelloTrailKey.h"
#include "VloCustomenu.h"
#include "VloLog.h"
#include "VloPictureLoader.h"
#include "VloStorageDefine.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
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

bool usable(double scale)
{
    return scale > 0.0 && std::isfinite(scale);
}

void logFailure(const QString& path, const QString& failure)
{
    VloLog::instance()->logError("picture %s %s", QFile::encodeName(path).constData(), qPrintable(failure));
}

quint64 keyOf(const PaletteImageItem* item)
{
    return quint64(quintptr(item));
}

// The size QImage::transformed gives a smooth scaling of `picture` by `factor`.
QSize smoothlyScaled(const QSize& picture, double factor)
{
    if (factor == 1.0)
        return picture;
    return QSize(int(factor * picture.width() + 0.9999), int(factor * picture.height() + 0.9999));
}

bool withinLimit(const QSize& picture, double scale)
{
    return picture.width() * scale <= VelloImageWidget::kMaxPictureSide &&
           picture.height() * scale <= VelloImageWidget::kMaxPictureSide;
}

} // namespace

VelloImageWidget::VelloImageWidget(QWidget* parent) : QWidget(parent), m_loader(new VloPictureLoader(this))
{
    setMouseTracking(true);
    setupConnection();
    connect(m_loader, &VloPictureLoader::sigLoaded, this, &VelloImageWidget::takePixmap);
    connect(m_loader, &VloPictureLoader::sigMeasured, this, &VelloImageWidget::takeSize);
    connect(m_loader, &VloPictureLoader::sigMeasureFailed, this, &VelloImageWidget::takeSizeFailure);
}

VelloImageWidget::~VelloImageWidget() = default;

void VelloImageWidget::setupConnection()
{
    connect(Action(ACTION_DELETE_IMAGE, tr("Delete")), &QAction::triggered, this,
            &VelloImageWidget::slotDeleteImage);
    connect(Action(ACTION_ROTATE_IMAGE, tr("Rotate")), &QAction::triggered, this,
            &VelloImageWidget::slotRotateImage);
}

void VelloImageWidget::initData(VelloCanvasWidget_Data* data)
{
    m_pData = data;
}

int VelloImageWidget::liveCount() const
{
    const int count = m_pData->m_items.size();
    const int undoPos = m_pData->m_undoPos;
    return (undoPos < 0 || undoPos >= count) ? count : undoPos;
}

double VelloImageWidget::scale() const
{
    return getDeviceScale(m_canvasWidth, m_canvasHeight);
}

void VelloImageWidget::emitTrail(tagTrails* record)
{
    if (receivers(SIGNAL(sigAddImageTrail(void*))) > 0) {
        emit sigAddImageTrail(record);
    } else {
        delete record;
    }
}

tagTrails* VelloImageWidget::imageRecord(const QSharedPointer<PaletteImageItem>& item, int operation) const
{
    auto* record = new tagTrails;
    record->Trail_Operation = operation;
    record->Trail_Unique = static_cast<uint32_t>(item->m_id);
    if (operation != TRAIL_OPERATION_DELETE && !buildItemTrail(item, &record)) {
        delete record;
        return nullptr;
    }
    return record;
}

void VelloImageWidget::emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation,
                                      bool withPage)
{
    tagTrails* record = imageRecord(item, operation);
    if (!record) {
        return;
    }
    if (withPage) {
        record->Note_ID = m_pData->m_noteId;
        record->Page_Index = m_pData->m_pageIndex;
    }
    emitTrail(record);
}

void VelloImageWidget::emitImageTrailOn(const QSharedPointer<PaletteImageItem>& item, int operation,
                                        int noteId, int pageIndex)
{
    tagTrails* record = imageRecord(item, operation);
    if (!record) {
        return;
    }
    record->Note_ID = noteId;
    record->Page_Index = pageIndex;
    emitTrail(record);
}

// ---- adding --------------------------------------------------------------------------------------

int VelloImageWidget::addImage(const QString& path, bool fill, int x, int y, ImageFailure onFailure)
{
    if (!m_pData) {
        return -5;
    }
    if (!QFileInfo(path).isFile()) {
        return -1;
    }
    // The image holds its place in the list from now on; its size comes with the header.
    Measuring measuring;
    measuring.purpose = Measuring::Place;
    measuring.inserted = appendImage(path);
    measuring.item = measuring.inserted;
    measuring.fill = fill;
    measuring.corner = QPointF(x, y);
    measuring.onFailure = onFailure;
    measuring.noteId = m_pData->m_noteId;
    measuring.pageIndex = m_pData->m_pageIndex;
    measure(path, measuring);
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
    const auto item = appendImage(path);
    place(item, picture, picture.size(), fill, QPointF(x, y), false);
    emitImageTrail(item, TRAIL_OPERATION_INSERT, true);
    m_pData->m_bModified = true;
    return 0;
}

double VelloImageWidget::placedScale(const QSize& picture, bool fill) const
{
    const int W = width();
    const int H = height();
    const int pw = picture.width();
    const int ph = picture.height();
    if (fill) {
        if (W == pw && H == ph) {
            return 1.0;
        }
        const double fx = double(W) / pw;
        const double fy = double(H) / ph;
        return fy < fx ? fy : fx;
    }
    if (W < pw || H < ph) {
        return double(pw) / ph < double(W) / H ? double(H) / ph : double(W) / pw;
    }
    return 1.0;
}

QSize VelloImageWidget::shownSize(const QSize& picture, bool fill) const
{
    const double k = placedScale(picture, fill);
    if (k == 1.0) {
        return picture;
    }
    if (fill) {
        return QSize(int(picture.width() * k), int(picture.height() * k));
    }
    // As scaledToWidth sizes it.
    const int w = int(picture.width() * k);
    return smoothlyScaled(picture, double(w) / picture.width());
}

QSharedPointer<PaletteImageItem> VelloImageWidget::appendImage(const QString& path)
{
    auto item = QSharedPointer<PaletteImageItem>::create();
    item->m_path = path;
    item->m_angle = 0;
    item->m_id = static_cast<int32_t>(nextTrailKey());
    auto& items = m_pData->m_items;
    if (m_pData->m_undoPos >= 0 && m_pData->m_undoPos < items.size()) {
        items.erase(items.begin() + m_pData->m_undoPos, items.end());
    }
    items.append(item);
    m_pData->m_undoPos = items.size();
    return item;
}

void VelloImageWidget::place(const QSharedPointer<PaletteImageItem>& item, const QPixmap& picture,
                             const QSize& original, bool fill, QPointF corner, bool centre)
{
    const int W = width();
    const int H = height();
    const int pw = original.width();
    const int ph = original.height();
    const double k = placedScale(original, fill);
    const QSize shown = shownSize(original, fill);
    item->m_original = original;
    item->m_scale = k;
    if (!picture.isNull()) {
        item->m_pixmap = picture.size() == shown
                             ? picture
                             : picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (fill) {
        m_canvasWidth = W;
        m_canvasHeight = H;
        item->m_point = corner;
    } else {
        item->m_point = centre ? QPointF((W - pw * k) / 2, (H - ph * k) / 2) : QPointF(0, 0);
    }
    const double s = scale();
    item->m_width = usable(s) ? int(shown.width() * s) : 0;
    item->m_height = usable(s) ? int(shown.height() * s) : 0;
    item->m_point = usable(s) ? item->m_point * s : QPointF(0, 0);
    update();
}

int VelloImageWidget::addImage(const QString& path, const int& noteId, const int& pageIndex)
{
    Measuring measuring;
    measuring.purpose = Measuring::OtherPage;
    measuring.path = path;
    measuring.noteId = noteId;
    measuring.pageIndex = pageIndex;
    measuring.id = static_cast<int32_t>(nextTrailKey());
    measuring.layer = size();
    measure(path, measuring);
    return 0;
}

void VelloImageWidget::measure(const QString& path, const Measuring& measuring)
{
    // Odd keys, so that they never meet an image's address, the key of its picture.
    const quint64 key = (++m_measureSerial << 1) | 1;
    m_measuring.insert(key, measuring);
    m_loader->measure(key, path);
}

void VelloImageWidget::takeSize(quint64 key, const QSize& original)
{
    if (!(key & 1)) {
        // Told before the decode of an image's picture.
        const auto awaited = m_awaited.constFind(key);
        if (awaited != m_awaited.cend()) {
            if (const auto item = awaited->item.toStrongRef()) {
                item->m_original = original;
            }
        }
        return;
    }
    Measuring measuring;
    if (!takeMeasuring(key, &measuring)) {
        return;
    }
    if (measuring.purpose == Measuring::OtherPage) {
        recordOtherPage(measuring, original);
        settleIfDone();
        return;
    }
    const auto item = measuring.item.toStrongRef();
    if (item) {
        if (measuring.left) {
            placeOnLeftPage(measuring, original);
        } else if (measuring.purpose == Measuring::Place) {
            placeMeasured(measuring, original);
        } else {
            item->m_original = original;
            rescale(item);
        }
    }
    settleIfDone();
}

bool VelloImageWidget::takeMeasuring(quint64 key, Measuring* measuring)
{
    const auto found = m_measuring.constFind(key);
    if (found == m_measuring.cend()) {
        return false;
    }
    *measuring = *found;
    m_measuring.erase(found);
    if (withdrawn(*measuring)) {
        settleIfDone();
        return false;
    }
    return true;
}

void VelloImageWidget::takeSizeFailure(quint64 key, const QString& why)
{
    Measuring measuring;
    if (!takeMeasuring(key, &measuring)) {
        return;
    }
    const QString path = measuring.purpose == Measuring::OtherPage ? measuring.path
                         : measuring.item                          ? measuring.item.toStrongRef()->m_path
                                                                   : QString();
    logFailure(path, why);
    if (measuring.purpose == Measuring::OtherPage) {
        recordOtherPage(measuring, QSize());
        emit sigAddFailed(path);
        settleIfDone();
        return;
    }
    if (const auto item = measuring.item.toStrongRef()) {
        if (measuring.purpose == Measuring::Place && measuring.onFailure == ImageFailure::KeepFrame) {
            // As large as the layer, so that the frame shows where the picture was to go.
            place(item, QPixmap(), size(), true, QPointF(0, 0), false);
            emitImageTrailOn(item, TRAIL_OPERATION_INSERT, measuring.noteId, measuring.pageIndex);
        }
        fail(item, measuring.onFailure, measuring.purpose == Measuring::Place, false);
    }
    settleIfDone();
}

void VelloImageWidget::placeMeasured(const Measuring& measuring, const QSize& original)
{
    const auto item = measuring.item.toStrongRef();
    if (original.width() > kMaxPictureSide || original.height() > kMaxPictureSide) {
        logFailure(item->m_path, QStringLiteral("is larger than %1 pixels a side").arg(kMaxPictureSide));
        fail(item, ImageFailure::TakeOff, true, false);
        return;
    }
    place(item, QPixmap(), original, measuring.fill, measuring.corner, true);
    // An image undone meanwhile is recorded by its redo, if one comes.
    if (m_pData->m_items.indexOf(item) < liveCount()) {
        emitImageTrail(item, TRAIL_OPERATION_INSERT, true);
    }
    requestPixmap(item, shownSize(original, measuring.fill), measuring.onFailure, true);
}

void VelloImageWidget::placeOnLeftPage(const Measuring& measuring, const QSize& original)
{
    const auto item = measuring.inserted;
    if (original.width() > kMaxPictureSide || original.height() > kMaxPictureSide) {
        logFailure(item->m_path, QStringLiteral("is larger than %1 pixels a side").arg(kMaxPictureSide));
        fail(item, ImageFailure::TakeOff, true, false);
        return;
    }
    // The layer keeps its size from page to page, so the image takes the place it would have had.
    place(item, QPixmap(), original, measuring.fill, measuring.corner, true);
    emitImageTrailOn(item, TRAIL_OPERATION_INSERT, measuring.noteId, measuring.pageIndex);
    requestPixmap(item, shownSize(original, measuring.fill), measuring.onFailure, true);
}

void VelloImageWidget::recordOtherPage(const Measuring& measuring, const QSize& original)
{
    const int W = measuring.layer.width();
    const int H = measuring.layer.height();
    // Without a readable header the picture stands for the whole page.
    const int pw = original.isValid() ? original.width() : W;
    const int ph = original.isValid() ? original.height() : H;
    double k = 1.0;
    if (W < pw || H < ph) {
        k = double(pw) / ph < double(W) / H ? double(H) / ph : double(W) / pw;
    }
    auto item = QSharedPointer<PaletteImageItem>::create();
    item->m_point = QPointF((W - pw * k) / 2, (H - ph * k) / 2);
    item->m_angle = 0;
    item->m_path = measuring.path;
    item->m_scale = k;
    const double s = getDeviceScale(W, H);
    const bool ok = usable(s);
    item->m_width = ok ? int(pw * k * s) : 0;
    item->m_height = ok ? int(ph * k * s) : 0;
    item->m_point = ok ? item->m_point * s : QPointF(0, 0);
    item->m_id = measuring.id;

    auto* record = new tagTrails;
    record->Trail_Operation = TRAIL_OPERATION_INSERT;
    record->Trail_Unique = static_cast<uint32_t>(item->m_id);
    record->Note_ID = measuring.noteId;
    record->Page_Index = measuring.pageIndex;
    if (!buildItemTrail(item, &record)) {
        delete record;
        return;
    }
    emitTrail(record);
}

// ---- rendering -----------------------------------------------------------------------------------

void VelloImageWidget::reloadPixmap(QSharedPointer<PaletteImageItem>& item)
{
    if (!m_pData || !item->m_original.isValid() || !withinLimit(item->m_original, item->m_scale)) {
        return;
    }
    const QSize shown = smoothlyScaled(item->m_original, item->m_scale);
    if (!shown.isEmpty()) {
        requestPixmap(item, shown);
    }
}

void VelloImageWidget::rescale(const QSharedPointer<PaletteImageItem>& item)
{
    const double s = scale();
    const QSize original = item->m_original;
    if (!usable(s) || !original.isValid() || original.width() <= 0) {
        return;
    }
    const double newScale = double(int(item->m_width / s)) / original.width();
    // A stored record may ask for any size; a picture beyond the limit keeps what it shows, and
    // one that shows nothing yet cannot be shown.
    if (!withinLimit(original, newScale)) {
        item->m_failed = item->m_pixmap.isNull();
        return;
    }
    item->m_scale = newScale;
    const QSize shown = smoothlyScaled(original, newScale);
    if (!shown.isEmpty()) {
        requestPixmap(item, shown);
    }
}

void VelloImageWidget::requestPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& size,
                                     ImageFailure onFailure, bool tell)
{
    if (size.isEmpty()) {
        return;
    }
    const quint64 key = keyOf(item.data());
    Awaited awaited{item, size, onFailure, tell, {}};
    if (onFailure == ImageFailure::TakeOff) {
        awaited.inserted = item;
    }
    m_awaited.insert(key, awaited);
    m_loader->load(key, item->m_path, size);
}

void VelloImageWidget::takePixmap(quint64 key, const QImage& picture)
{
    const Awaited awaited = m_awaited.take(key);
    const QSharedPointer<PaletteImageItem> item = awaited.item.toStrongRef();
    if (item) {
        if (!picture.isNull()) {
            item->m_pixmap = QPixmap::fromImage(picture);
            item->m_failed = false;
        } else if (item->m_pixmap.isNull()) {
            fail(item, awaited.onFailure, awaited.tell, true);
        }
        // A picture that fails after one has shown keeps what the image showed.
        update();
    }
    settleIfDone();
}

void VelloImageWidget::fail(const QSharedPointer<PaletteImageItem>& item, ImageFailure onFailure, bool tell,
                            bool recorded)
{
    if (m_takeOffOnFailure.remove(item->m_id)) {
        onFailure = ImageFailure::TakeOff;
        tell = false;
        recorded = false;
    }
    if (onFailure == ImageFailure::TakeOff) {
        removeImage(item);
        if (recorded) {
            emitImageTrail(item, TRAIL_OPERATION_DELETE, false);
        }
    } else {
        item->m_failed = true;
    }
    update();
    if (tell) {
        emit sigAddFailed(item->m_path);
    }
}

void VelloImageWidget::removeImage(const QSharedPointer<PaletteImageItem>& item)
{
    const int index = m_pData->m_items.indexOf(item);
    if (index < 0) {
        return;
    }
    m_pData->m_items.removeAt(index);
    if (m_pData->m_undoPos > index) {
        m_pData->m_undoPos -= 1;
    }
    if (m_currentItem == item) {
        m_currentItem.reset();
        m_dragState = 0;
    }
}

bool VelloImageWidget::picturesPending() const
{
    for (const Awaited& awaited : m_awaited) {
        // An inserted image of a page left meanwhile is no longer the board's.
        if (awaited.inserted ? m_pData && m_pData->m_items.contains(awaited.inserted)
                             : !awaited.item.isNull()) {
            return true;
        }
    }
    // Another page's record counts too: its page may be shown next.
    for (const Measuring& measuring : m_measuring) {
        if (measuring.purpose == Measuring::OtherPage) {
            return true;
        }
        if (measuring.inserted ? !measuring.left && m_pData && m_pData->m_items.contains(measuring.inserted)
                               : !measuring.item.isNull()) {
            return true;
        }
    }
    return false;
}

QSet<int32_t> VelloImageWidget::unplacedInserts() const
{
    QSet<int32_t> keys;
    for (const Measuring& measuring : m_measuring) {
        if (measuring.inserted && !measuring.left) {
            keys.insert(measuring.inserted->m_id);
        }
    }
    return keys;
}

void VelloImageWidget::copyInsertsTo(VelloImageWidget* copy) const
{
    for (const Awaited& awaited : m_awaited) {
        if (awaited.inserted) {
            copy->m_takeOffOnFailure.insert(awaited.inserted->m_id);
        }
    }
    const int live = liveCount();
    for (const Measuring& measuring : m_measuring) {
        const int at =
            measuring.inserted && !measuring.left ? m_pData->m_items.indexOf(measuring.inserted) : -1;
        if (at < 0 || at >= live) {
            continue;
        }
        const int placed =
            copy->addImage(measuring.inserted->m_path, measuring.fill, int(measuring.corner.x()),
                           int(measuring.corner.y()), ImageFailure::TakeOff);
        if (placed == 0) {
            copy->m_takeOffOnFailure.insert(copy->m_pData->m_items.last()->m_id);
        }
    }
}

void VelloImageWidget::settleIfDone()
{
    if (!picturesPending()) {
        emit sigPicturesSettled();
    }
}

bool VelloImageWidget::withdrawn(const Measuring& measuring) const
{
    return measuring.inserted && !measuring.left && !m_pData->m_items.contains(measuring.inserted);
}

void VelloImageWidget::dropGoneRequests()
{
    for (auto it = m_awaited.begin(); it != m_awaited.end();) {
        if (it->item.isNull()) {
            m_loader->cancel(it.key());
            it = m_awaited.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_measuring.begin(); it != m_measuring.end();) {
        if (it->purpose != Measuring::OtherPage && (it->item.isNull() || withdrawn(*it))) {
            m_loader->cancel(it.key());
            it = m_measuring.erase(it);
        } else {
            ++it;
        }
    }
}

QSize VelloImageWidget::frameSize(const PaletteImageItem& item) const
{
    const auto awaited = m_awaited.constFind(keyOf(&item));
    // The key may be the address of an image that is gone.
    if (awaited != m_awaited.cend() && awaited->item.toStrongRef().data() == &item) {
        return awaited->size;
    }
    if (!item.m_pixmap.isNull()) {
        return item.m_pixmap.size();
    }
    // The stored size, until a picture comes.
    const double s = scale();
    return usable(s) ? QSize(qRound(item.m_width / s), qRound(item.m_height / s)) : QSize();
}

int VelloImageWidget::updateImageItems()
{
    if (!m_pData || m_pData->m_items.isEmpty()) {
        return -1;
    }
    dropGoneRequests();
    const double s = scale();
    auto& items = m_pData->m_items;
    for (int i = 0; i < items.size() && usable(s); ++i) {
        auto image = items[i].dynamicCast<PaletteImageItem>();
        if (!image || (m_pData->m_bPlaying && i > m_pData->m_playPos)) {
            continue;
        }
        if (image->m_original.isValid()) {
            rescale(image);
            continue;
        }
        Measuring measuring;
        measuring.purpose = Measuring::Refresh;
        measuring.item = image;
        measure(image->m_path, measuring);
    }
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
    for (int i = 0; i < live; ++i) {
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
        const bool settled = frame.size() == QSizeF(image->m_pixmap.size());
        if (image->m_angle % 360 == 0 && settled) {
            painter.drawPixmap(corner, image->m_pixmap);
            continue;
        }
        // Turned about the picture, with the turned picture's bounding box at the corner.
        QTransform turn;
        turn.rotate(image->m_angle);
        const QRectF box = turn.mapRect(frame);
        painter.save();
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
    painter.fillRect(frame, QColor::fromRgb(failed ? kFailedFill : kLoadingFill));
    const QColor ink = failed ? QColor(0xb0, 0x40, 0x40) : QColor(0x70, 0x80, 0x90);
    painter.setPen(QPen(ink, 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (failed) {
        const QString text = tr("picture could not be shown");
        painter.drawText(frame.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // The loading sign: an open ring in the middle, as large as the frame allows.
    const qreal side = std::min({frame.width(), frame.height(), 48.0}) / 2;
    QRectF ring(0, 0, side, side);
    ring.moveCenter(frame.center());
    painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, 270 * 16);
}

void VelloImageWidget::resizeEvent(QResizeEvent*)
{
    m_canvasHeight = height();
    m_canvasWidth = width();
    updateImageItems();
}

void VelloImageWidget::leavePage()
{
    if (!m_pData) {
        return;
    }
    const int live = liveCount();
    for (Measuring& measuring : m_measuring) {
        const int at = measuring.inserted ? m_pData->m_items.indexOf(measuring.inserted) : -1;
        if (at >= 0 && at < live) {
            measuring.left = true;
        }
    }
}

void VelloImageWidget::clear(bool removeImages)
{
    if (m_pData && removeImages) {
        auto& items = m_pData->m_items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const QSharedPointer<PaletteLineBase>& item) {
                                       return item.dynamicCast<PaletteImageItem>();
                                   }),
                    items.end());
    }
    m_currentItem.reset();
    dropGoneRequests();
    QPixmapCache::clear();
    update();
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
    for (int i = liveCount() - 1; i >= 0; --i) {
        const auto image = m_pData->m_items[i].dynamicCast<PaletteImageItem>();
        if (!image) {
            continue;
        }
        QSizeF size = frameSize(*image);
        const int angle = std::abs(image->m_angle);
        if (angle == 90 || angle == 270) {
            size.transpose();
        }
        if (QRectF(image->m_point / s, size).contains(pos)) {
            qDebug() << "rect.contains(pos) true";
            return image;
        }
    }
    return {};
}

void VelloImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_pData || m_pData->m_penMode != PEN_MODE_SELECT) {
        event->ignore();
        return;
    }
    const QPointF pos = event->localPos();
    if (event->buttons() == Qt::RightButton) {
        const auto image = hit(pos);
        if (!image) {
            event->ignore();
            return;
        }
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
    QPointF p = m_currentItem->m_point / s + (pos - m_pressPoint);
    const QSize frame = frameSize(*m_currentItem);
    const int pw = frame.width();
    const int ph = frame.height();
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
    const double step = event->angleDelta().y() < 0 ? kZoomStep : -kZoomStep;
    const double next = image->m_scale + step;
    if ((next > kMaxZoom && next > image->m_scale) || (next < kMinZoom && next < image->m_scale)) {
        event->ignore();
        return;
    }
    // Only a picture whose size is known is zoomed: the frames of the others keep their size.
    if (!image->m_original.isValid() || !withinLimit(image->m_original, next)) {
        event->ignore();
        return;
    }
    image->m_scale = next;
    const QPointF corner = image->m_point / s;
    const QSize before = frameSize(*image);
    const QPointF centre = corner + QPointF(before.width() / 2, before.height() / 2);
    // The frame takes its new size at once; the picture for it follows.
    reloadPixmap(image);
    const QSize after = frameSize(*image);
    const int pw = after.width();
    const int ph = after.height();
    image->m_point = (centre - QPointF(pw / 2, ph / 2)) * s;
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
    m_pData->m_items.removeAt(m_menuIndex);
    emitImageTrail(image, TRAIL_OPERATION_DELETE, false);
    m_pData->m_bModified = true;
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
    image->m_angle = (image->m_angle + 90) % 360;
    emitImageTrail(image, TRAIL_OPERATION_UPDATE, false);
    m_pData->m_bModified = true;
    update();
}
