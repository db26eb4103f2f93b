// Draws the replay page's button pictures into the folder given as the only argument.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace PictureKit;

namespace {

// The white ring of the round buttons; leaves the painter ready to fill their sign in white.
void ring(QPainter& p)
{
    // Half of the stroke lies outside the ellipse, so the ring covers 2.5 to 61.5 of a 64 pixel
    // picture; a wider pen or ellipse would soon be cut off.
    p.setPen(linePen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

// The coordinates are fixed for a picture of 40 x 40, where they centre the cross on (20, 20).
void cross(QPainter& p, const QColor& colour)
{
    p.setPen(linePen(colour, 3));
    p.drawLine(QPointF(11, 11), QPointF(29, 29));
    p.drawLine(QPointF(29, 11), QPointF(11, 29));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);
    const QColor white(Qt::white);

    out.draw("playhandwrite.png", 64, 64, [](QPainter& p) {
        // Has to come before the sign, which relies on the white brush and the disabled pen it
        // leaves behind.
        ring(p);
        p.drawPolygon(QPolygonF({QPointF(26, 18), QPointF(46, 32), QPointF(26, 46)}));
    });
    out.draw("stop.png", 64, 64, [](QPainter& p) {
        ring(p);
        // The bars span x = 22 to 29 and 35 to 42, mirrored about the centre at 32.
        p.drawRoundedRect(QRectF(22, 19, 7, 26), 2, 2);
        p.drawRoundedRect(QRectF(35, 19, 7, 26), 2, 2);
    });
    out.draw("fastforward.png", 64, 64, [&](QPainter& p) {
        // This picture has no ring, so pen and brush are set here.
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawPolygon(QPolygonF({QPointF(10, 16), QPointF(32, 32), QPointF(10, 48)}));
        p.drawPolygon(QPolygonF({QPointF(32, 16), QPointF(54, 32), QPointF(32, 48)}));
    });
    out.draw("mp4.png", 64, 64, [&](QPainter& p) {
        p.setPen(linePen(white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 10, 52, 44), 6, 6);
        p.drawLine(QPointF(32, 18), QPointF(32, 40));
        // The arrow head meets the end of the shaft at (32, 40), and both arms go back by 9
        // pixels.
        p.drawPolyline(QPolygonF({QPointF(23, 31), QPointF(32, 40), QPointF(41, 31)}));
        p.drawLine(QPointF(20, 46), QPointF(44, 46));
    });
    out.draw("mp4close.png", 40, 40, [](QPainter& p) { cross(p, QColor(0x99, 0x99, 0x99)); });
    out.draw("close.png", 40, 40, [](QPainter& p) { cross(p, Qt::white); });
    return out.finish();
}
