#include "VelloImageWidget.h"

#include "Action.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VelloTrailKey.h"
#include "VloCustomenu.h"
#include "VloLog.h"
#include "VloPictureDecoder.h"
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

// The picture's size as its file header tells it, nothing decoded; invalid (and logged) when the
// file is no JPEG, PNG or BMP.
QSize pictureSize(const QString& path)
{
    QString failure;
    const QSize size = VloPictureDecoder().size(path, &failure);
    if (!size.isValid())
        logFailure(path, failure);
    return size;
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

void VelloImageWidget::emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation,
                                      bool withPage)
{
    auto* record = new tagTrails;
    record->Trail_Operation = operation;
    record->Trail_Unique = static_cast<uint32_t>(item->m_id);
    if (withPage) {
        record->Note_ID = m_pData->m_noteId;
        record->Page_Index = m_pData->m_pageIndex;
    }
    if (operation != TRAIL_OPERATION_DELETE && !buildItemTrail(item, &record)) {
        delete record;
        return;
    }
    emitTrail(record);
}

// ---- adding --------------------------------------------------------------------------------------

int VelloImageWidget::addImage(const QString& path, bool fill, int x, int y)
{
    if (!m_pData) {
        return -5;
    }
    if (!QFileInfo(path).isFile()) {
        return -1;
    }
    // The header tells the size before anything is decoded.
    const QSize size = pictureSize(path);
    if (!size.isValid()) {
        return -2;
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        return -4;
    }
    // Only the picture as the layer shows it is ever held here.
    requestPixmap(insertImage(QPixmap(), size, path, fill, x, y, true), shownSize(size, fill));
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
    insertImage(picture, picture.size(), path, fill, x, y, false);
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

QSharedPointer<PaletteImageItem> VelloImageWidget::insertImage(const QPixmap& picture, const QSize& original,
                                                               const QString& path, bool fill, int x, int y,
                                                               bool centre)
{
    auto item = QSharedPointer<PaletteImageItem>::create();
    item->m_path = path;
    item->m_angle = 0;
    const int W = width();
    const int H = height();
    const int pw = original.width();
    const int ph = original.height();
    const double k = placedScale(original, fill);
    const QSize shown = shownSize(original, fill);
    item->m_scale = k;
    if (!picture.isNull()) {
        item->m_pixmap = picture.size() == shown
                             ? picture
                             : picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (fill) {
        m_canvasWidth = W;
        m_canvasHeight = H;
        item->m_point = QPointF(x, y);
    } else {
        item->m_point = centre ? QPointF((W - pw * k) / 2, (H - ph * k) / 2) : QPointF(0, 0);
    }

    auto& items = m_pData->m_items;
    if (m_pData->m_undoPos >= 0 && m_pData->m_undoPos < items.size()) {
        items.erase(items.begin() + m_pData->m_undoPos, items.end());
    }
    items.append(item);
    m_pData->m_undoPos = items.size();

    const double s = scale();
    item->m_width = usable(s) ? int(shown.width() * s) : 0;
    item->m_height = usable(s) ? int(shown.height() * s) : 0;
    item->m_point = usable(s) ? item->m_point * s : QPointF(0, 0);
    update();

    item->m_id = static_cast<int32_t>(nextTrailKey());
    emitImageTrail(item, TRAIL_OPERATION_INSERT, true);
    m_pData->m_bModified = true;
    return item;
}

int VelloImageWidget::addImage(const QString& path, const int& noteId, const int& pageIndex)
{
    const QSize size = pictureSize(path);
    const int pw = size.isValid() ? size.width() : 0;
    const int ph = size.isValid() ? size.height() : 0;
    const int W = width();
    const int H = height();
    double k = 1.0;
    if (W < pw || H < ph) {
        k = double(pw) / ph < double(W) / H ? double(H) / ph : double(W) / pw;
    }
    auto item = QSharedPointer<PaletteImageItem>::create();
    item->m_point = QPointF((W - pw * k) / 2, (H - ph * k) / 2);
    item->m_angle = 0;
    item->m_path = path;
    item->m_scale = k;
    const double s = getDeviceScale(W, H);
    const bool ok = usable(s);
    item->m_width = ok ? int(pw * k * s) : 0;
    item->m_height = ok ? int(ph * k * s) : 0;
    item->m_point = ok ? item->m_point * s : QPointF(0, 0);
    item->m_id = static_cast<int32_t>(nextTrailKey());

    auto* record = new tagTrails;
    record->Trail_Operation = TRAIL_OPERATION_INSERT;
    record->Trail_Unique = static_cast<uint32_t>(item->m_id);
    record->Note_ID = noteId;
    record->Page_Index = pageIndex;
    if (!buildItemTrail(item, &record)) {
        delete record;
        return 0;
    }
    emitTrail(record);
    return 0;
}

// ---- rendering -----------------------------------------------------------------------------------

void VelloImageWidget::reloadPixmap(QSharedPointer<PaletteImageItem>& item)
{
    if (m_pData) {
        reloadPixmap(item, pictureSize(item->m_path));
    }
}

void VelloImageWidget::reloadPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& original)
{
    if (!m_pData || !original.isValid() || !withinLimit(original, item->m_scale)) {
        return;
    }
    const QSize shown = smoothlyScaled(original, item->m_scale);
    if (!shown.isEmpty()) {
        requestPixmap(item, shown);
    }
}

void VelloImageWidget::requestPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& size)
{
    const quint64 key = keyOf(item.data());
    m_awaited.insert(key, Awaited{item, size});
    m_loader->load(key, item->m_path, size);
}

void VelloImageWidget::takePixmap(quint64 key, const QImage& picture)
{
    const Awaited awaited = m_awaited.take(key);
    const QSharedPointer<PaletteImageItem> item = awaited.item.toStrongRef();
    if (!item) {
        return;
    }
    // A picture that fails keeps what the image showed.
    if (!picture.isNull()) {
        item->m_pixmap = QPixmap::fromImage(picture);
    }
    update();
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
}

QSize VelloImageWidget::frameSize(const PaletteImageItem& item) const
{
    const auto awaited = m_awaited.constFind(keyOf(&item));
    // The key may be the address of an image that is gone.
    if (awaited != m_awaited.cend() && awaited->item.toStrongRef().data() == &item) {
        return awaited->size;
    }
    return item.m_pixmap.size();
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
        const int w = int(image->m_width / s);
        const QSize size = pictureSize(image->m_path);
        if (!size.isValid() || size.width() <= 0) {
            continue;
        }
        const double newScale = double(w) / size.width();
        // A stored record may ask for any size; a picture beyond the limit keeps what it shows.
        if (!withinLimit(size, newScale)) {
            continue;
        }
        image->m_scale = newScale;
        reloadPixmap(image, size);
    }
    update();
    m_pData->m_bModified = true;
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
        if (!image || image->m_pixmap.isNull()) {
            continue;
        }
        const QPointF corner = image->m_point / s;
        // Until its new picture comes, the old one is stretched to the new frame.
        const QRectF frame(QPointF(0, 0), frameSize(*image));
        const bool settled = frame.size() == QSizeF(image->m_pixmap.size());
        if (image->m_angle % 360 == 0) {
            if (settled) {
                painter.drawPixmap(corner, image->m_pixmap);
            } else {
                painter.drawPixmap(frame.translated(corner), image->m_pixmap, image->m_pixmap.rect());
            }
            continue;
        }
        // Turned about the picture, with the turned picture's bounding box at the corner.
        QTransform turn;
        turn.rotate(image->m_angle);
        const QRectF box = turn.mapRect(frame);
        painter.save();
        painter.translate(corner - box.topLeft());
        painter.setTransform(turn, true);
        painter.drawPixmap(frame, image->m_pixmap, image->m_pixmap.rect());
        painter.restore();
    }
}

void VelloImageWidget::resizeEvent(QResizeEvent*)
{
    m_canvasHeight = height();
    m_canvasWidth = width();
    updateImageItems();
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
    const QSize size = pictureSize(image->m_path);
    if (size.isValid() && !withinLimit(size, next)) {
        event->ignore();
        return;
    }
    image->m_scale = next;
    const QPointF corner = image->m_point / s;
    const QSize before = frameSize(*image);
    const QPointF centre = corner + QPointF(before.width() / 2, before.height() / 2);
    // The frame takes its new size at once; the picture for it follows.
    reloadPixmap(image, size);
    const QSize after = frameSize(*image);
    const int pw = after.width();
    const int ph = after.height();
    image->m_point = (centre - QPointF(pw / 2, ph / 2)) * s;
    image->m_width = int(pw * s);
    image->m_height = int(ph * s);
    emitImageTrail(image, TRAIL_OPERATION_UPDATE, true);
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
    update();
}
