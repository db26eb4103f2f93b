/*
 * Puts images into a page's item list and gets their pictures in two steps: a measure brings the
 * size, then a load decodes at the size shown. Measures wait in m_measuring under a running
 * number, loads in m_awaited under the image's address, and an answer whose entry or image is gone
 * changes nothing. Loads of undone images are parked in m_undone until a redo. Records leave
 * through sigRecord, and sigSettled tells that nothing is pending. The data record and the layer
 * size must be set before images are inserted or refreshed.
 */
#include "VloImageRequests.h"

#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloDeviceScale.h"
#include "VelloImageWidget.h"
#include "VelloTrailKey.h"
#include "VloLog.h"
#include "VloPictureLoader.h"
#include "VloStorageDefine.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Rejects zero, negative, infinite and NaN values, since a comparison with NaN is false. Callers
// then store zero sizes or request nothing, instead of dividing by such a scale.
bool usable(double scale)
{
    return scale > 0.0 && std::isfinite(scale);
}

void logFailure(const QString& path, const QString& failure)
{
    VloLog::instance()->logError("picture %s %s", QFile::encodeName(path).constData(), qPrintable(failure));
}

// The address identifies an image only while it lives; a later image may get the same one. Lookups
// therefore also go through the entry's weak reference.
quint64 keyOf(const PaletteImageItem* item)
{
    return quint64(quintptr(item));
}

// The size QImage::transformed gives a smooth scaling of `picture` by `factor`.
QSize smoothlyScaled(const QSize& picture, double factor)
{
    if (factor == 1.0)
        return picture;
    // Adding 0.9999 before the cut rounds fractions up but leaves whole numbers alone: 33.3 gives
    // 34, 50.0 stays 50.
    return QSize(int(factor * picture.width() + 0.9999), int(factor * picture.height() + 0.9999));
}

// Checks the file's own size, whereas withinLimit checks the size after scaling. A side of exactly
// the limit passes both.
bool tooLarge(const QSize& original)
{
    return original.width() > VelloImageWidget::kMaxPictureSide ||
           original.height() > VelloImageWidget::kMaxPictureSide;
}

} // namespace

VloImageRequests::VloImageRequests(QObject* parent) : QObject(parent), m_loader(new VloPictureLoader(this))
{
    connect(m_loader, &VloPictureLoader::sigLoaded, this, &VloImageRequests::takePixmap);
    connect(m_loader, &VloPictureLoader::sigSized, this, &VloImageRequests::takeLoadSize);
    connect(m_loader, &VloPictureLoader::sigMeasured, this, &VloImageRequests::takeSize);
    connect(m_loader, &VloPictureLoader::sigMeasureFailed, this, &VloImageRequests::takeSizeFailure);
}

VloImageRequests::~VloImageRequests() = default;

void VloImageRequests::initData(VelloCanvasWidget_Data* data)
{
    m_pData = data;
}

void VloImageRequests::setLayerSize(const QSize& size)
{
    m_layer = size;
}

int VloImageRequests::liveCount(const VelloCanvasWidget_Data& data)
{
    const int count = data.m_items.size();
    // A negative undo position, or one at or past the end, means that nothing is undone. With 5
    // items, position 3 gives 3 live ones, while -1 and 7 give 5.
    return (data.m_undoPos < 0 || data.m_undoPos >= count) ? count : data.m_undoPos;
}

bool VloImageRequests::withinLimit(const QSize& picture, double scale)
{
    return picture.width() * scale <= VelloImageWidget::kMaxPictureSide &&
           picture.height() * scale <= VelloImageWidget::kMaxPictureSide;
}

// Device units per canvas pixel: place multiplies by it to store sizes, and rescale divides by it
// to get pixels back.
double VloImageRequests::scale() const
{
    return getDeviceScale(m_layer.width(), m_layer.height());
}

// ---- records -------------------------------------------------------------------------------------

tagTrails* VloImageRequests::imageRecord(const QSharedPointer<PaletteImageItem>& item, int operation)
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

void VloImageRequests::emitRecord(const QSharedPointer<PaletteImageItem>& item, int operation)
{
    if (tagTrails* record = imageRecord(item, operation))
        emit sigRecord(record);
}

// Note and page are given by the caller, because an answer may arrive when the board already shows
// another page than the one the request was made for.
void VloImageRequests::emitRecordOn(const QSharedPointer<PaletteImageItem>& item, int operation, int noteId,
                                    int pageIndex)
{
    tagTrails* record = imageRecord(item, operation);
    if (!record)
        return;
    record->Note_ID = noteId;
    record->Page_Index = pageIndex;
    emit sigRecord(record);
}

// ---- adding --------------------------------------------------------------------------------------

void VloImageRequests::insert(const QString& path, const QString& file, bool fill, QPointF corner,
                              ImageFailure onFailure)
{
    // The image holds its place in the list from now on; its size comes with the header.
    Measuring measuring;
    measuring.purpose = Measuring::Place;
    measuring.inserted = appendImage(path);
    measuring.inserted->m_file = file;
    // Two references on purpose: inserted keeps the image alive even when the page's list lets go
    // of it, while item is weak, as it is for measures of images that are in the list anyway.
    measuring.item = measuring.inserted;
    measuring.fill = fill;
    measuring.corner = corner;
    measuring.onFailure = onFailure;
    measuring.noteId = m_pData->m_noteId;
    measuring.pageIndex = m_pData->m_pageIndex;
    measure(path, measuring);
}

// The picture is already decoded, so neither a measure nor a load is needed and the record goes
// out at once. Without fill the image lies at the top left, not in the centre.
void VloImageRequests::insertPlaced(const QPixmap& picture, const QString& path, bool fill, QPointF corner)
{
    const auto item = appendImage(path);
    place(item, picture, picture.size(), fill, corner, false);
    emitRecordOn(item, TRAIL_OPERATION_INSERT, m_pData->m_noteId, m_pData->m_pageIndex);
}

void VloImageRequests::recordOnPage(const QString& path, int noteId, int pageIndex)
{
    Measuring measuring;
    measuring.purpose = Measuring::OtherPage;
    measuring.path = path;
    measuring.noteId = noteId;
    measuring.pageIndex = pageIndex;
    // The key is drawn now, not when the size arrives, so the keys follow the order of the calls
    // even if the measures finish in another order. The layer size is kept for the same moment.
    measuring.id = static_cast<int32_t>(nextTrailKey());
    measuring.layer = m_layer;
    measure(path, measuring);
}

// With fill the picture takes the largest size that fits, and may grow; without it, it only
// shrinks. On a layer of 1000 by 500, a picture of 200 by 100 gets 5.0 with fill and 1.0 without,
// and one of 2000 by 500 gets 0.5 either way.
double VloImageRequests::placedScale(const QSize& picture, bool fill) const
{
    const int W = m_layer.width();
    const int H = m_layer.height();
    const int pw = picture.width();
    const int ph = picture.height();
    if (fill) {
        if (W == pw && H == ph)
            return 1.0;
        const double fx = double(W) / pw;
        const double fy = double(H) / ph;
        return fy < fx ? fy : fx;
    }
    if (W < pw || H < ph)
        return double(pw) / ph < double(W) / H ? double(H) / ph : double(W) / pw;
    return 1.0;
}

// The two cases round differently. On a layer of 800 by 600, a picture of 1600 by 1001 has the
// scale 0.5: with fill both sides are cut, to 800 by 500, while otherwise the height is rounded
// up, to 800 by 501. The loader is asked for exactly this size.
QSize VloImageRequests::shownSize(const QSize& picture, bool fill) const
{
    const double k = placedScale(picture, fill);
    if (k == 1.0)
        return picture;
    if (fill)
        return QSize(int(picture.width() * k), int(picture.height() * k));
    // As scaledToWidth sizes it.
    const int w = int(picture.width() * k);
    return smoothlyScaled(picture, double(w) / picture.width());
}

QSharedPointer<PaletteImageItem> VloImageRequests::appendImage(const QString& path)
{
    auto item = QSharedPointer<PaletteImageItem>::create();
    item->m_path = path;
    item->m_angle = 0;
    item->m_id = static_cast<int32_t>(nextTrailKey());
    auto& items = m_pData->m_items;
    // A new item ends the chance of a redo, so the undone tail goes first. Otherwise the new item
    // would land behind it, and the undo position set below would bring the tail back to life.
    if (m_pData->m_undoPos >= 0 && m_pData->m_undoPos < items.size())
        items.erase(items.begin() + m_pData->m_undoPos, items.end());
    items.append(item);
    m_pData->m_undoPos = items.size();
    // The undone images went for good.
    forgetUndoneGone();
    return item;
}

// Sets scale, place and size together, and the pixmap too if a picture is given. A null picture
// leaves the pixmap as it was, for a load to fill in later. The corner counts only with fill,
// centre only without it.
void VloImageRequests::place(const QSharedPointer<PaletteImageItem>& item, const QPixmap& picture,
                             const QSize& original, bool fill, QPointF corner, bool centre)
{
    const int W = m_layer.width();
    const int H = m_layer.height();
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
        item->m_point = corner;
    } else {
        // Still in canvas pixels: on a layer of 800 by 600, a picture of 1600 by 1000 at scale 0.5
        // is centred at (0, 50). The conversion to device units follows below.
        item->m_point =
            centre ? QPointF((W - original.width() * k) / 2, (H - original.height() * k) / 2) : QPointF(0, 0);
    }
    const double s = scale();
    // Without a usable device scale the size and the point become zero rather than values in the
    // wrong unit.
    item->m_width = usable(s) ? int(shown.width() * s) : 0;
    item->m_height = usable(s) ? int(shown.height() * s) : 0;
    item->m_point = usable(s) ? item->m_point * s : QPointF(0, 0);
    emit sigChanged();
}

// ---- sizes ---------------------------------------------------------------------------------------

void VloImageRequests::measure(const QString& path, const Measuring& measuring)
{
    const quint64 key = ++m_measureSerial;
    m_measuring.insert(key, measuring);
    m_loader->measure(key, path);
}

void VloImageRequests::takeLoadSize(quint64 key, const QSize& original)
{
    // Told before the decode of an image's picture, and again when its file was replaced since.
    const auto awaited = m_awaited.constFind(key);
    const auto item = awaited != m_awaited.cend() ? awaited->item.toStrongRef() : nullptr;
    if (!item)
        return;
    // The first size to arrive is merely noted. Only a size that differs from a known one means
    // that the file changed and its place has to be worked out again.
    const bool replaced = item->m_original.isValid() && item->m_original != original;
    item->m_original = original;
    if (replaced)
        resize(*awaited, original);
}

// Takes the entry by value, since requestPixmap writes a changed copy back into m_awaited. An
// image laid out here from its header is placed anew, and its record is updated unless it is
// undone.
void VloImageRequests::resize(Awaited awaited, const QSize& original)
{
    const auto item = awaited.item.toStrongRef();
    if (awaited.laid) {
        place(item, QPixmap(), original, awaited.fill, awaited.corner, true);
        awaited.size = shownSize(original, awaited.fill);
        if (!isUndone(item))
            emitRecordOn(item, TRAIL_OPERATION_UPDATE, awaited.noteId, awaited.pageIndex);
    } else {
        // Any other image keeps its width.
        const double newScale = double(awaited.size.width()) / original.width();
        if (!withinLimit(original, newScale))
            return;
        item->m_scale = newScale;
        awaited.size = smoothlyScaled(original, newScale);
        // The height follows the new shape in device units: a width of 400 and a file of 1000 by
        // 500 give 200.
        item->m_height = int(item->m_width * double(original.height()) / original.width());
    }
    // Supersedes the load under way, which would give the new picture at the old one's shape.
    requestPixmap(awaited);
}

// Routes a size by purpose: another page's image is only recorded, an inserted one is placed,
// recorded and loaded, and a refreshed one is scaled to its stored width. An image that has gone
// meanwhile is skipped.
void VloImageRequests::takeSize(quint64 key, const QSize& original)
{
    Measuring measuring;
    if (!takeMeasuring(key, &measuring))
        return;
    if (measuring.purpose == Measuring::OtherPage) {
        recordOtherPage(measuring, original);
    } else if (const auto item = measuring.item.toStrongRef()) {
        if (measuring.purpose == Measuring::Place) {
            placeMeasured(measuring, original);
        } else {
            item->m_original = original;
            rescale(item);
        }
    }
    settleIfDone();
}

// Takes the entry out of the map and copies it to the caller. The result is false for an unknown
// key and for an insert withdrawn meanwhile; in the latter case this may have been the last thing
// pending, so settling is checked here.
bool VloImageRequests::takeMeasuring(quint64 key, Measuring* measuring)
{
    const auto found = m_measuring.constFind(key);
    if (found == m_measuring.cend())
        return false;
    *measuring = *found;
    m_measuring.erase(found);
    if (withdrawn(*measuring)) {
        settleIfDone();
        return false;
    }
    return true;
}

void VloImageRequests::takeSizeFailure(quint64 key, const QString& why)
{
    Measuring measuring;
    if (!takeMeasuring(key, &measuring))
        return;
    const QString path = measuring.purpose == Measuring::OtherPage ? measuring.path
                         : measuring.item                          ? measuring.item.toStrongRef()->m_path
                                                                   : QString();
    // A copied insert stays quiet in the log, and so does one that has been undone.
    if (!copiedInsert(measuring) && !(measuring.purpose == Measuring::Place && isUndone(measuring.inserted)))
        logFailure(path, why);
    if (measuring.purpose == Measuring::OtherPage) {
        // The record is still sent: an invalid size makes the picture stand for the whole page.
        // Only then is the failure told.
        recordOtherPage(measuring, QSize());
        emit sigAddFailed(path);
        settleIfDone();
        return;
    }
    if (measuring.purpose == Measuring::Place && isUndone(measuring.inserted)) {
        // The teacher took it back: it goes unrecorded and untold.
        removeImage(measuring.inserted);
        settleIfDone();
        return;
    }
    if (const auto item = measuring.item.toStrongRef()) {
        if (measuring.purpose == Measuring::Place && measuring.onFailure == ImageFailure::KeepFrame) {
            // As large as the layer, so that the frame shows where the picture was to go.
            place(item, QPixmap(), m_layer, true, QPointF(0, 0), false);
            emitRecordOn(item, TRAIL_OPERATION_INSERT, measuring.noteId, measuring.pageIndex);
        }
        // Passed as not recorded, so a take-off sends no delete: an insert whose size failed has
        // had no insert record to undo, and a kept frame stays.
        fail(item, measuring.onFailure, measuring.purpose == Measuring::Place, false);
    }
    settleIfDone();
}

void VloImageRequests::placeMeasured(const Measuring& measuring, const QSize& original)
{
    const auto item = measuring.inserted;
    if (tooLarge(original)) {
        if (!copiedInsert(measuring) && !isUndone(item))
            logFailure(
                item->m_path,
                QStringLiteral("is larger than %1 pixels a side").arg(VelloImageWidget::kMaxPictureSide));
        // Taken off without a delete record, because placeAndRecord has not run and no insert was
        // recorded.
        fail(item, ImageFailure::TakeOff, true, false);
        return;
    }
    // The insert record goes out before the decode is asked for, so a delete record sent after a
    // failed decode follows the insert it undoes.
    placeAndRecord(measuring, original);
    Awaited awaited = wanted(item, shownSize(original, measuring.fill));
    awaited.onFailure = measuring.onFailure;
    awaited.tell = true;
    // Lets resize repeat the whole placement, with the same fill and corner, if the file turns out
    // to have another size by the time it is decoded.
    awaited.laid = true;
    awaited.fill = measuring.fill;
    awaited.corner = measuring.corner;
    awaited.noteId = measuring.noteId;
    awaited.pageIndex = measuring.pageIndex;
    requestPixmap(awaited);
}

void VloImageRequests::placeAndRecord(const Measuring& measuring, const QSize& original)
{
    const auto item = measuring.inserted;
    // The layer keeps its size from page to page: an image of a page left meanwhile takes the
    // place it would have had, and is decoded only to know whether it is to be taken off again.
    place(item, QPixmap(), original, measuring.fill, measuring.corner, true);
    // An image undone meanwhile is recorded by its redo, if one comes.
    if (measuring.left || m_pData->m_items.indexOf(item) < liveCount())
        emitRecordOn(item, TRAIL_OPERATION_INSERT, measuring.noteId, measuring.pageIndex);
}

// Repeats the placement without fill for a page that is not on the board, using the layer size
// kept with the request. The item exists only to build the record and joins no list. With an
// invalid size the scale is 1.0 and the point (0, 0).
void VloImageRequests::recordOtherPage(const Measuring& measuring, const QSize& original)
{
    const int W = measuring.layer.width();
    const int H = measuring.layer.height();
    // Without a readable header the picture stands for the whole page.
    const int pw = original.isValid() ? original.width() : W;
    const int ph = original.isValid() ? original.height() : H;
    double k = 1.0;
    if (W < pw || H < ph)
        k = double(pw) / ph < double(W) / H ? double(H) / ph : double(W) / pw;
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
    emitRecordOn(item, TRAIL_OPERATION_INSERT, measuring.noteId, measuring.pageIndex);
}

// ---- pictures ------------------------------------------------------------------------------------

void VloImageRequests::refresh(int last)
{
    dropGone();
    const double s = scale();
    auto& items = m_pData->m_items;
    for (int i = 0; i < items.size() && usable(s) && (last < 0 || i <= last); ++i) {
        auto image = items[i].dynamicCast<PaletteImageItem>();
        if (!image)
            continue;
        if (image->m_original.isValid()) {
            rescale(image);
            continue;
        }
        Measuring measuring;
        measuring.purpose = Measuring::Refresh;
        measuring.item = image;
        measuring.noteId = m_pData->m_noteId;
        measuring.pageIndex = m_pData->m_pageIndex;
        measure(image->m_path, measuring);
    }
}

// Decodes the image again at its present scale, leaving its place and size alone. An image that
// has not been measured yet, or would pass the limit, is skipped.
void VloImageRequests::reload(const QSharedPointer<PaletteImageItem>& item)
{
    if (!m_pData || !item->m_original.isValid() || !withinLimit(item->m_original, item->m_scale))
        return;
    requestPixmap(wanted(item, smoothlyScaled(item->m_original, item->m_scale)));
}

void VloImageRequests::rescale(const QSharedPointer<PaletteImageItem>& item)
{
    const double s = scale();
    const QSize original = item->m_original;
    if (!usable(s) || !original.isValid() || original.width() <= 0)
        return;
    // The stored width decides, cut to whole pixels: 1000 device units at 2 units a pixel are 500
    // pixels, so an original of 1000 by 800 gets the scale 0.5 and is requested at 500 by 400.
    const double newScale = double(int(item->m_width / s)) / original.width();
    // A stored record may ask for any size; a picture beyond the limit keeps what it shows, and
    // one that shows nothing yet cannot be shown.
    if (!withinLimit(original, newScale)) {
        item->m_failed = item->m_pixmap.isNull();
        return;
    }
    item->m_scale = newScale;
    requestPixmap(wanted(item, smoothlyScaled(original, newScale)));
}

// Ties the request to the page shown now, which endRequests later matches it by. Failure handling
// and placement details are left for the caller to fill in.
VloImageRequests::Awaited VloImageRequests::wanted(const QSharedPointer<PaletteImageItem>& item,
                                                   const QSize& size) const
{
    Awaited awaited;
    awaited.item = item;
    awaited.id = item->m_id;
    awaited.size = size;
    awaited.noteId = m_pData->m_noteId;
    awaited.pageIndex = m_pData->m_pageIndex;
    return awaited;
}

void VloImageRequests::requestPixmap(Awaited awaited)
{
    const auto item = awaited.item.toStrongRef();
    const QSize size = awaited.size;
    if (!item || size.isEmpty())
        return;
    // An undone image is not decoded. Its request waits under the image's key until redone takes
    // it out.
    if (isUndone(item)) {
        m_undone.insert(item->m_id, awaited);
        return;
    }
    const quint64 key = keyOf(item.data());
    // The strong reference keeps such an image alive when the page is left, so a failed decode can
    // still take it off and record that. Other images may go, and their answers are then ignored.
    if (awaited.onFailure == ImageFailure::TakeOff)
        awaited.inserted = item;
    m_awaited.insert(key, awaited);
    m_loader->load(key, item->m_path, size);
}

void VloImageRequests::takePixmap(quint64 key, const QImage& picture)
{
    // An unknown key yields an empty entry whose weak reference is null, so a late answer changes
    // no image and only the settling check runs.
    const Awaited awaited = m_awaited.take(key);
    if (const QSharedPointer<PaletteImageItem> item = awaited.item.toStrongRef()) {
        if (!picture.isNull()) {
            item->m_pixmap = QPixmap::fromImage(picture);
            item->m_failed = false;
        } else if (item->m_pixmap.isNull()) {
            // Passed as recorded, so a take-off is followed by a delete record.
            fail(item, awaited.onFailure, awaited.tell, true);
        }
        // A picture that fails after one has shown keeps what the image showed.
        emit sigChanged();
    }
    settleIfDone();
}

void VloImageRequests::fail(const QSharedPointer<PaletteImageItem>& item, ImageFailure onFailure, bool tell,
                            bool recorded)
{
    if (isUndone(item)) {
        // The teacher took it back: it goes unrecorded and untold.
        removeImage(item);
        emit sigChanged();
        return;
    }
    // Removing the key also tells whether it was there. An image copied from another board is
    // taken off quietly here: no delete record, no message.
    if (m_takeOffOnFailure.remove(item->m_id)) {
        onFailure = ImageFailure::TakeOff;
        tell = false;
        recorded = false;
    }
    if (onFailure == ImageFailure::TakeOff) {
        removeImage(item);
        if (recorded)
            emitRecord(item, TRAIL_OPERATION_DELETE);
    } else {
        item->m_failed = true;
        emit sigFailedFrame();
    }
    emit sigChanged();
    if (tell)
        emit sigAddFailed(item->m_path);
}

// The item must be the caller's own pointer, not a reference into m_items: removeAt destroys that
// element, and the signal still uses the item afterwards.
void VloImageRequests::removeImage(const QSharedPointer<PaletteImageItem>& item)
{
    const int index = m_pData->m_items.indexOf(item);
    if (index < 0)
        return;
    m_pData->m_items.removeAt(index);
    // Only an image below the undo position shifts it. At position 4, removing index 2 leaves 3,
    // while removing the undone index 4 leaves 4.
    if (m_pData->m_undoPos > index)
        m_pData->m_undoPos -= 1;
    emit sigTakenOff(item);
}

QSize VloImageRequests::awaitedSize(const PaletteImageItem& item) const
{
    const auto awaited = m_awaited.constFind(keyOf(&item));
    // The key may be the address of an image that is gone.
    if (awaited != m_awaited.cend() && awaited->item.toStrongRef().data() == &item)
        return awaited->size;
    return QSize();
}

// ---- the page ------------------------------------------------------------------------------------

bool VloImageRequests::pending() const
{
    for (auto it = m_awaited.cbegin(); it != m_awaited.cend(); ++it) {
        // An inserted image of a page left meanwhile is no longer the board's.
        const auto item = it->item.toStrongRef();
        if (it->inserted ? item && m_pData && m_pData->m_items.contains(item) : !item.isNull())
            return true;
    }
    // Another page's record counts too: its page may be shown next.
    for (const Measuring& measuring : m_measuring) {
        if (measuring.purpose == Measuring::OtherPage)
            return true;
        if (measuring.inserted ? !measuring.left && m_pData && m_pData->m_items.contains(measuring.inserted)
                               : !measuring.item.isNull()) {
            return true;
        }
    }
    return false;
}

// Keys of the inserted images whose size has not come yet. Such images are in the list but have no
// place, and those of a page left meanwhile are passed over.
QSet<int32_t> VloImageRequests::unplacedInserts() const
{
    QSet<int32_t> keys;
    for (const Measuring& measuring : m_measuring) {
        if (measuring.inserted && !measuring.left)
            keys.insert(measuring.inserted->m_id);
    }
    return keys;
}

// The copy must already hold the page's items, because its twins are found by key; an image
// without a twin there is skipped.
void VloImageRequests::copyInsertsTo(VloImageRequests* copy)
{
    // What goes from the page later goes from the copy too.
    m_copies.erase(
        std::remove_if(m_copies.begin(), m_copies.end(), [](const Copy& one) { return !one.requests; }),
        m_copies.end());
    m_copies.append({copy, m_pData->m_noteId, m_pData->m_pageIndex});
    // The copy asks for the pictures still coming at the sizes asked for here: each joins the
    // decode under way instead of starting another, and goes on when this page is left.
    for (auto it = m_awaited.cbegin(); it != m_awaited.cend(); ++it) {
        const auto item = it->item.toStrongRef();
        const auto twin = item ? copy->imageWithKey(item->m_id) : nullptr;
        if (!twin)
            continue;
        if (it->inserted)
            copy->m_takeOffOnFailure.insert(twin->m_id);
        // With size and scale taken over, the twin needs no measure of its own, so those it has
        // under way are dropped before the load is requested.
        twin->m_original = item->m_original;
        twin->m_scale = item->m_scale;
        copy->dropMeasures(twin);
        Awaited awaited = copy->wanted(twin, it->size);
        awaited.onFailure = it->onFailure;
        copy->requestPixmap(awaited);
    }
    const int live = liveCount();
    for (const Measuring& measuring : m_measuring) {
        const int at =
            measuring.inserted && !measuring.left ? m_pData->m_items.indexOf(measuring.inserted) : -1;
        // Undone inserts, and those whose page was left, are not carried over.
        if (at < 0 || at >= live)
            continue;
        // Not in the copy's records: it takes its place there as here, from its own measure.
        Measuring waiting = measuring;
        waiting.inserted = copy->appendImage(measuring.inserted->m_path);
        waiting.item = waiting.inserted;
        waiting.onFailure = ImageFailure::TakeOff;
        waiting.noteId = copy->m_pData->m_noteId;
        waiting.pageIndex = copy->m_pData->m_pageIndex;
        copy->m_takeOffOnFailure.insert(waiting.inserted->m_id);
        copy->measure(waiting.inserted->m_path, waiting);
    }
}

// The first item with the key decides: if it is not an image, the result is null.
QSharedPointer<PaletteImageItem> VloImageRequests::imageWithKey(int32_t id) const
{
    for (const auto& one : m_pData->m_items) {
        if (one->m_id == id)
            return one.dynamicCast<PaletteImageItem>();
    }
    return nullptr;
}

void VloImageRequests::dropMeasures(const QSharedPointer<PaletteImageItem>& item)
{
    for (auto it = m_measuring.begin(); it != m_measuring.end();) {
        if (it->item.toStrongRef() == item) {
            m_loader->cancelMeasure(it.key());
            it = m_measuring.erase(it);
        } else {
            ++it;
        }
    }
}

// Has to run while m_items still holds the page being left, as it looks the images up there.
// Marked inserts are still recorded when their size comes; an undone one stays unmarked, counts as
// withdrawn once the list changes, and is dropped.
void VloImageRequests::leavePage()
{
    const int live = liveCount();
    for (Measuring& measuring : m_measuring) {
        const int at = measuring.inserted ? m_pData->m_items.indexOf(measuring.inserted) : -1;
        if (at >= 0 && at < live)
            measuring.left = true;
    }
}

// Emitted each time a request ends with nothing else pending, so a listener must cope with hearing
// it more than once.
void VloImageRequests::settleIfDone()
{
    if (!pending())
        emit sigSettled();
}

bool VloImageRequests::copiedInsert(const Measuring& measuring) const
{
    return measuring.inserted && m_takeOffOnFailure.contains(measuring.inserted->m_id);
}

// An insert counts as withdrawn when it is missing from the list although its page was not left.
// Measures without an inserted image do not qualify.
bool VloImageRequests::withdrawn(const Measuring& measuring) const
{
    return measuring.inserted && !measuring.left && !m_pData->m_items.contains(measuring.inserted);
}

void VloImageRequests::dropGone()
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
        // Another page's measure has no image by design, so its null reference must not be taken
        // for one that is gone.
        if (it->purpose != Measuring::OtherPage && (it->item.isNull() || withdrawn(*it))) {
            m_loader->cancelMeasure(it.key());
            it = m_measuring.erase(it);
        } else {
            ++it;
        }
    }
    forgetUndoneGone();
}

void VloImageRequests::forgetUndoneGone()
{
    for (auto it = m_undone.begin(); it != m_undone.end();) {
        if (it->item.isNull())
            it = m_undone.erase(it);
        else
            ++it;
    }
}

// An image missing from the list has index -1 and so does not count as undone. With 5 items and
// undo position 3, the images at 3 and 4 do.
bool VloImageRequests::isUndone(const QSharedPointer<PaletteImageItem>& item) const
{
    return item && m_pData->m_items.indexOf(item) >= liveCount();
}

// Ends both loads and measures for the image on this page, and drops its parked request, so a
// later redone finds nothing to restart.
void VloImageRequests::withdraw(const QSharedPointer<PaletteImageItem>& item)
{
    m_undone.remove(item->m_id);
    endRequests(item->m_id, m_pData->m_noteId, m_pData->m_pageIndex, true);
}

void VloImageRequests::undone(const QSharedPointer<PaletteImageItem>& item)
{
    // Its size may still come: it takes its place then, for a redo to show it.
    const auto awaited = m_awaited.constFind(keyOf(item.data()));
    const bool waited = awaited != m_awaited.cend() && awaited->item.toStrongRef() == item;
    // Copied before endRequests, which erases the entry the iterator points to.
    Awaited kept = waited ? *awaited : Awaited();
    endRequests(item->m_id, m_pData->m_noteId, m_pData->m_pageIndex, false);
    if (waited) {
        // A parked entry must not keep the image alive: once the list drops the image, the weak
        // reference turns null and forgetUndoneGone can remove the entry.
        kept.inserted.reset();
        m_undone.insert(item->m_id, kept);
    }
}

// The undo position must already have moved past the image; otherwise requestPixmap sees it as
// undone and parks the request again.
void VloImageRequests::redone(const QSharedPointer<PaletteImageItem>& item)
{
    const Awaited kept = m_undone.take(item->m_id);
    if (kept.item.toStrongRef() == item)
        requestPixmap(kept);
}

// With measures false, the size requests stay, which undone relies on. Copies made of the same
// page are told to drop their image with this key, and settling is checked last.
void VloImageRequests::endRequests(int32_t id, int noteId, int pageIndex, bool measures)
{
    // An image of a page left and shown again is another item of the same key, and the item its
    // requests were made for before the page was left may be gone: the key and the page find
    // them all.
    for (auto it = m_awaited.begin(); it != m_awaited.end();) {
        if (it->id == id && it->noteId == noteId && it->pageIndex == pageIndex) {
            m_loader->cancel(it.key());
            it = m_awaited.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_measuring.begin(); measures && it != m_measuring.end();) {
        const auto item = it->item.toStrongRef();
        if (it->purpose != Measuring::OtherPage && item && item->m_id == id && it->noteId == noteId &&
            it->pageIndex == pageIndex) {
            m_loader->cancel(it.key());
            it = m_measuring.erase(it);
        } else {
            ++it;
        }
    }
    for (const Copy& copy : qAsConst(m_copies)) {
        if (copy.requests && copy.noteId == noteId && copy.pageIndex == pageIndex)
            copy.requests->endCopied(id);
    }
    settleIfDone();
}

// Takes the image off this copy without sending a record itself. The marks go first, then the
// image, then its requests, and through endRequests the removal reaches copies made from this one.
void VloImageRequests::endCopied(int32_t id)
{
    m_takeOffOnFailure.remove(id);
    m_undone.remove(id);
    if (const auto twin = imageWithKey(id)) {
        removeImage(twin);
        emit sigChanged();
    }
    endRequests(id, m_pData->m_noteId, m_pData->m_pageIndex, true);
}
