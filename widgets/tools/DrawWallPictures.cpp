// Draws the pictures of the vote chart, the wall of students' canvases, the thumbnail player and
// the preview window into the folder given as the only argument.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

// A new QImage has undefined pixels, so the transparent fill is what keeps the ground around the
// shapes clear.
static QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The half-pixel inset keeps the smoothed rim inside the image: at size 30 the circle runs from
// 0.5 to 29.5. The painter is left with antialiasing on, no pen and the button's colour as brush,
// so callers set their own pen or brush afterwards.
static void roundButton(QPainter& p, int size, QColor colour)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exactly one argument must remain after Qt has removed its own options. The folder has to
    // exist already, since QImage::save does not create directories.
    if (argc != 2) {
        qWarning("usage: vlo_draw_wall_pictures <folder>");
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // An alpha of 220 out of 255 lets a little of what lies under the button show through.
    const QColor dark(0x3a, 0x3f, 0x47, 220);
    const QColor blue(0x33, 0x85, 0xff);

    { // back.png: round button with a left arrow
        QImage img = canvas(108, 108);
        QPainter p(&img);
        roundButton(p, 108, QColor(0x33, 0x85, 0xff, 235));
        // The round caps add 4.5 pixels at each end, so the shaft from 32 to 76 covers 27.5 to
        // 80.5, which is centred on 54, the middle of the button.
        QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawLine(QPointF(32, 54), QPointF(76, 54));
        p.drawPolyline(QPolygonF({QPointF(52, 34), QPointF(32, 54), QPointF(52, 74)}));
        // Painting is ended before the image is saved, here and in the blocks below, so no painter
        // is still active on it.
        p.end();
        img.save(out + "/back.png");
    }
    { // background.jpg: the wall's backdrop, a calm vertical gradient with a faint vignette
        // JPEG stores no transparency, so an opaque format is used; the gradient covers every
        // pixel and no clearing is needed.
        QImage img(1920, 1080, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 1080);
        g.setColorAt(0, QColor(0x2f, 0x4a, 0x6d));
        g.setColorAt(1, QColor(0x1b, 0x2b, 0x40));
        p.fillRect(img.rect(), g);
        // The corners lie about 1101.5 pixels from the centre, just beyond the radius of 1100, so
        // the white glow fades from alpha 28 in the middle to nothing right at the corners.
        QRadialGradient r(960, 540, 1100);
        r.setColorAt(0, QColor(255, 255, 255, 28));
        r.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(img.rect(), r);
        p.end();
        img.save(out + "/background.jpg", "JPG", 90);
    }
    { // background.png: label and button backing, blue with a soft top light
        // Made without canvas(), because the opaque gradient overwrites the whole image.
        QImage img(120, 60, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 60);
        g.setColorAt(0, QColor(0x4a, 0x94, 0xff));
        g.setColorAt(1, QColor(0x2a, 0x76, 0xe8));
        p.fillRect(img.rect(), g);
        p.end();
        img.save(out + "/background.png");
    }
    for (int dir = 0; dir < 2; ++dir) { // left_page.png, right_page.png: chevrons
        QImage img = canvas(10, 15);
        QPainter p(&img);
        // No round button is drawn here, so antialiasing has to be switched on directly.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two chevrons mirror each other about x = 5: the left one has its tip at 2, the right
        // one at 8. With the 2-pixel pen they cover 1 to 9 across and 0.5 to 14.5 down, which just
        // fits the 10 by 15 image.
        if (dir == 0)
            p.drawPolyline(QPolygonF({QPointF(8, 1.5), QPointF(2, 7.5), QPointF(8, 13.5)}));
        else
            p.drawPolyline(QPolygonF({QPointF(2, 1.5), QPointF(8, 7.5), QPointF(2, 13.5)}));
        p.end();
        img.save(out + (dir == 0 ? "/left_page.png" : "/right_page.png"));
    }
    { // play.png
        QImage img = canvas(30, 30);
        QPainter p(&img);
        roundButton(p, 30, dark);
        p.setBrush(Qt::white);
        // The triangle's box is off centre on purpose of balance: its centre of mass is at about
        // (15.3, 15), close to the button's middle.
        p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(22, 15), QPointF(12, 21)}));
        p.end();
        img.save(out + "/play.png");
    }
    { // pause.png
        QImage img = canvas(30, 30);
        QPainter p(&img);
        roundButton(p, 30, blue);
        p.setBrush(Qt::white);
        // The bars span 10 to 13.5 and 16.5 to 20, leaving a gap of 3 centred on 15.
        p.drawRoundedRect(QRectF(10, 9, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(16.5, 9, 3.5, 12), 1, 1);
        p.end();
        img.save(out + "/pause.png");
    }
    { // move.png: four-way arrows
        QImage img = canvas(30, 30);
        QPainter p(&img);
        roundButton(p, 30, dark);
        // This pen also outlines the arrowheads, so each tip reaches 0.8 pixels past its point,
        // from 5.5 to 4.7 at the top.
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shafts end at 7 and 23, inside the heads, whose bases are at 9 and 21, so no gap
        // shows between them.
        p.drawLine(QPointF(15, 7), QPointF(15, 23));
        p.drawLine(QPointF(7, 15), QPointF(23, 15));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(15, 5.5), QPointF(12.5, 9), QPointF(17.5, 9)}));
        p.drawPolygon(QPolygonF({QPointF(15, 24.5), QPointF(12.5, 21), QPointF(17.5, 21)}));
        p.drawPolygon(QPolygonF({QPointF(5.5, 15), QPointF(9, 12.5), QPointF(9, 17.5)}));
        p.drawPolygon(QPolygonF({QPointF(24.5, 15), QPointF(21, 12.5), QPointF(21, 17.5)}));
        p.end();
        img.save(out + "/move.png");
    }
    { // view.png: expand corners
        QImage img = canvas(30, 30);
        QPainter p(&img);
        roundButton(p, 30, dark);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Each corner is an open line through end, corner and end, with arms 4 long on a square
        // from 9 to 21; that leaves gaps of 4 between the arms.
        p.drawPolyline(QPolygonF({QPointF(9, 13), QPointF(9, 9), QPointF(13, 9)}));
        p.drawPolyline(QPolygonF({QPointF(17, 9), QPointF(21, 9), QPointF(21, 13)}));
        p.drawPolyline(QPolygonF({QPointF(21, 17), QPointF(21, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(13, 21), QPointF(9, 21), QPointF(9, 17)}));
        p.end();
        img.save(out + "/view.png");
    }
    return 0;
}
