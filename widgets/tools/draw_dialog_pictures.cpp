// Draws the classroom widgets' pictures into a folder (widgets/images when run by hand):
//     vlo_draw_dialog_pictures <folder>
// Flat shapes in the dialogs' blue (#3385ff) and greys, antialiased, on transparent ground.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace PictureKit;

namespace {

const QColor kPaleBlue(0xe3, 0xee, 0xff);
const QColor kGrey(0x70, 0x70, 0x70);
const QColor kDisabled(0xc8, 0xc8, 0xc8);
const QColor kGold(0xf5, 0xb8, 0x2e);
const QColor kDarkGold(0xd4, 0x8f, 0x0c);
const QColor kRibbon(0xe8, 0x4c, 0x3d);

// A ringed round button with a minus or a plus.
void roundSign(PictureFolder& out, const QString& name, const QColor& colour, bool plus)
{
    out.draw(name, 40, 40, [&](QPainter& p) {
        p.setPen(linePen(colour, 2.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.drawLine(QPointF(12, 20), QPointF(28, 20));
        if (plus)
            p.drawLine(QPointF(20, 12), QPointF(20, 28));
    });
}

QPainterPath star(QPointF centre, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? inner : outer;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);

    // The subject box's drop-down arrow.
    out.draw("icon__down.png", 12, 8, [](QPainter& p) {
        p.setPen(linePen(kGrey, 1.6));
        p.drawPolyline(QPolygonF({QPointF(1.5, 1.5), QPointF(6, 6), QPointF(10.5, 1.5)}));
    });

    // The delete button of a subject row, drawn at twice its 10-pixel size.
    out.draw("icon__delete.png", 20, 20, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDisabled);
        p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
        p.setPen(linePen(Qt::white, 2.2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    });

    roundSign(out, "icon_minus.png", kBlue, false);
    roundSign(out, "icon_minus_disabled.png", kDisabled, false);
    roundSign(out, "icon_plus.png", kBlue, true);

    // A student above each picked number.
    out.draw("rand_student.png", 80, 80, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPaleBlue);
        p.drawEllipse(QRectF(1, 1, 78, 78));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(27, 14, 26, 26));
        QPainterPath shoulders;
        shoulders.moveTo(14, 66);
        shoulders.cubicTo(14, 48, 26, 43, 40, 43);
        shoulders.cubicTo(54, 43, 66, 48, 66, 66);
        shoulders.closeSubpath();
        p.drawPath(shoulders);
    });

    // A medal for the answer dialog.
    out.draw("answer_medal.png", 96, 96, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRibbon);
        p.drawPolygon(QPolygonF({QPointF(30, 4), QPointF(46, 4), QPointF(52, 40), QPointF(36, 40)}));
        p.drawPolygon(QPolygonF({QPointF(50, 4), QPointF(66, 4), QPointF(60, 40), QPointF(44, 40)}));
        p.setBrush(kDarkGold);
        p.drawEllipse(QRectF(18, 30, 60, 60));
        p.setBrush(kGold);
        p.drawEllipse(QRectF(23, 35, 50, 50));
        p.setBrush(Qt::white);
        p.drawPath(star(QPointF(48, 61), 17, 7));
    });
    return out.finish();
}
