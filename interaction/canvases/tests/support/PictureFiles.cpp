#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace PictureFiles {

bool writePlain(const QString& path, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

bool writeJpegDeclaring(const QString& path, const QSize& declared)
{
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!tiny.save(&buffer, "JPEG", 10))
        return false;
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0 || declared.width() > 0xffff || declared.height() > 0xffff)
        return false;
    bytes[frame + 5] = char(declared.height() >> 8);
    bytes[frame + 6] = char(declared.height() & 0xff);
    bytes[frame + 7] = char(declared.width() >> 8);
    bytes[frame + 8] = char(declared.width() & 0xff);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace PictureFiles
