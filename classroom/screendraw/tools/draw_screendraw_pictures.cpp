// Draws the pictures of the screen drawing bar into a folder (the images/ folder when run by hand):
//     vlo_draw_screendraw_pictures <folder>
// Every button is a rounded dark tile with a light line icon; hover lightens the tile, the chosen
// tool turns it green. The tiles fill their pictures, so the bar reads well over any desktop.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace PictureKit;

namespace {

const QColor kTileNormal = withAlpha(kBarTop, 235);
const QColor kTileHover(0x5a, 0x61, 0x6b, 240);
const QColor kTileSelected(0x7f, 0xab, 0x1a, 245);
const QColor kTileBorder(0x1f, 0x22, 0x27);

// A tile of the given size with the icon drawn on a 48 x 48 grid in its centre.
void tile(PictureFolder& out, const QString& name, int size, const QColor& fill, const Draw& icon)
{
    out.draw(name, size, size, [&](QPainter& p) {
        const qreal inset = size > 80 ? 15.5 : 4.5;
        p.setPen(QPen(kTileBorder, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), 12, 12);
        p.translate((size - 48) / 2.0, (size - 48) / 2.0);
        p.setPen(linePen(kLight, 3));
        p.setBrush(Qt::NoBrush);
        icon(p);
    });
}

void pointerIcon(QPainter& p)
{
    p.drawPath(pathThrough({{15, 8}, {15, 36}, {22, 29}, {27, 40}, {32, 38}, {27, 27}, {36, 27}}, true));
}

void penIcon(QPainter& p)
{
    p.drawPath(pathThrough({{12, 36}, {14, 28}, {32, 10}, {38, 16}, {20, 34}}, true));
    p.drawLine(QPointF(28, 14), QPointF(34, 20));
    p.setPen(QPen(QColor(0xe5, 0x3b, 0x2f), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 42), QPointF(38, 42));
}

void eraserIcon(QPainter& p)
{
    p.drawPath(pathThrough({{10, 30}, {26, 14}, {38, 26}, {26, 38}, {18, 38}}, true));
    p.drawLine(QPointF(18, 22), QPointF(30, 34));
    p.drawLine(QPointF(26, 38), QPointF(40, 38));
}

void backIcon(QPainter& p)
{
    p.drawPath(pathThrough({{18, 12}, {9, 21}, {18, 30}}, false));
    QPainterPath turn;
    turn.moveTo(10, 21);
    turn.lineTo(28, 21);
    turn.cubicTo(44, 21, 44, 39, 28, 39);
    turn.lineTo(16, 39);
    p.drawPath(turn);
}

// Four arrows from the centre: the bar moves by this handle.
void moveIcon(QPainter& p)
{
    p.drawLine(QPointF(24, 8), QPointF(24, 40));
    p.drawLine(QPointF(8, 24), QPointF(40, 24));
    const auto head = [&p](QPointF a, QPointF tip, QPointF b) { p.drawPolyline(QPolygonF({a, tip, b})); };
    head({19, 13}, {24, 8}, {29, 13});
    head({19, 35}, {24, 40}, {29, 35});
    head({13, 19}, {8, 24}, {13, 29});
    head({35, 19}, {40, 24}, {35, 29});
}

void toolTiles(PictureFolder& out, const QString& base, const Draw& icon, bool selectable)
{
    tile(out, base + "_normal.png", 72, kTileNormal, icon);
    tile(out, base + "_hover.png", 72, kTileHover, icon);
    if (selectable) {
        tile(out, base + "_selected.png", 72, kTileSelected, icon);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);
    toolTiles(out, "mouse", pointerIcon, true);
    toolTiles(out, "pen", penIcon, true);
    toolTiles(out, "eraser", eraserIcon, true);
    toolTiles(out, "back", backIcon, false);
    tile(out, "windows_normal.png", 102, kTileNormal, moveIcon);
    tile(out, "windows_hover.png", 102, kTileHover, moveIcon);
    return out.finish();
}
