// Draws the classroom program's pictures into a folder (resources/images when run by hand):
//     vlo_draw_classroom_pictures <folder>
// The status icons share one look with the widget kit's bar icons: light rounded line art on a
// coloured disc that tells the receiver's state at a glance.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Used for the line art and the title; the colours below it tell the states apart.
const QColor kLight(0xf2, 0xf2, 0xf2);
const QColor kGrey(0x7a, 0x80, 0x88);
const QColor kGreen(0x4c, 0xaf, 0x50);
const QColor kBlue(0x2f, 0x8f, 0xd8);
const QColor kOrange(0xf0, 0x9a, 0x28);
const QColor kRed(0xe0, 0x45, 0x3a);

// Set by main() before the first picture is drawn, as save() builds each path from it.
QString g_folder;

// A failed write ends the program with code 1, so a calling build step stops instead of going on
// with missing pictures.
void save(const QString& name, const QImage& image)
{
    const QString path = g_folder + "/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QPen line(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A 40 x 40 status icon: a disc in the state's colour with light line art on a 40-pixel grid.
void statusIcon(const QString& name, const QColor& disc, const std::function<void(QPainter&)>& draw)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the corners outside the disc would show
    // garbage.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted and saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        // Spans 1 to 39, leaving a pixel on each side for the smoothed edge.
        p.drawEllipse(QRectF(1, 1, 38, 38));
        // Takes the disc's fill away again, so that boxes drawn by the callback stay outlines.
        p.setBrush(Qt::NoBrush);
        p.setPen(line(kLight, 2.6));
        draw(p);
    }
    save(name, image.convertToFormat(QImage::Format_ARGB32));
}

// The receiver: a small box with an aerial.
void receiver(QPainter& p)
{
    p.drawRoundedRect(QRectF(12, 20, 16, 10), 2, 2);
    p.drawLine(QPointF(20, 20), QPointF(20, 13));
}

// Angles are in sixteenths of a degree, counted anticlockwise from three o'clock: 30 + 120 = 150
// and 35 + 110 = 145, so both arcs are centred on the top. Both circles have their centre at (20,
// 13), the tip of the aerial in receiver(), with radii 6 and 10; move them together with it.
void waves(QPainter& p)
{
    p.drawArc(QRectF(14, 7, 12, 12), 30 * 16, 120 * 16);
    p.drawArc(QRectF(10, 3, 20, 20), 35 * 16, 110 * 16);
}

void splash()
{
    QImage image(600, 340, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 340);
    background.setColorAt(0, QColor(0x3d, 0x42, 0x4a));
    background.setColorAt(1, QColor(0x22, 0x25, 0x2a));
    // Covers the whole image, so no transparent fill is needed first.
    p.fillRect(image.rect(), background);

    // A pen nib writing a stroke.
    p.setPen(line(kGreen, 6));
    QPainterPath stroke(QPointF(170, 190));
    // Ends at (320, 170), where the nib's short line begins, so stroke and pen join.
    stroke.cubicTo(QPointF(220, 120), QPointF(260, 240), QPointF(320, 170));
    p.drawPath(stroke);
    p.setPen(line(kLight, 5));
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
    // The painter is still in scope here, so it is ended by hand before the image is read.
    p.end();
    save(QStringLiteral("Loding.png"), image.convertToFormat(QImage::Format_ARGB32));
}

} // namespace

int main(int argc, char** argv)
{
    // Text drawing needs the application object. It also removes Qt's own options, such as
    // -platform, from argc, so the count is checked after it.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parents too and accepts an existing folder; a failure shows up at the first
    // save().
    QDir().mkpath(g_folder);

    splash();
    statusIcon(QStringLiteral("disconnected.png"), kGrey, [](QPainter& p) {
        receiver(p);
        // Changed after the receiver is drawn, so the box stays light and the red stroke crosses
        // over it.
        p.setPen(line(kRed, 3));
        p.drawLine(QPointF(10, 10), QPointF(30, 30));
    });
    statusIcon(QStringLiteral("device_connected.png"), kBlue, [](QPainter& p) { receiver(p); });
    statusIcon(QStringLiteral("connected.png"), kGreen, [](QPainter& p) {
        receiver(p);
        waves(p);
    });
    statusIcon(QStringLiteral("write_model.png"), kOrange, [](QPainter& p) {
        // Five lines that return to (13, 27) and so close the pencil's outline.
        p.drawLine(QPointF(13, 27), QPointF(25, 15));
        p.drawLine(QPointF(25, 15), QPointF(28, 18));
        p.drawLine(QPointF(28, 18), QPointF(16, 30));
        p.drawLine(QPointF(16, 30), QPointF(12, 31));
        p.drawLine(QPointF(12, 31), QPointF(13, 27));
    });
    statusIcon(QStringLiteral("select_model.png"), kOrange, [](QPainter& p) {
        p.drawRoundedRect(QRectF(11, 11, 18, 18), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(15, 20), QPointF(19, 24), QPointF(26, 15)}));
    });
    return 0;
}
