#include "VloPageBackgroundCache.h"

#include <QColor>

VLO_SINGLETON_INSTANTIATE(VloPageBackgroundCache)

void VloPageBackgroundCache::load(const QStringList& files)
{
    fillWhite();
    for (int i = 0; i < files.size() && i < kPages; ++i)
        m_source[i] = QPixmap(files.at(i));
}

void VloPageBackgroundCache::fillWhite()
{
    for (QPixmap& picture : m_source) {
        if (!picture.isNull())
            picture.fill(Qt::white);
    }
}

void VloPageBackgroundCache::scaleTo(int i, int w, int h)
{
    if (i < 0 || i >= kPages || m_source[i].isNull() || w <= 0 || h <= 0)
        return;
    m_scaled[i] = m_source[i]
                      .scaled(4 * w, 4 * h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
