// Draws the widget kit's pictures into a folder (the kit's images/ folder when run by hand):
//     vlo_draw_widgetkit_pictures <folder>
// One look for all of them: light line icons for the dark bars, dark line icons for the light
// panels and menus, rounded caps and joins, one stroke width per size.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace PictureKit;

namespace {

// The fill of toolbar_selected.png repeats this colour in decimal, 154, 201, 37, with its own
// alpha, so a change here has to be made there as well.
const QColor kAccent(0x9a, 0xc9, 0x25);

// Line icons are drawn on a 36 x 36 grid centred in the picture.
void icon(PictureFolder& out, const QString& name, int size, const QColor& colour, const Draw& draw)
{
    // The callback captures the locals by reference, so it relies on out.draw running it before
    // this function returns.
    out.draw(name, size, size, [&](QPainter& p) {
        // The grid is moved but not scaled, so a larger picture gets a wider margin and not a
        // larger icon: size 40 shifts by 2, size 50 by 7 and size 70 by 17.
        p.translate((size - 36) / 2.0, (size - 36) / 2.0);
        // Pen and brush are set before draw runs, so a drawing may replace them for its own
        // strokes, as random.png does for its dots.
        p.setPen(linePen(colour, 2.5));
        p.setBrush(Qt::NoBrush);
        draw(p);
    });
}

void chevron(QPainter& p, qreal x, qreal y, bool left)
{
    // The sign mirrors the x offsets around x. With x = 18.5, left gives 23.5, 15.5, 23.5, so the
    // tip points left; right gives 13.5, 21.5, 13.5.
    const qreal d = left ? 1 : -1;
    p.drawPolyline(QPolygonF({QPointF(x + 5 * d, y - 8), QPointF(x - 3 * d, y), QPointF(x + 5 * d, y + 8)}));
}

void page(QPainter& p)
{
    // The step from (22, 4) to (28, 10) cuts the corner off, and the polyline below adds the fold
    // inside that cut, using the same two end points.
    p.drawPath(pathThrough({{9, 4}, {22, 4}, {28, 10}, {28, 32}, {9, 32}}, true));
    p.drawPolyline(QPolygonF({QPointF(22, 4), QPointF(22, 10), QPointF(28, 10)}));
}

void magnifier(QPainter& p, bool plus)
{
    p.drawEllipse(QPointF(15, 15), 9, 9);
    // The handle starts about 9.9 from the lens centre, just outside the radius of 9, so it meets
    // the rim without running into the lens.
    p.drawLine(QPointF(22, 22), QPointF(31, 31));
    p.drawLine(QPointF(11, 15), QPointF(19, 15));
    if (plus)
        p.drawLine(QPointF(15, 11), QPointF(15, 19));
}

// Undo turns back to the left; redo is its mirror image on the 36-pixel grid.
void arrowArc(QPainter& p, bool undo)
{
    // Only x values go through this mapping, so both arrows share one set of coordinates. For
    // redo, 10 becomes 26 and 22 becomes 14, while the heights stay the same.
    const auto x = [undo](qreal v) { return undo ? v : 36 - v; };
    QPainterPath path;
    path.moveTo(x(10), 14);
    path.lineTo(x(22), 14);
    // Both control points lie at 34, but the curve itself bulges only to x = 31, halfway between
    // the two ends, which leaves room for the stroke inside the grid.
    path.cubicTo(x(34), 14, x(34), 30, x(22), 30);
    path.lineTo(x(12), 30);
    p.drawPath(path);
    p.drawPolyline(QPolygonF({QPointF(x(15), 8), QPointF(x(9), 14), QPointF(x(15), 20)}));
}

void pencil(QPainter& p)
{
    p.drawPath(pathThrough({{8, 28}, {10, 21}, {24, 7}, {29, 12}, {15, 26}}, true));
    // Both ends lie on the long edges of the outline, and the line runs parallel to its upper end,
    // so it marks off a cap. Move it together with the outline.
    p.drawLine(QPointF(21, 10), QPointF(26, 15));
    p.drawLine(QPointF(7, 32), QPointF(29, 32));
}

void clockFace(QPainter& p, qreal cx, qreal cy, qreal r)
{
    p.drawEllipse(QPointF(cx, cy), r, r);
    // The hands scale with r: for r = 11 one reaches 6.05 straight up and the other ends 4.95 to
    // the right and 3.3 below the centre.
    p.drawPolyline(
        QPolygonF({QPointF(cx, cy - r * 0.55), QPointF(cx, cy), QPointF(cx + r * 0.45, cy + r * 0.3)}));
}

// The shadow: colour #070002, four transparent outer pixels, then the six inner alphas.
const int kRamp[6] = {2, 7, 14, 23, 34, 48};
// Only the three colour channels are used; shadowAt supplies the alpha for each pixel.
const QRgb kShadow = qRgb(0x07, 0x00, 0x02);

// Turns a distance from the band's outer border into a shadow pixel. Distance 4 gives alpha 2, 5
// gives 7, and 9 or more gives 48. Negative distances, which occur at the far end of the corners,
// fall under the first test and are transparent.
QRgb shadowAt(qreal distanceFromOuter)
{
    // Integer distances give the ramp exactly; the rounded corners interpolate between steps.
    if (distanceFromOuter < 3)
        return 0;
    qreal alpha;
    // Fades in from 0 at distance 3 to the first ramp value at 4, so a corner has no hard step
    // where the shadow begins.
    if (distanceFromOuter <= 4)
        alpha = (distanceFromOuter - 3) * kRamp[0];
    else if (distanceFromOuter >= 9)
        alpha = kRamp[5];
    else {
        // The distance lies between 4 and 9 here, so i runs from 0 to 4 and i + 1 stays inside the
        // ramp. For 5.5, i is 1 and f is 0.5: 7 + 0.5 * 7 = 10.5, which rounds to 11.
        const int i = int(distanceFromOuter) - 4;
        const qreal f = distanceFromOuter - int(distanceFromOuter);
        alpha = kRamp[i] + f * (kRamp[qMin(i + 1, 5)] - kRamp[i]);
    }
    return qRgba(qRed(kShadow), qGreen(kShadow), qBlue(kShadow), qRound(alpha));
}

void shadows(PictureFolder& out)
{
    // The alpha changes only across the band, so one pixel along the window's side is enough. The
    // distance function says which end of the strip is the outer one: 0 is outermost and 9 touches
    // the content.
    auto edge = [&out](const QString& name, int w, int h, const std::function<int(int, int)>& distance) {
        // This format keeps colour and alpha separate, so the shadow colour is stored unscaled
        // however low the alpha is.
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, shadowAt(distance(x, y)));
        out.save(name, image);
    };
    // The band's inner pixel (distance 9) touches the window content.
    edge("window_shadow_left.png", 10, 1, [](int x, int) { return x; });
    // On the right and below, the first pixel is the inner one, so the distance is counted
    // backwards: x = 0 gives 9 and x = 9 gives 0.
    edge("window_shadow_right.png", 10, 1, [](int x, int) { return 9 - x; });
    edge("window_shadow_top.png", 1, 10, [](int, int y) { return y; });
    edge("window_shadow_below.png", 1, 10, [](int, int y) { return 9 - y; });

    // Corners join the two bands with a quarter circle around the content's corner pixel, so
    // their inner row and column match the neighbouring edges exactly.
    auto corner = [&out](const QString& name, bool right, bool bottom) {
        QImage image(10, 10, QImage::Format_ARGB32);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                // dx and dy count from the pixel nearest the content, which is at index 0 for
                // right and bottom corners and at index 9 for left and top ones.
                const int dx = right ? x : 9 - x;
                const int dy = bottom ? y : 9 - y;
                // With dy = 0 this is 9 - dx, the same value as in the straight edge. With dx = 3
                // and dy = 4 the distance is 9 - 5 = 4, alpha 2. The far corner, 9 and 9, gives
                // about -3.7 and stays transparent.
                image.setPixel(x, y, shadowAt(9 - std::hypot(dx, dy)));
            }
        }
        out.save(name, image);
    };
    corner("window_shadow_top_left_corner.png", false, false);
    corner("window_shadow_top_right_corner.png", true, false);
    corner("window_shadow_bottom_left_corner.png", false, true);
    corner("window_shadow_bottom_right_corner.png", true, true);
}

void bar(PictureFolder& out, const QString& name, int w, int h, bool bottomLine)
{
    out.draw(name, w, h, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, kBarTop);
        g.setColorAt(1, kBarBottom);
        // The gradient goes first because the light top row and the optional dark bottom row are
        // painted over it. Nothing varies with x, so the picture can be repeated or stretched
        // sideways without a seam.
        p.fillRect(0, 0, w, h, g);
        p.fillRect(0, 0, w, 1, QColor(0x55, 0x5b, 0x64));
        if (bottomLine)
            p.fillRect(0, h - 1, w, 1, kBarShade);
    });
}

void buttonStates(PictureFolder& out)
{
    // 70 x 70 backgrounds for bar buttons: hover and pressed lighten, checked adds the accent.
    auto state = [&out](const QString& name, const QColor& fill, bool accent) {
        out.draw(name, 70, 70, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(3, 3, 64, 64), 6, 6);
            if (accent) {
                p.setBrush(kAccent);
                // The accent strip ends at y = 67, level with the lower edge of the rounded
                // background, and is centred on x = 35. It is drawn last so that it covers the
                // translucent fill.
                p.drawRoundedRect(QRectF(15, 63, 40, 4), 2, 2);
            }
        });
    };
    state("toolbar_hover.png", QColor(255, 255, 255, 28), false);
    state("toolbar_pressed.png", QColor(255, 255, 255, 64), false);
    state("toolbar_selected.png", QColor(154, 201, 37, 70), true);
    bar(out, "toolbackground.png", 64, 70, false);
    // The exit-preview button's ":/images/background.png" comes from the classroom widgets'
    // resources, which share the process's resource namespace.
}

void titleBar(PictureFolder& out)
{
    bar(out, "background_status_bar.png", 64, 40, true);
    // Mid grey: readable on the dark bar and on the light hover and pressed backgrounds.
    const QColor c(0x9e, 0x9e, 0x9e);
    out.draw("minimize.png", 24, 24, [&](QPainter& p) {
        p.setPen(linePen(c, 2));
        p.drawLine(QPointF(6, 16), QPointF(18, 16));
    });
    out.draw("maximization.png", 24, 24, [&](QPainter& p) {
        p.setPen(linePen(c, 2));
        p.drawRect(QRectF(6, 6, 12, 12));
    });
    out.draw("window.png", 24, 24, [&](QPainter& p) {
        p.setPen(linePen(c, 2));
        p.drawRect(QRectF(5, 9, 10, 10));
        // Only the top and right sides of the rear square are drawn, so it looks hidden behind the
        // front one without anything having to be painted over.
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(19, 6), QPointF(19, 16)}));
    });
    out.draw("close.png", 24, 24, [&](QPainter& p) {
        p.setPen(linePen(c, 2));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
    });
}

void messageIcons(PictureFolder& out)
{
    // Glyphs are drawn in the picture's own 40 x 40 coordinates with the centre at (20, 20), not
    // on the 36-pixel grid of icon().
    auto badge = [&out](const QString& name, const QColor& colour, const Draw& glyph) {
        out.draw(name, 40, 40, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(2, 2, 36, 36));
            p.setPen(linePen(Qt::white, 3.5));
            // The brush is cleared again after the disc; otherwise the curve of the question mark
            // would be filled with the badge colour.
            p.setBrush(Qt::NoBrush);
            glyph(p);
        });
    };
    badge("icon_query.png", QColor(0x33, 0x85, 0xff), [](QPainter& p) {
        QPainterPath q;
        q.moveTo(14.5, 15);
        q.cubicTo(14.5, 8.5, 25.5, 8.5, 25.5, 15);
        q.cubicTo(25.5, 19.5, 20, 19.5, 20, 24);
        p.drawPath(q);
        // A single point drawn with a round-capped pen comes out as a dot as wide as the pen, here
        // 3.5.
        p.drawPoint(QPointF(20, 30));
    });
    badge("icon_succeed.png", QColor(0x00, 0xb6, 0x15), [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(12, 20.5), QPointF(18, 26.5), QPointF(28.5, 14)}));
    });
    badge("icon_prompt.png", QColor(0xf6, 0xa6, 0x23), [](QPainter& p) {
        p.drawLine(QPointF(20, 10.5), QPointF(20, 23));
        p.drawPoint(QPointF(20, 30));
    });
}

void menuIcons(PictureFolder& out)
{
    const QColor c = kDark;
    icon(out, "save.png", 36, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 6, 24, 24), 3, 3);
        p.drawRect(QRectF(12, 6, 12, 8));
        p.drawRect(QRectF(11, 20, 14, 10));
    });
    icon(out, "system.png", 36, c, [](QPainter& p) {
        QPainterPath gear;
        // Eight teeth stand 45 degrees apart, each a line from the gear's rim at radius 9.5 out to
        // 13. For i = 0 it runs from (27.5, 18) to (31, 18). Inside this loop, out is a point and
        // not the picture folder.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            const QPointF out(18 + 13 * qCos(a), 18 + 13 * qSin(a));
            const QPointF in(18 + 9.5 * qCos(a), 18 + 9.5 * qSin(a));
            p.drawLine(in, out);
        }
        p.drawEllipse(QPointF(18, 18), 9.5, 9.5);
        p.drawEllipse(QPointF(18, 18), 4, 4);
    });
    icon(out, "exit.png", 36, c, [](QPainter& p) {
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise.
        // Starting at 60 and sweeping -300 runs clockwise round to 120, which leaves a gap of 60
        // degrees at the top for the vertical stroke.
        p.drawArc(QRectF(7, 8, 22, 22), 60 * 16, -300 * 16);
        p.drawLine(QPointF(18, 5), QPointF(18, 18));
    });
    icon(out, "exportteachres.png", 36, c, [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(7, 18), QPointF(7, 30), QPointF(29, 30), QPointF(29, 18)}));
        p.drawLine(QPointF(18, 6), QPointF(18, 23));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(18, 6), QPointF(24, 12)}));
    });
    icon(out, "openteachres.png", 36, c, [](QPainter& p) {
        // The back of the folder stays open and stops at y = 16, just above the front flap's edge
        // at 17, so no line shows through the unfilled flap.
        p.drawPath(pathThrough({{5, 28}, {5, 9}, {14, 9}, {17, 12}, {28, 12}, {28, 16}}, false));
        p.drawPath(pathThrough({{5, 28}, {10, 17}, {32, 17}, {27, 28}}, true));
    });
}

void toolbarIcons(PictureFolder& out)
{
    const QColor c = kLight;
    const int s = 40;
    icon(out, "menu.png", s, c, [](QPainter& p) {
        for (int y : {10, 18, 26})
            p.drawLine(QPointF(8, y), QPointF(28, y));
    });
    icon(out, "previous_page.png", s, c, [](QPainter& p) {
        page(p);
        // 18.5 is the middle of the page, whose sides are at 9 and 28.
        chevron(p, 18.5, 20, true);
    });
    icon(out, "next_page.png", s, c, [](QPainter& p) {
        page(p);
        chevron(p, 18.5, 20, false);
    });
    icon(out, "new_page.png", s, c, [](QPainter& p) {
        page(p);
        p.drawLine(QPointF(18.5, 14), QPointF(18.5, 26));
        p.drawLine(QPointF(12.5, 20), QPointF(24.5, 20));
    });
    icon(out, "random.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 6, 24, 24), 5, 5);
        // A wider pen turns the five points into visible pips. It replaces the pen set by icon(),
        // so the colour has to be given again.
        p.setPen(linePen(kLight, 4.5));
        for (QPointF d :
             {QPointF(12, 12), QPointF(24, 12), QPointF(18, 18), QPointF(12, 24), QPointF(24, 24)})
            p.drawPoint(d);
    });
    icon(out, "choose.png", s, c, [](QPainter& p) {
        p.drawPath(pathThrough({{10, 5}, {10, 28}, {16, 22}, {20, 31}, {24, 29}, {20, 20}, {28, 20}}, true));
    });
    icon(out, "pen.png", s, c, pencil);
    icon(out, "eraser.png", s, c, [](QPainter& p) {
        p.drawPath(pathThrough({{6, 22}, {20, 8}, {30, 18}, {18, 30}, {12, 30}}, true));
        // Both ends sit on the slanted long edges of the outline, so the line divides the eraser's
        // body cleanly.
        p.drawLine(QPointF(13, 15), QPointF(23, 25));
        p.drawLine(QPointF(18, 30), QPointF(31, 30));
    });
    icon(out, "amplification.png", s, c, [](QPainter& p) { magnifier(p, true); });
    icon(out, "image.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 8, 26, 20), 3, 3);
        p.drawPolyline(
            QPolygonF({QPointF(7, 26), QPointF(15, 17), QPointF(21, 23), QPointF(24, 20), QPointF(30, 26)}));
        p.drawEllipse(QPointF(24, 14), 2, 2);
    });
    icon(out, "equipment.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 16, 24, 14), 3, 3);
        p.drawLine(QPointF(24, 16), QPointF(27, 6));
        p.drawPoint(QPointF(12, 23));
        p.drawLine(QPointF(17, 23), QPointF(24, 23));
    });
    icon(out, "interactive.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(4, 6, 18, 13), 4, 4);
        // The tails are open polylines that begin and end on the bubble's lower edge, at y = 19
        // here and y = 28 for the second bubble.
        p.drawPolyline(QPolygonF({QPointF(9, 19), QPointF(8, 24), QPointF(13, 19)}));
        p.drawRoundedRect(QRectF(14, 15, 18, 13), 4, 4);
        p.drawPolyline(QPolygonF({QPointF(27, 28), QPointF(28, 32), QPointF(24, 28)}));
    });
    icon(out, "lesson_plan.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(8, 5, 20, 26), 2, 2);
        for (int y : {12, 18, 24})
            p.drawLine(QPointF(13, y), QPointF(23, y));
    });
    icon(out, "backout.png", s, c, [](QPainter& p) { arrowArc(p, true); });
    icon(out, "reduction.png", s, c, [](QPainter& p) { arrowArc(p, false); });
    icon(out, "windows.png", s, c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 7, 26, 22), 3, 3);
        p.drawLine(QPointF(5, 13), QPointF(31, 13));
        p.drawLine(QPointF(13, 22), QPointF(23, 22));
    });
    icon(out, "historical_record.png", s, c, [](QPainter& p) {
        // The arc runs clockwise from 150 to 210 degrees and leaves a gap on the left. It starts
        // at about (7.6, 12), which is the middle point of the arrowhead below, so the two have to
        // move together.
        p.drawArc(QRectF(6, 6, 24, 24), 150 * 16, -300 * 16);
        p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(7.6, 12), QPointF(9.5, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(18, 11), QPointF(18, 18), QPointF(23, 21)}));
    });
    icon(out, "timing.png", s, c, [](QPainter& p) {
        // The top of the face is at 20 - 11 = 9, exactly where the stem drawn below ends.
        clockFace(p, 18, 20, 11);
        p.drawLine(QPointF(15, 5), QPointF(21, 5));
        p.drawLine(QPointF(18, 5), QPointF(18, 9));
    });
    icon(out, "class_over.png", s, c, [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(20, 7), QPointF(8, 7), QPointF(8, 29), QPointF(20, 29)}));
        p.drawLine(QPointF(15, 18), QPointF(30, 18));
        p.drawPolyline(QPolygonF({QPointF(25, 13), QPointF(30, 18), QPointF(25, 23)}));
    });
    icon(out, "icon_return.png", s, c, [](QPainter& p) {
        p.drawLine(QPointF(7, 18), QPointF(29, 18));
        p.drawPolyline(QPolygonF({QPointF(15, 10), QPointF(7, 18), QPointF(15, 26)}));
    });
}

void sideBarIcons(PictureFolder& out)
{
    const QColor red(0xff, 0x4d, 0x4f);
    out.draw("icon_record.png", 40, 40, [&](QPainter& p) {
        p.setPen(linePen(kLight, 2.5));
        // The ring is drawn before the brush becomes red; in the other order it would be filled
        // too.
        p.drawEllipse(QPointF(20, 20), 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QPointF(20, 20), 7, 7);
    });
    out.draw("icon_pause.png", 40, 40, [&](QPainter& p) {
        p.setPen(linePen(kLight, 2.5));
        p.drawEllipse(QPointF(20, 20), 13, 13);
        p.setPen(linePen(kLight, 3.5));
        p.drawLine(QPointF(16.5, 15), QPointF(16.5, 25));
        p.drawLine(QPointF(23.5, 15), QPointF(23.5, 25));
    });
    out.draw("icon_record_complete.png", 40, 40, [&](QPainter& p) {
        p.setPen(linePen(kLight, 2.5));
        p.drawEllipse(QPointF(20, 20), 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(kLight);
        p.drawRoundedRect(QRectF(15, 15, 10, 10), 1.5, 1.5);
    });
    icon(out, "icon_lianxiti.png", 40, kLight, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 5, 20, 26), 2, 2);
        p.drawLine(QPointF(10, 12), QPointF(19, 12));
        p.drawLine(QPointF(10, 18), QPointF(16, 18));
        p.drawLine(QPointF(31, 12), QPointF(21, 28));
        p.drawLine(QPointF(21, 28), QPointF(20, 32));
    });
    icon(out, "icon_xuanzeti.png", 40, kLight, [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = 9 + i * 9;
            p.drawRoundedRect(QRectF(5, y - 3, 6, 6), 1.5, 1.5);
            p.drawLine(QPointF(15, y), QPointF(31, y));
        }
        // The tick belongs to the middle row, whose box spans y = 15 to 21, and runs past the box
        // on the right.
        p.drawPolyline(QPolygonF({QPointF(6, 17.5), QPointF(8, 20), QPointF(13, 14)}));
    });
}

void panelPictures(PictureFolder& out)
{
    // Interaction panel: dark line icons on the light panel and on the checked orange.
    icon(out, "handwritten.png", 50, kDark, pencil);
    icon(out, "select.png", 50, kDark, [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = 9 + i * 9;
            p.drawRoundedRect(QRectF(5, y - 3, 6, 6), 1.5, 1.5);
            p.drawLine(QPointF(15, y), QPointF(31, y));
        }
    });
    icon(out, "vote.png", 50, kDark, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 18, 26, 13), 2, 2);
        p.drawLine(QPointF(11, 18), QPointF(25, 18));
        p.drawRect(QRectF(12, 5, 12, 13));
        p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(17.5, 13.5), QPointF(21, 9)}));
    });
    icon(out, "raise.png", 50, kDark, [](QPainter& p) {
        QPainterPath hand;
        hand.moveTo(12, 31);
        hand.lineTo(10, 20);
        hand.lineTo(10, 10);
        for (const QLineF& finger :
             {QLineF(14, 18, 14, 6), QLineF(18, 18, 18, 5), QLineF(22, 18, 22, 7), QLineF(26, 20, 26, 11)}) {
            // Each moveTo begins a separate stroke within the one path, so the fingertips are not
            // joined to each other.
            hand.moveTo(finger.p1());
            hand.lineTo(finger.p2());
        }
        // Goes back to the base of the last finger; without this the palm's curve would start at
        // the fingertip.
        hand.moveTo(26, 20);
        hand.cubicTo(26, 27, 24, 31, 22, 31);
        hand.lineTo(12, 31);
        p.drawPath(hand);
        p.drawLine(QPointF(10, 20), QPointF(6, 16));
    });

    // Zoom panel buttons.
    icon(out, "magnify.png", 70, kDark, [](QPainter& p) { magnifier(p, true); });
    icon(out, "narrow.png", 70, kDark, [](QPainter& p) { magnifier(p, false); });

    // Pen widths: a stroke of growing thickness; the selected ones on the accent.
    const qreal widths[3] = {1.5, 3.5, 6};
    for (int i = 0; i < 3; ++i) {
        for (bool selected : {false, true}) {
            // The number is padded to two digits, giving names such as "pen_width01_nurmel.png".
            // The spelling is part of the file name, so changing it renames the picture.
            const QString name = QString("pen_width%1_%2.png")
                                     .arg(i + 1, 2, 10, QChar('0'))
                                     .arg(selected ? "selected" : "nurmel");
            out.draw(name, 30, 30, [&](QPainter& p) {
                if (selected) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(kAccent);
                    p.drawEllipse(QRectF(1, 1, 28, 28));
                }
                p.setPen(linePen(selected ? Qt::white : QColor(0x66, 0x66, 0x66), widths[i]));
                QPainterPath wave;
                wave.moveTo(8, 19);
                // Both ends of the wave lie about 8 from the centre (15, 15). Even the widest
                // stroke adds only 3, which keeps it well inside the disc of radius 14.
                wave.cubicTo(12, 9, 16, 23, 22, 11);
                p.drawPath(wave);
            });
        }
    }
    // A check mark that reads on every colour of the grid, white included.
    out.draw("colorbtncheck.png", 22, 22, [](QPainter& p) {
        const QPolygonF tick({QPointF(5, 11.5), QPointF(9.5, 16), QPointF(17, 7)});
        // The dark translucent stroke goes first and the narrower white one on top, leaving a rim
        // of 1.25 on each side that outlines the tick on pale colours.
        p.setPen(linePen(QColor(0, 0, 0, 150), 5));
        p.drawPolyline(tick);
        p.setPen(linePen(Qt::white, 2.5));
        p.drawPolyline(tick);
    });
    out.draw("eraserhandle.png", 32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset keeps the one-pixel outline wholly inside the 32-pixel picture
        // instead of clipping it at the border.
        p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
        p.setPen(linePen(kDark, 1.8));
        for (qreal x : {12.5, 16.0, 19.5})
            p.drawLine(QPointF(x, 11), QPointF(x, 21));
    });

    // Placeholder thumbnail of a page whose picture is missing.
    QImage thumb(140, 100, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn.
    thumb.fill(QColor(0xf5, 0xf5, 0xf5));
    {
        // The block ends the painter before the image is saved.
        QPainter p(&thumb);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xd8, 0xd8, 0xd8), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10.5, 8.5, 119, 83));
        p.setPen(linePen(QColor(0xcc, 0xcc, 0xcc), 3));
        for (int y : {30, 45, 60})
            p.drawLine(QPointF(30, y), QPointF(110, y));
    }
    out.save("thumb.jpg", thumb);
}

} // namespace

// No picture name is repeated among these calls, so none overwrites another's result. The value of
// finish() becomes the exit code.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);
    shadows(out);
    titleBar(out);
    messageIcons(out);
    menuIcons(out);
    buttonStates(out);
    toolbarIcons(out);
    sideBarIcons(out);
    panelPictures(out);
    return out.finish();
}
