#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace {

void appendBigEndian32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLittleEndian(QByteArray& bytes, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBigEndian32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    appendBigEndian32(
        png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// Compresses `row` once with a full flush, which leaves no history behind it: the same bytes
// then stand for every further copy of the row.
QByteArray compressedRow(z_stream& stream, QByteArray& row)
{
    QByteArray out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(row.data());
    stream.avail_in = uInt(row.size());
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, Z_FULL_FLUSH);
        out.append(buffer, int(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

// A zlib stream of `rows` copies of `row`.
QByteArray compressedRows(QByteArray row, int rows)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray data = compressedRow(stream, row);
    const QByteArray again = compressedRow(stream, row);
    deflateEnd(&stream);
    for (int i = 1; i < rows; ++i)
        data.append(again);
    // An empty final block with fixed codes, then the checksum of everything.
    data.append("\x03\x00", 2);
    const uLong rowSum = adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
    uLong sum = rowSum;
    for (int i = 1; i < rows; ++i)
        sum = adler32_combine(sum, rowSum, row.size());
    appendBigEndian32(data, quint32(sum));
    return data;
}

} // namespace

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

QByteArray transparentPng(const QSize& size, int bitDepth)
{
    QByteArray header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    header.append(char(bitDepth));
    header.append(char(6)); // RGBA
    header.append(3, '\0'); // deflate, adaptive filters, not interlaced
    // A filter byte, then four samples a pixel.
    const QByteArray row(1 + size.width() * 4 * bitDepth / 8, '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressedRows(row, size.height()));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

bool writeTransparentPng(const QString& path, const QSize& size, int bitDepth)
{
    const QByteArray png = transparentPng(size, bitDepth);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

bool writeIconHoldingPng(const QString& path, const QSize& declared, const QSize& held)
{
    const QByteArray png = transparentPng(held, 8);
    QByteArray icon;
    appendLittleEndian(icon, 0, 2); // reserved
    appendLittleEndian(icon, 1, 2); // an icon
    appendLittleEndian(icon, 1, 2); // one picture
    // 0 stands for 256.
    icon.append(char(declared.width() & 0xff));
    icon.append(char(declared.height() & 0xff));
    icon.append(2, '\0');            // colours, reserved
    appendLittleEndian(icon, 1, 2);  // planes
    appendLittleEndian(icon, 32, 2); // bits a pixel
    appendLittleEndian(icon, quint32(png.size()), 4);
    appendLittleEndian(icon, quint32(icon.size() + 4), 4); // the PNG follows the directory
    icon.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size();
}

bool writeGifWithScreen(const QString& path, const QSize& screen, const QSize& frame)
{
    QByteArray gif("GIF89a");
    appendLittleEndian(gif, quint32(screen.width()), 2);
    appendLittleEndian(gif, quint32(screen.height()), 2);
    gif.append("\x80\x00\x00", 3); // a global table of two colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append(',');
    appendLittleEndian(gif, 0, 4); // at the screen's corner
    appendLittleEndian(gif, quint32(frame.width()), 2);
    appendLittleEndian(gif, quint32(frame.height()), 2);
    gif.append('\0');
    // Codes of 3 bits from a minimum of 2: clear (4), colour 0, end (5).
    gif.append("\x02\x02\x44\x01\x00", 5);
    gif.append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

bool writeProgressiveJpeg(const QString& path, const QSize& size, const QColor& colour, int emptyScans)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image) || !bytes.endsWith("\xff\xd9"))
        return false;
    // A first AC scan of the luminance, with no data behind it.
    const QByteArray scan("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    QByteArray scans;
    scans.reserve(scan.size() * emptyScans);
    for (int i = 0; i < emptyScans; ++i)
        scans.append(scan);
    bytes.insert(bytes.size() - 2, scans);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace PictureFiles
