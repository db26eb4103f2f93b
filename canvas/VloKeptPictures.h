#pragma once

#include "VloCanvasWidgetGlobal.h"

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <Qt>

#include <mutex>

// The decoded pictures of the pages last shown, so that turning back to a page shows its
// pictures at once instead of decoding them again. Bounded by their memory: past the bound the
// pictures shown least recently go first, and a picture larger than the bound is not kept. Each
// picture is kept for the request it answered (the file's path, the size and the aspect-ratio
// mode asked for) and for the file as it was decoded (VloPictureMemory::Identity). A file is kept
// at one size for each mode, the one last decoded: a page is turned back to at the size it was
// shown, and the sizes a zoom or a resize left behind would take fresh memory for every decode
// (slow to touch the first time) and push the pages' pictures out. Safe from any thread.
class VLO_CANVASWIDGET_EXPORT VloKeptPictures
{
public:
    static constexpr qint64 kBoundBytes = 256LL * 1024 * 1024;

    explicit VloKeptPictures(qint64 boundBytes = kBoundBytes);

    // Shared by every picture loader of the process.
    static VloKeptPictures& instance();

    // The picture kept for the request and the file `identity` names; a null image when there is
    // none. A picture found counts as shown; a picture of a file changed since it was decoded is
    // forgotten.
    QImage find(const QString& identity, const QString& path, const QSize& size, Qt::AspectRatioMode mode);
    void keep(const QString& identity, const QString& path, const QSize& size, Qt::AspectRatioMode mode,
              const QImage& image);

private:
    struct Kept
    {
        QString identity;
        QSize size;
        QImage image;
    };

    static QString keyOf(const QString& path, Qt::AspectRatioMode mode);

    std::mutex m_mutex;
    // Costs in bytes; a look-up counts as a use.
    QCache<QString, Kept> m_kept;
};
