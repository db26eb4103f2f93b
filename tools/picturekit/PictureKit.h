#pragma once

// The pieces the build-time picture generators share. Each generator draws its own pictures and
// takes from here where they go, how they are saved, the canvas they are painted on, the pen of
// the line icons and the colours several sets of pictures have in common.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <functional>
#include <initializer_list>

class QPainter;

namespace PictureKit {

using Draw = std::function<void(QPainter&)>;

// Light line art on the dark bars and tiles.
inline const QColor kLight(0xf2, 0xf2, 0xf2);
// Dark line art on the light panels and menus.
inline const QColor kDark(0x4a, 0x4a, 0x4a);
// The dialogs' and pages' blue.
inline const QColor kBlue(0x33, 0x85, 0xff);
// The dark bars: a fade from top to bottom and the shade of their lower edge.
inline const QColor kBarTop(0x3d, 0x42, 0x4a);
inline const QColor kBarBottom(0x2c, 0x30, 0x36);
inline const QColor kBarShade(0x22, 0x25, 0x2a);

QColor withAlpha(QColor colour, int alpha);

// The pen of every line icon: rounded caps and joins.
QPen linePen(const QColor& colour, qreal width);

// Straight lines through the points in their order; closed back to the first when asked.
QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed);

// A transparent picture, ready to be painted.
QImage transparentCanvas(int w, int h);

// Covers the whole image with a linear gradient from `from` at the top left corner to `to` at `end`.
void linearFill(QImage& image, const QPointF& end, const QColor& from, const QColor& to);

// The folder a generator writes into, named by its only argument.
class PictureFolder
{
public:
    // Takes the folder from the command line and creates it; any other call prints the usage and
    // ends the program.
    PictureFolder(int argc, char** argv);

    // Writes PNG, or JPEG at quality 90 for a name ending in ".jpg"; a failed write ends the
    // program, so a half-written set never passes for a whole one.
    void save(const QString& name, const QImage& image);
    // A transparent w x h picture painted with antialiasing by draw, written as PNG.
    void draw(const QString& name, int w, int h, const Draw& draw);

    // Reports what was written; main's exit code.
    int finish() const;

private:
    QString m_path;
    int m_written = 0;
};

} // namespace PictureKit
