// Draws the replay page's button pictures into the folder given as the only argument.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Makes a square picture with a transparent background, lets the callback paint on it and saves it
// in the format given by the file's suffix.
void picture(const QString& file, int size, const std::function<void(QPainter&)>& draw)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it has to be cleared before anything is painted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter must let go of the image before it is saved.
    p.end();
    img.save(file);
}

// Round caps reach half the width past the end points: a line of width 3 ending at (11, 11)
// extends 1.5 further.
QPen pen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // QGuiApplication has already taken its own options out of argc, so what counts here is the
    // program name plus one folder.
    if (argc != 2) {
        qWarning("usage: vlo_draw_player_pictures <folder>");
        return 1;
    }
    // The folder must exist already, as saving an image does not create it.
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QColor white(Qt::white);

    picture(out + "playhandwrite.png", 64, [&](QPainter& p) {
        p.setPen(pen(white, 3));
        p.setBrush(Qt::NoBrush);
        // With the pen of width 3 the ring covers 2.5 to 61.5, so it is not cut off at the edge of
        // the 64 pixel picture.
        p.drawEllipse(QRectF(4, 4, 56, 56));
        // The pen is switched off so that the sign is filled to its exact outline and not widened
        // by a stroke.
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawPolygon(QPolygonF({QPointF(26, 18), QPointF(46, 32), QPointF(26, 46)}));
    });
    picture(out + "stop.png", 64, [&](QPainter& p) {
        p.setPen(pen(white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 56, 56));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(22, 19, 7, 26), 2, 2);
        p.drawRoundedRect(QRectF(35, 19, 7, 26), 2, 2);
    });
    picture(out + "fastforward.png", 64, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        // The tip of the first triangle touches the base of the second at x = 32.
        p.drawPolygon(QPolygonF({QPointF(10, 16), QPointF(32, 32), QPointF(10, 48)}));
        p.drawPolygon(QPolygonF({QPointF(32, 16), QPointF(54, 32), QPointF(32, 48)}));
    });
    picture(out + "mp4.png", 64, [&](QPainter& p) {
        p.setPen(pen(white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 10, 52, 44), 6, 6);
        p.drawLine(QPointF(32, 18), QPointF(32, 40));
        p.drawPolyline(QPolygonF({QPointF(23, 31), QPointF(32, 40), QPointF(41, 31)}));
        p.drawLine(QPointF(20, 46), QPointF(44, 46));
    });
    // The cross runs from 11 to 29, centred on 20 in the 40 pixel picture.
    picture(out + "mp4close.png", 40, [&](QPainter& p) {
        p.setPen(pen(QColor(0x99, 0x99, 0x99), 3));
        p.drawLine(QPointF(11, 11), QPointF(29, 29));
        p.drawLine(QPointF(29, 11), QPointF(11, 29));
    });
    picture(out + "close.png", 40, [&](QPainter& p) {
        p.setPen(pen(white, 3));
        p.drawLine(QPointF(11, 11), QPointF(29, 29));
        p.drawLine(QPointF(29, 11), QPointF(11, 29));
    });
    return 0;
}
