#pragma once

#include <QImage>
#include <QRect>
#include <QVector>

// The pixels of a drawing that are not fully transparent, as rectangles that cover exactly those
// pixels and nothing else. Runs of drawn pixels in a row become rectangles one pixel high; a run
// that repeats with the same ends on the next row grows the rectangle instead, so solid shapes
// and straight strokes take few rectangles. The rectangles do not overlap and come in row order.
class ScreenDrawRegion
{
public:
    // image: 32-bit ARGB (any other format is converted first); only the part inside clip counts.
    static QVector<QRect> drawnRects(const QImage& image, const QRect& clip);
};
