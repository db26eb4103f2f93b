#include "VloPageBackgroundCache.h"

#include "VloLog.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

VLO_SINGLETON_INSTANTIATE(VloPageBackgroundCache)

namespace {

// Longer than reading the largest picture accepted takes.
constexpr int kQuitWaitMs = 5000;

} // namespace

VloPageBackgroundCache::VloPageBackgroundCache()
{
    m_reader.setMaxThreadCount(1);
    connect(this, &VloPageBackgroundCache::sigPictureRead, this, &VloPageBackgroundCache::takePicture,
            Qt::QueuedConnection);
    // A picture read after the event loop has ended would have no thread to go to; the rest of
    // the pages are skipped and the one being read is waited for, a while.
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
            emit sigPictureRead(generation, i, readPicture(pages.at(i), pageSize));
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

QImage VloPageBackgroundCache::readPicture(const QString& file, const QSize& pageSize)
{
    const QByteArray name = QFile::encodeName(file);
    // A pipe or device under a picture's name would hold the reader for ever.
    if (!QFileInfo(file).isFile()) {
        VloLog::instance()->logError("page picture %s not readable: no regular file", name.constData());
        return QImage();
    }
    // Only the header is read here: a few bytes can declare a picture of gigabytes.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid()) {
        VloLog::instance()->logError("page picture %s not readable: %s", name.constData(),
                                     qPrintable(reader.errorString()));
        return QImage();
    }
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        VloLog::instance()->logError("page picture %s refused: %d x %d pixels, more than %lld",
                                     name.constData(), size.width(), size.height(), kMaxPixels);
        return QImage();
    }
    reader.setScaledSize(pageSize);
    const QImage picture = reader.read();
    if (picture.isNull())
        VloLog::instance()->logError("page picture %s not readable: %s", name.constData(),
                                     qPrintable(reader.errorString()));
    return picture;
}
