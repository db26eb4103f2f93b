/*
 * Keeps decoded pictures in a cache whose cost is their bytes, looked up by mode and path. Size
 * and identity are stored beside the image and compared in `find`, not in the key, so a `keep` at
 * another size replaces the entry.
 */
#include "VloKeptPictures.h"

#include <limits>

VloKeptPictures::VloKeptPictures(qint64 boundBytes)
    : m_kept(int(std::min<qint64>(boundBytes, std::numeric_limits<int>::max())))
{
}

VloKeptPictures& VloKeptPictures::instance()
{
    // Left to the end of the program: loader threads may still keep pictures then.
    static VloKeptPictures* kept = new VloKeptPictures;
    return *kept;
}

QString VloKeptPictures::keyOf(const QString& path, Qt::AspectRatioMode mode)
{
    // The path is filled in last, so a path that itself holds "%2" is left as it is; /a.png with
    // Qt::KeepAspectRatio gives 1:/a.png.
    return QStringLiteral("%1:%2").arg(int(mode)).arg(path);
}

QImage VloKeptPictures::find(const QString& identity, const QString& path, const QSize& size,
                             Qt::AspectRatioMode mode)
{
    const QString key = keyOf(path, mode);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Kept* kept = m_kept.object(key);
    if (!kept || kept->size != size)
        return QImage();
    if (kept->identity != identity) {
        m_kept.remove(key);
        return QImage();
    }
    return kept->image;
}

void VloKeptPictures::keep(const QString& identity, const QString& path, const QSize& size,
                           Qt::AspectRatioMode mode, const QImage& image)
{
    if (identity.isEmpty() || image.isNull())
        return;
    const qint64 bytes = image.sizeInBytes();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Past this check `bytes` fits the int cost below, as maxCost() is an int.
    if (bytes > m_kept.maxCost()) {
        m_kept.remove(keyOf(path, mode));
        return;
    }
    // Replaces the size kept before, whose memory the next picture then takes.
    m_kept.insert(keyOf(path, mode), new Kept{identity, size, image}, int(bytes));
}
