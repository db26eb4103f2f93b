#pragma once

#include "PaletteLineBase.h"

#include <QPixmap>
#include <QSize>
#include <QString>

// A picture on the page. m_pixmap is the file at m_path scaled by m_scale (display size,
// unrotated); m_width x m_height is that pixmap's size in device units. Without a pixmap the
// image is a frame of that size: loading, or, with m_failed, a picture that cannot be shown.
class VLO_CANVASWIDGET_EXPORT PaletteImageItem : public PaletteLineBase
{
public:
    PaletteImageItem() = default;
    ~PaletteImageItem() override;

    QString m_path;
    double m_scale = 0.0;
    int32_t m_angle = 0; // degrees
    QPixmap m_pixmap;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // The picture's own size once its header has been read; invalid before.
    QSize m_original;
    bool m_failed = false;
    // The identity of the file at m_path (device, inode, size and times) when it was last looked
    // at for this image; empty before.
    QString m_file;
};
