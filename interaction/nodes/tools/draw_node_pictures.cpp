// Draws the node page's pictures into the folder given as the only argument: the six button
// faces (144 x 54, a glyph and a Chinese caption on a rounded plate), the highlight of a selected
// row and the two check discs of compare mode.
#include "PictureKit.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace PictureKit;

namespace {

// A button face: plate, a glyph in the 26 x 26 box at (14, 14) and the caption right of it.
void buttonFace(PictureFolder& out, const QString& name, const QColor& plate, const Draw& glyph,
                const QString& caption)
{
    out.draw(name, 144, 54, [&](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(1, 1, 142, 52), 10, 10);
        p.save();
        p.translate(14, 14);
        glyph(p);
        p.restore();
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(19);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(46, 0, 92, 54), Qt::AlignCenter, caption);
    });
}

void glyphVs(QPainter& p)
{
    p.setPen(linePen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(0, 6), QPointF(5, 20), QPointF(10, 6)}));
    QPainterPath s;
    s.moveTo(25, 8);
    s.cubicTo(23, 4, 14, 4, 14, 9);
    s.cubicTo(14, 14, 25, 12, 25, 17);
    s.cubicTo(25, 22, 16, 22, 14, 18);
    p.drawPath(s);
}

void glyphCross(QPainter& p)
{
    p.setPen(linePen(QColor(0xf4, 0x35, 0x30), 3.5));
    p.drawLine(QPointF(4, 4), QPointF(22, 22));
    p.drawLine(QPointF(22, 4), QPointF(4, 22));
}

void glyphPeople(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, 7), 4.5, 4.5);
    p.drawChord(QRectF(1, 13, 16, 16), 0, 180 * 16);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(19, 8), 3.5, 3.5);
    p.drawChord(QRectF(13, 14, 13, 13), 0, 180 * 16);
}

void glyphTick(QPainter& p)
{
    p.setPen(linePen(Qt::white, 4));
    p.drawPolyline(QPolygonF({QPointF(2, 13), QPointF(10, 21), QPointF(24, 5)}));
}

void glyphPie(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(1, 3, 22, 22));
    p.setBrush(Qt::white);
    p.drawPie(QRectF(3, 1, 22, 22), 0, 90 * 16);
}

void glyphReload(QPainter& p)
{
    p.setPen(linePen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 3, 20, 20), 60 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(15, 0), QPointF(22, 5), QPointF(14, 9)}));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PictureFolder out(argc, argv);

    const QColor green(0x1f, 0xa8, 0x5a);

    buttonFace(out, "icon_contrast.png", kBlue, glyphVs, QString::fromUtf8("对比查看"));
    buttonFace(out, "icon_contrast_close.png", kDark, glyphCross, QString::fromUtf8("取消对比"));
    buttonFace(out, "icon_preview.png", kBlue, glyphPeople, QString::fromUtf8("全部显示"));
    buttonFace(out, "icon_end.png", green, glyphTick, QString::fromUtf8("结束作答"));
    buttonFace(out, "icon_statistics.png", kBlue, glyphPie, QString::fromUtf8("答题统计"));
    buttonFace(out, "icon_statistics_close.png", kDark, glyphCross, QString::fromUtf8("收起统计"));
    buttonFace(out, "icon_reset.png", kBlue, glyphReload, QString::fromUtf8("重新作答"));

    { // select.png: a selected row, dark blue at the left to light blue at the right
        QImage img = transparentCanvas(200, 50);
        linearFill(img, QPointF(200, 0), QColor(0x1d, 0x4e, 0xc9), QColor(0x6a, 0xb4, 0xff));
        out.save("select.png", img);
    }
    // icon_select.png: an empty white disc with a grey rim, visible on a white row
    out.draw("icon_select.png", 20, 20, [](QPainter& p) {
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    });
    // icon_selected.png: a white disc with a blue dot
    out.draw("icon_selected.png", 20, 20, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(5.5, 5.5, 9, 9));
    });
    return out.finish();
}
