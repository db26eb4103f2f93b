#include "VloPageBackgroundCache.h"

#include "VloLog.h"
#include "VloPictureDecoder.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>

VLO_SINGLETON_INSTANTIATE(VloPageBackgroundCache)

namespace {

// Running decoders look at the generation every 50 ms and are killed once it has moved on; this
// bounds the wait at the end in case a reader is slow to notice.
constexpr int kQuitWaitMs = 5000;
} // namespace

VloPageBackgroundCache::VloPageBackgroundCache() : m_decoders(VloDecoderPool::sideBySide())
{
    m_reader.setMaxThreadCount(m_decoders.size());
    connect(this, &VloPageBackgroundCache::sigPictureRead, this, &VloPageBackgroundCache::takePicture,
            Qt::QueuedConnection);
    // A picture read after the event loop has ended would have no thread to go to: reading
    // stops, and the readers are waited for, a while.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        ++m_generation;
        m_reader.clear();
        m_reader.waitForDone(kQuitWaitMs);
    });
}

void VloPageBackgroundCache::load(const QStringList& files, const QSize& pageSize)
{
    fillWhite();
    const int generation = ++m_generation;
    const QStringList pages = files.mid(0, kPages);
    for (int i = 0; i < pages.size(); ++i) {
        const QString file = pages.at(i);
        const VloDecoderLimits limits = VloDecoderLimits::fromEnvironment();
        m_reader.start([this, file, i, pageSize, generation, limits] {
            readPage(file, i, pageSize, generation, limits);
        });
    }
}

void VloPageBackgroundCache::fillWhite()
{
    ++m_generation;
    // Pages of the earlier load that have not started are never read.
    m_reader.clear();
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

void VloPageBackgroundCache::readPage(const QString& file, int i, const QSize& pageSize, int generation,
                                      const VloDecoderLimits& limits)
{
    const auto superseded = [this, generation] { return m_generation.load() != generation; };
    if (superseded())
        return;
    const VloPictureDecoder::Result result =
        VloPictureDecoder(m_decoders, limits).decode(file, pageSize, superseded);
    if (result.cancelled || superseded())
        return;
    if (result.image.isNull())
        VloLog::instance()->logError("page picture %s %s", QFile::encodeName(file).constData(),
                                     qPrintable(result.failure));
    emit sigPictureRead(generation, i, result.image);
}
