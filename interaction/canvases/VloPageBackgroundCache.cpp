#include "VloPageBackgroundCache.h"

#include "VloCancellableFile.h"
#include "VloLog.h"
#include "VloPagePictureCheck.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

VLO_SINGLETON_INSTANTIATE(VloPageBackgroundCache)

namespace {

// Readers stop at their next read once the generation has moved on; this is a bound in case a
// decoder is in a long stretch without reading.
constexpr int kQuitWaitMs = 5000;
// The reader of the current load and one of a load it superseded, still stopping.
constexpr int kReaders = 2;

} // namespace

VloPageBackgroundCache::VloPageBackgroundCache()
{
    m_reader.setMaxThreadCount(kReaders);
    connect(this, &VloPageBackgroundCache::sigPictureRead, this, &VloPageBackgroundCache::takePicture,
            Qt::QueuedConnection);
    // A picture read after the event loop has ended would have no thread to go to: reading
    // stops, and the readers are waited for, a while.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        ++m_generation;
        m_reader.waitForDone(kQuitWaitMs);
    });
}

void VloPageBackgroundCache::load(const QStringList& files, const QSize& pageSize)
{
    fillWhite();
    const int generation = ++m_generation;
    const QStringList pages = files.mid(0, kPages);
    m_reader.start([this, generation, pages, pageSize] {
        for (int i = 0; i < pages.size() && m_generation.load() == generation; ++i)
            emit sigPictureRead(generation, i, readPicture(pages.at(i), pageSize, generation));
    });
}

void VloPageBackgroundCache::fillWhite()
{
    ++m_generation;
    for (QPixmap& picture : m_source) {
        if (!picture.isNull())
            picture.fill(Qt::white);
    }
}

void VloPageBackgroundCache::scaleTo(int i, int w, int h)
{
    if (i < 0 || i >= kPages || m_source[i].isNull() || w <= 0 || h <= 0)
        return;
    // The fast step only ever shrinks: enlarging a page-sized source 16-fold would add nothing
    // but a large picture on the GUI thread.
    const int fastW = std::min(4 * w, m_source[i].width());
    const int fastH = std::min(4 * h, m_source[i].height());
    m_scaled[i] = m_source[i]
                      .scaled(fastW, fastH, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VloPageBackgroundCache::takePicture(int generation, int i, const QImage& picture)
{
    if (generation != m_generation.load())
        return;
    m_source[i] = QPixmap::fromImage(picture);
    // Rebuilt from the new source by the next paint that shows the page.
    m_scaled[i] = QPixmap();
    emit sigPageLoaded(i);
}

QImage VloPageBackgroundCache::readPicture(const QString& file, const QSize& pageSize, int generation) const
{
    const QByteArray name = QFile::encodeName(file);
    // A pipe or device under a picture's name would hold the reader for ever.
    if (!QFileInfo(file).isFile()) {
        VloLog::instance()->logError("page picture %s not readable: no regular file", name.constData());
        return QImage();
    }
    VloCancellableFile picture(file, m_generation, generation);
    if (!picture.open(QIODevice::ReadOnly)) {
        VloLog::instance()->logError("page picture %s not readable: %s", name.constData(),
                                     qPrintable(picture.errorString()));
        return QImage();
    }
    // The decision is made on the bytes the decoder will see, never on the file's name or on
    // what an image reader guesses: a few bytes can declare a picture of gigabytes.
    const VloPagePictureCheck::Verdict verdict = VloPagePictureCheck::check(&picture);
    if (picture.cancelled())
        return QImage();
    if (!verdict.accepted()) {
        VloLog::instance()->logError("page picture %s refused: %s", name.constData(),
                                     qPrintable(verdict.refusal));
        return QImage();
    }
    picture.seek(0);
    QImageReader reader(&picture, verdict.format);
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(pageSize);
    const QImage image = reader.read();
    if (picture.cancelled())
        return QImage();
    if (image.isNull())
        VloLog::instance()->logError("page picture %s not readable: %s", name.constData(),
                                     qPrintable(reader.errorString()));
    return image;
}
