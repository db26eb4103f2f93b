#pragma once

#include "PaletteLineBase.h"

#include <QColor>
#include <QVector>

// A stroke. The three arrays need not be equally long: a mouse pen stroke has one width more
// than points (the press's width first), an eraser stroke drawn on the board none; consumers
// check every index against its own array.
class VLO_CANVASWIDGET_EXPORT PaletteLineItem : public PaletteLineBase
{
public:
    ~PaletteLineItem() override;

    QVector<QPointF> m_points; // device units, in drawing order
    QVector<double> m_widths;
    QVector<int32_t> m_times; // ms since the stroke began

protected:
    PaletteLineItem() = default;
};

class VLO_CANVASWIDGET_EXPORT PalettePenItem : public PaletteLineItem
{
public:
    PalettePenItem() = default;
    ~PalettePenItem() override;

    QColor m_color;
};

class VLO_CANVASWIDGET_EXPORT PaletteEraserItem : public PaletteLineItem
{
public:
    PaletteEraserItem() = default;
    ~PaletteEraserItem() override;
};
