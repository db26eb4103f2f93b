/*
 * Paints pictures in memory and writes them as image files into one folder, for command-line
 * generators. The folder object comes first, since it settles the path; saving and drawing follow,
 * and finish() supplies main's result. Drawn pictures go through save() too, so one counter covers
 * both routes. A failure ends the process instead of returning an error.
 */
#include "PictureKit.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace PictureKit {

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QPen linePen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    for (const QPointF& point : points) {
        // Only the first point finds the path empty and starts the figure; an empty list gives an
        // empty path.
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QImage transparentCanvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    return image;
}

void linearFill(QImage& image, const QPointF& end, const QColor& from, const QColor& to)
{
    // With end at (0, height) the fade runs straight down; beyond end the last colour continues.
    QLinearGradient gradient(QPointF(0, 0), end);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    QPainter p(&image);
    p.fillRect(image.rect(), gradient);
}

PictureFolder::PictureFolder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        std::exit(2);
    }
    m_path = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(m_path);
}

void PictureFolder::save(const QString& name, const QImage& image)
{
    const QString path = m_path + QLatin1Char('/') + name;
    const bool jpeg = name.endsWith(QLatin1String(".jpg"));
    // Straight alpha in the file, whatever the painting format was.
    const QImage stored = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image.convertToFormat(QImage::Format_ARGB32)
                              : image;
    if (!stored.save(path, jpeg ? "JPG" : "PNG", jpeg ? 90 : -1)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++m_written;
}

void PictureFolder::draw(const QString& name, int w, int h, const Draw& draw)
{
    QImage image = transparentCanvas(w, h);
    {
        // This block ends the painter before save() reads the image.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    save(name, image);
}

int PictureFolder::finish() const
{
    std::printf("%d pictures written to %s\n", m_written, qPrintable(m_path));
    return 0;
}

} // namespace PictureKit
