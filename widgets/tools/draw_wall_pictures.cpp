// Draws the pictures of the vote chart, the wall of students' canvases, the thumbnail player and
// the preview window into the folder given as the only argument.
#include "PictureKit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using namespace PictureKit;

namespace {

// Sets no render hint, so smooth edges depend on the painter passed in. It leaves that painter
// without a pen and with the button's colour as brush; call it first and set the symbol's pen or
// brush after it.
void roundButton(QPainter& p, int size, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);
    // A local of main, so the lambdas that use it capture by reference, while those using only
    // namespace constants capture nothing.
    const QColor dark(0x3a, 0x3f, 0x47, 220);

    // back.png: round button with a left arrow
    out.draw("back.png", 108, 108, [](QPainter& p) {
        // At alpha 235 the disc stays slightly translucent, while the arrow drawn over it is
        // opaque white.
        roundButton(p, 108, withAlpha(kBlue, 235));
        p.setPen(linePen(Qt::white, 9));
        p.drawLine(QPointF(32, 54), QPointF(76, 54));
        p.drawPolyline(QPolygonF({QPointF(52, 34), QPointF(32, 54), QPointF(52, 74)}));
    });
    { // background.jpg: the wall's backdrop, a calm vertical gradient with a faint vignette
        // This image is built by hand because it needs a format without alpha for JPEG; only the
        // saving goes through the folder object.
        QImage img(1920, 1080, QImage::Format_RGB32);
        // The base gradient must be laid down before the glow, which is blended over it, and
        // before the painter below is opened, as an image takes one painter at a time.
        linearFill(img, QPointF(0, 1080), QColor(0x2f, 0x4a, 0x6d), QColor(0x1b, 0x2b, 0x40));
        QPainter p(&img);
        // The radius of 1100 nearly equals the distance from centre to corner, about 1101.5, so
        // the glow dies out just at the corners.
        QRadialGradient r(960, 540, 1100);
        r.setColorAt(0, QColor(255, 255, 255, 28));
        r.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), r);
        // Finishes the painting before the image is handed over for saving.
        p.end();
        out.save("background.jpg", img);
    }
    { // background.png: label and button backing, blue with a soft top light
        QImage img(120, 60, QImage::Format_ARGB32_Premultiplied);
        linearFill(img, QPointF(0, 60), QColor(0x4a, 0x94, 0xff), QColor(0x2a, 0x76, 0xe8));
        out.save("background.png", img);
    }
    for (int dir = 0; dir < 2; ++dir) { // left_page.png, right_page.png: chevrons
        // The direction is captured by value and picks both the file name and the shape; each x of
        // one chevron is 10 minus that of the other, so 8, 2, 8 becomes 2, 8, 2.
        out.draw(dir == 0 ? "left_page.png" : "right_page.png", 10, 15, [dir](QPainter& p) {
            p.setPen(linePen(kDark, 2));
            if (dir == 0)
                p.drawPolyline(QPolygonF({QPointF(8, 1.5), QPointF(2, 7.5), QPointF(8, 13.5)}));
            else
                p.drawPolyline(QPolygonF({QPointF(2, 1.5), QPointF(8, 7.5), QPointF(2, 13.5)}));
        });
    }
    out.draw("play.png", 30, 30, [&](QPainter& p) {
        roundButton(p, 30, dark);
        p.setBrush(Qt::white);
        // Its corners average to about (15.3, 15), so the triangle looks centred although its box
        // leans right.
        p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(22, 15), QPointF(12, 21)}));
    });
    out.draw("pause.png", 30, 30, [](QPainter& p) {
        roundButton(p, 30, kBlue);
        p.setBrush(Qt::white);
        // With no pen left by roundButton, the bars keep their exact width of 3.5 and sit evenly
        // about x = 15.
        p.drawRoundedRect(QRectF(10, 9, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(16.5, 9, 3.5, 12), 1, 1);
    });
    // move.png: four-way arrows
    out.draw("move.png", 30, 30, [&](QPainter& p) {
        roundButton(p, 30, dark);
        p.setPen(linePen(Qt::white, 1.6));
        p.drawLine(QPointF(15, 7), QPointF(15, 23));
        p.drawLine(QPointF(7, 15), QPointF(23, 15));
        // Without this the arrowheads would be filled with the button's dark colour, still set as
        // brush.
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(15, 5.5), QPointF(12.5, 9), QPointF(17.5, 9)}));
        p.drawPolygon(QPolygonF({QPointF(15, 24.5), QPointF(12.5, 21), QPointF(17.5, 21)}));
        p.drawPolygon(QPolygonF({QPointF(5.5, 15), QPointF(9, 12.5), QPointF(9, 17.5)}));
        p.drawPolygon(QPolygonF({QPointF(24.5, 15), QPointF(21, 12.5), QPointF(21, 17.5)}));
    });
    // view.png: expand corners
    out.draw("view.png", 30, 30, [&](QPainter& p) {
        roundButton(p, 30, dark);
        p.setPen(linePen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // The four open corners trace a square from 9 to 21, with a gap of 4 in the middle of each
        // side.
        p.drawPolyline(QPolygonF({QPointF(9, 13), QPointF(9, 9), QPointF(13, 9)}));
        p.drawPolyline(QPolygonF({QPointF(17, 9), QPointF(21, 9), QPointF(21, 13)}));
        p.drawPolyline(QPolygonF({QPointF(21, 17), QPointF(21, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(13, 21), QPointF(9, 21), QPointF(9, 17)}));
    });
    // The result of finish() becomes the exit code, so it comes after the last picture.
    return out.finish();
}
