// Rebuilds the pointer-mode shape of the screen drawing overlay for a 1920 x 1080 drawing of
// 2,000 strokes: the drawn pixels as rectangles plus the bar (when pointer mode starts), and the
// rectangles that swap the bar's old place for its new one (after each bar move). Prints
// milliseconds and rectangle counts.
#include "ScreenDrawRegion.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Strokes as a hand draws them: short random walks of 8 to 40 points.
QImage drawing(const QSize& window, int strokes)
{
    QImage image(window + QSize(128, 128), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QRandomGenerator random(2024);
    for (int s = 0; s < strokes; ++s) {
        QPoint p(random.bounded(window.width()), random.bounded(window.height()));
        const int points = 8 + random.bounded(33);
        for (int i = 0; i < points; ++i) {
            const QPoint next = p + QPoint(random.bounded(-12, 13), random.bounded(-12, 13));
            painter.drawLine(p, next);
            p = next;
        }
    }
    return image;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QSize window(1920, 1080);
    const int strokes = 2000;
    const int runs = 15;
    const QImage image = drawing(window, strokes);
    const QRect bar(1420, 880, 430, 102);

    std::vector<double> full;
    std::vector<double> barMove;
    int count = 0;
    int moveCount = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        QVector<QRect> shape = ScreenDrawRegion::drawnRects(image, QRect(QPoint(0, 0), window));
        shape.append(bar);
        full.push_back(timer.nsecsElapsed() / 1e6);
        count = shape.size();

        // The bar moves from over the drawing by one step of a drag.
        const QRect from = bar.translated(-700 - r * 7, -500 - r * 3);
        timer.restart();
        QVector<QRect> back = ScreenDrawRegion::drawnRects(image, from);
        back.append(from.translated(5, 3));
        barMove.push_back(timer.nsecsElapsed() / 1e6);
        moveCount = back.size() + 1;
    }
    std::printf("pointer-mode shape, %d x %d drawing of %d strokes (median of %d runs)\n", window.width(),
                window.height(), strokes, runs);
    std::printf("  pointer mode starts: %.2f ms (worst %.2f ms), %d rectangles\n", median(full),
                *std::max_element(full.begin(), full.end()), count);
    std::printf("  bar moves: %.3f ms, %d rectangles\n", median(barMove), moveCount);
    return 0;
}
