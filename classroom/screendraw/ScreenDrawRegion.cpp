#include "ScreenDrawRegion.h"

namespace {

struct Run
{
    int x0;
    int x1; // last drawn pixel
};

// The drawn runs of one row between x0 and x1 (inclusive).
void rowRuns(const QRgb* line, int x0, int x1, QVector<Run>& runs)
{
    runs.clear();
    int x = x0;
    while (x <= x1) {
        while (x <= x1 && qAlpha(line[x]) == 0) {
            ++x;
        }
        if (x > x1) {
            break;
        }
        const int start = x;
        while (x <= x1 && qAlpha(line[x]) != 0) {
            ++x;
        }
        runs.append({start, x - 1});
    }
}

} // namespace

QVector<QRect> ScreenDrawRegion::drawnRects(const QImage& image, const QRect& clip)
{
    QVector<QRect> rects;
    const QRect area = clip.intersected(image.rect());
    if (area.isEmpty()) {
        return rects;
    }
    const QImage argb = (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);

    // Rectangles still open at the previous row: index into rects, kept in x order.
    QVector<int> open;
    QVector<int> nextOpen;
    QVector<Run> runs;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        rowRuns(reinterpret_cast<const QRgb*>(argb.constScanLine(y)), area.left(), area.right(), runs);
        nextOpen.clear();
        int o = 0;
        for (const Run& run : runs) {
            // Open rectangles that end left of this run cannot continue on this row.
            while (o < open.size() && rects[open[o]].right() < run.x0) {
                ++o;
            }
            if (o < open.size() && rects[open[o]].left() == run.x0 && rects[open[o]].right() == run.x1) {
                rects[open[o]].setBottom(y);
                nextOpen.append(open[o]);
                ++o;
            } else {
                rects.append(QRect(QPoint(run.x0, y), QPoint(run.x1, y)));
                nextOpen.append(rects.size() - 1);
            }
        }
        open.swap(nextOpen);
    }
    return rects;
}
