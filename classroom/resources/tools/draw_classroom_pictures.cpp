// Draws the classroom program's pictures into a folder (resources/images when run by hand):
//     vlo_draw_classroom_pictures <folder>
// The status icons share one look with the widget kit's bar icons: light rounded line art on a
// coloured disc that tells the receiver's state at a glance.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace PictureKit;

namespace {

const QColor kGrey(0x7a, 0x80, 0x88);
const QColor kGreen(0x4c, 0xaf, 0x50);
const QColor kDeviceBlue(0x2f, 0x8f, 0xd8);
const QColor kOrange(0xf0, 0x9a, 0x28);
const QColor kRed(0xe0, 0x45, 0x3a);

// A 40 x 40 status icon: a disc in the state's colour with light line art on a 40-pixel grid.
void statusIcon(PictureFolder& out, const QString& name, const QColor& disc, const Draw& draw)
{
    out.draw(name, 40, 40, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(1, 1, 38, 38));
        p.setBrush(Qt::NoBrush);
        p.setPen(linePen(kLight, 2.6));
        draw(p);
    });
}

// The receiver: a small box with an aerial.
void receiver(QPainter& p)
{
    p.drawRoundedRect(QRectF(12, 20, 16, 10), 2, 2);
    p.drawLine(QPointF(20, 20), QPointF(20, 13));
}

void waves(QPainter& p)
{
    p.drawArc(QRectF(14, 7, 12, 12), 30 * 16, 120 * 16);
    p.drawArc(QRectF(10, 3, 20, 20), 35 * 16, 110 * 16);
}

void splash(PictureFolder& out)
{
    QImage image(600, 340, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 340);
    background.setColorAt(0, kBarTop);
    background.setColorAt(1, kBarShade);
    p.fillRect(image.rect(), background);

    // A pen nib writing a stroke.
    p.setPen(linePen(kGreen, 6));
    QPainterPath stroke(QPointF(170, 190));
    stroke.cubicTo(QPointF(220, 120), QPointF(260, 240), QPointF(320, 170));
    p.drawPath(stroke);
    p.setPen(linePen(kLight, 5));
    p.drawLine(QPointF(330, 160), QPointF(410, 80));
    p.drawLine(QPointF(320, 170), QPointF(330, 160));

    QFont title = p.font();
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kLight);
    p.drawText(QRect(0, 215, 600, 50), Qt::AlignCenter, QStringLiteral("Vellopen"));
    QFont small = title;
    small.setPixelSize(16);
    small.setBold(false);
    p.setFont(small);
    p.setPen(kGrey.lighter(140));
    p.drawText(QRect(0, 270, 600, 30), Qt::AlignCenter, QStringLiteral("Loading ..."));
    p.end();
    out.save(QStringLiteral("Loding.png"), image);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);

    splash(out);
    statusIcon(out, QStringLiteral("disconnected.png"), kGrey, [](QPainter& p) {
        receiver(p);
        p.setPen(linePen(kRed, 3));
        p.drawLine(QPointF(10, 10), QPointF(30, 30));
    });
    statusIcon(out, QStringLiteral("device_connected.png"), kDeviceBlue, [](QPainter& p) { receiver(p); });
    statusIcon(out, QStringLiteral("connected.png"), kGreen, [](QPainter& p) {
        receiver(p);
        waves(p);
    });
    statusIcon(out, QStringLiteral("write_model.png"), kOrange, [](QPainter& p) {
        p.drawLine(QPointF(13, 27), QPointF(25, 15));
        p.drawLine(QPointF(25, 15), QPointF(28, 18));
        p.drawLine(QPointF(28, 18), QPointF(16, 30));
        p.drawLine(QPointF(16, 30), QPointF(12, 31));
        p.drawLine(QPointF(12, 31), QPointF(13, 27));
    });
    statusIcon(out, QStringLiteral("select_model.png"), kOrange, [](QPainter& p) {
        p.drawRoundedRect(QRectF(11, 11, 18, 18), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(15, 20), QPointF(19, 24), QPointF(26, 15)}));
    });
    return out.finish();
}
