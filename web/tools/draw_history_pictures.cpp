// Draws the history, student and vote pages' pictures into the folder given as the only argument.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace PictureKit;

namespace {

// Scales with the picture: size 40 gives a line width of 4 and corners at 10 and 30, size 48 gives
// 4.8 with corners at 12 and 36.
void cross(QPainter& p, const QColor& colour, int size)
{
    p.setPen(linePen(colour, size / 10.0));
    const qreal a = size * 0.25, b = size * 0.75;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(b, a), QPointF(a, b));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Created after the application object, which removes Qt's own options from argc and argv.
    PictureFolder out(argc, argv);
    const QColor blue(0x00, 0x66, 0xff);
    const QColor grey(0x99, 0x99, 0x99);

    out.draw("search.png", 44, 44, [&](QPainter& p) {
        p.setPen(linePen(grey, 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6, 6, 24, 24));
        // The circle has its centre at (18, 18) and radius 12; the handle starts about 12.7 from
        // the centre, within the 4 pixel stroke, so the two join.
        p.drawLine(QPointF(27, 27), QPointF(38, 38));
    });
    out.draw("close.png", 40, 40, [&](QPainter& p) { cross(p, Qt::white, 40); });
    out.draw("close_dark.png", 48, 48, [&](QPainter& p) { cross(p, grey, 48); });
    out.draw("student.png", 160, 160, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0xf0, 0xfe));
        p.drawEllipse(QRectF(4, 4, 152, 152));
        p.setBrush(blue);
        p.drawEllipse(QRectF(52, 30, 56, 56));
        QPainterPath body;
        body.moveTo(32, 134);
        // The curve peaks at y = 101, halfway between the shoulders, which leaves 15 pixels below
        // the head ending at y = 86. Closing the path gives it a flat bottom.
        body.cubicTo(32, 90, 128, 90, 128, 134);
        body.closeSubpath();
        p.drawPath(body);
    });
    out.draw("play.png", 128, 128, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(8, 8, 112, 112), 16, 16);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(50, 36), QPointF(92, 64), QPointF(50, 92)}));
    });
    out.draw("none.png", 160, 160, [&](QPainter& p) {
        p.setPen(linePen(QColor(0xc8, 0xd0, 0xdc), 6));
        // Pen and brush are both active, so one call fills the sheet and outlines it.
        p.setBrush(QColor(0xf2, 0xf5, 0xfa));
        p.drawRoundedRect(QRectF(30, 20, 100, 124), 10, 10);
        p.drawLine(QPointF(50, 56), QPointF(110, 56));
        p.drawLine(QPointF(50, 80), QPointF(110, 80));
        // The last line of writing is shorter, like the end of a paragraph.
        p.drawLine(QPointF(50, 104), QPointF(86, 104));
    });
    // The exit code of the program comes from finish(), so it has to follow the last picture.
    return out.finish();
}
