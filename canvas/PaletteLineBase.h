#pragma once

#include "VloCanvasWidgetGlobal.h"

#include <QPointF>

#include <cstdint>

// Anything that lies on a canvas page: a pen stroke, an eraser stroke or an image. Geometry is
// kept in pen-device units. Items are shared through QSharedPointer<PaletteLineBase>; their kind
// is found by dynamic casts.
class VLO_CANVASWIDGET_EXPORT PaletteLineBase
{
public:
    PaletteLineBase() = default;
    virtual ~PaletteLineBase();

    QPointF m_point;  // a stroke's start point; an image's drawn top-left corner
    int32_t m_id = 0; // key towards storage: commit time in ms, or the stored trail id
};
