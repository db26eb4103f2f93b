#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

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

// A zlib stream of runs of rows: each run is `count` copies of one row.
QByteArray compressedRuns(const QList<QPair<QByteArray, int>>& runs)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray data;
    uLong sum = adler32(0, nullptr, 0);
    for (QPair<QByteArray, int> run : runs) {
        QByteArray& row = run.first;
        if (run.second <= 0)
            continue;
        const uLong rowSum = adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
        data.append(compressedRow(stream, row));
        sum = adler32_combine(sum, rowSum, row.size());
        if (run.second > 1) {
            const QByteArray again = compressedRow(stream, row);
            for (int i = 1; i < run.second; ++i) {
                data.append(again);
                sum = adler32_combine(sum, rowSum, row.size());
            }
        }
    }
    deflateEnd(&stream);
    // An empty final block with fixed codes, then the checksum of everything.
    data.append("\x03\x00", 2);
    appendBigEndian32(data, quint32(sum));
    return data;
}

QByteArray compressedRows(const QByteArray& row, int rows)
{
    return compressedRuns({{row, rows}});
}

QByteArray pngHeader(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced)
{
    QByteArray header;
    appendBigEndian32(header, width);
    appendBigEndian32(header, height);
    header.append(char(bitDepth));
    header.append(char(colourType));
    header.append(2, '\0'); // deflate, adaptive filters
    header.append(char(interlaced ? 1 : 0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    return png;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A deflate stream's bits: numbers from their lowest bit, Huffman codes from their highest.
class DeflateBits
{
public:
    void put(quint32 value, int count)
    {
        m_pending |= quint64(value) << m_count;
        m_count += count;
        for (; m_count >= 8; m_count -= 8, m_pending >>= 8)
            m_bytes.append(char(m_pending & 0xff));
    }
    void putCode(quint32 code, int length)
    {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> (length - 1 - i)) & 1) << i;
        put(reversed, length);
    }
    // The bytes written, when they end on a byte's end.
    QByteArray bytes() const { return m_count == 0 ? m_bytes : QByteArray(); }

private:
    QByteArray m_bytes;
    quint64 m_pending = 0;
    int m_count = 0;
};

// The canonical Huffman codes of `lengths` (a length of 0: no code).
QVector<quint32> canonicalCodes(const QVector<int>& lengths)
{
    QVector<quint32> next(17, 0);
    QVector<int> counts(17, 0);
    for (int length : lengths)
        ++counts[length];
    counts[0] = 0;
    quint32 code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = (code + quint32(counts[length - 1])) << 1;
        next[length] = code;
    }
    QVector<quint32> codes(lengths.size(), 0);
    for (int symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] > 0)
            codes[symbol] = next[lengths[symbol]]++;
    }
    return codes;
}

// Eight empty deflate blocks with dynamic codes, which end on a byte's end: each declares every
// literal and length code (226 of 8 bits, 60 of 9) and all 30 distance codes, its lengths
// written with repeats, and holds only its end.
QByteArray emptyDynamicBlocks()
{
    QVector<int> lengths;
    lengths << QVector<int>(226, 8) << QVector<int>(60, 9) << QVector<int>(2, 4) << QVector<int>(28, 5);
    // The code of the lengths: 16 (repeat the last 3 to 6 times), and the lengths used.
    constexpr int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4};
    QVector<int> lengthCodeLengths(19, 0);
    lengthCodeLengths[16] = 1;
    for (int length : {8, 9, 4, 5})
        lengthCodeLengths[length] = 3;
    const QVector<quint32> lengthCodes = canonicalCodes(lengthCodeLengths);
    const QVector<quint32> literalCodes = canonicalCodes(lengths.mid(0, 286));
    DeflateBits bits;
    for (int block = 0; block < 8; ++block) {
        bits.put(2 << 1, 3); // not the last; dynamic codes
        bits.put(286 - 257, 5);
        bits.put(30 - 1, 5);
        bits.put(int(std::size(kOrder)) - 4, 4);
        for (int symbol : kOrder)
            bits.put(quint32(lengthCodeLengths[symbol]), 3);
        for (int at = 0; at < lengths.size();) {
            const int length = lengths[at];
            int run = 1;
            while (at + run < lengths.size() && lengths[at + run] == length)
                ++run;
            bits.putCode(lengthCodes[length], lengthCodeLengths[length]);
            int left = run - 1;
            for (; left >= 3; left -= std::min(left, 6)) {
                bits.putCode(lengthCodes[16], 1);
                bits.put(quint32(std::min(left, 6) - 3), 2);
            }
            for (; left > 0; --left)
                bits.putCode(lengthCodes[length], lengthCodeLengths[length]);
            at += run;
        }
        bits.putCode(literalCodes[256], lengths[256]);
    }
    return bits.bytes();
}

// A JPEG of `size` in one colour as Qt's writer makes it.
QByteArray plainJpeg(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 75);
    return bytes;
}

// A BMP file header and a version 5 picture header.
QByteArray bmpHeaders(qint32 width, qint32 height, int bits, quint32 compression, quint32 colours,
                      quint32 dataBytes)
{
    constexpr quint32 kInfoSize = 124;
    const quint32 dataOffset = 14 + kInfoSize + 4 * colours;
    QByteArray bmp("BM");
    appendLittleEndian(bmp, dataOffset + dataBytes, 4);
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, dataOffset, 4);
    appendLittleEndian(bmp, kInfoSize, 4);
    appendLittleEndian(bmp, quint32(width), 4);
    appendLittleEndian(bmp, quint32(height), 4);
    appendLittleEndian(bmp, 1, 2); // planes
    appendLittleEndian(bmp, quint32(bits), 2);
    appendLittleEndian(bmp, compression, 4);
    appendLittleEndian(bmp, dataBytes, 4);
    appendLittleEndian(bmp, 2835, 4); // 72 DPI
    appendLittleEndian(bmp, 2835, 4);
    appendLittleEndian(bmp, colours, 4);
    appendLittleEndian(bmp, 0, 4);
    // Red, green, blue and alpha masks, as a 32-bit picture with alpha uses them.
    appendLittleEndian(bmp, 0x00ff0000, 4);
    appendLittleEndian(bmp, 0x0000ff00, 4);
    appendLittleEndian(bmp, 0x000000ff, 4);
    appendLittleEndian(bmp, 0xff000000, 4);
    bmp.append("BGRs", 4); // sRGB
    bmp.append(124 - 60, '\0');
    return bmp;
}

// The rows of an Adam7-interlaced 8-bit RGBA picture of `size`, all transparent, each with the
// filter `filter`: each pass takes every dx-th pixel from x0 in every dy-th row from y0.
QList<QPair<QByteArray, int>> interlacedRows(const QSize& size, char filter)
{
    struct Pass
    {
        int x0, y0, dx, dy;
    };
    constexpr Pass kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QList<QPair<QByteArray, int>> runs;
    for (const Pass& pass : kPasses) {
        const int w = (size.width() - pass.x0 + pass.dx - 1) / pass.dx;
        const int h = (size.height() - pass.y0 + pass.dy - 1) / pass.dy;
        if (w > 0 && h > 0)
            runs.append({QByteArray(1, filter) + QByteArray(w * 4, '\0'), h});
    }
    return runs;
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
    // A filter byte, then four samples a pixel.
    const QByteArray row(1 + size.width() * 4 * bitDepth / 8, '\0');
    QByteArray png = pngHeader(quint32(size.width()), quint32(size.height()), bitDepth, 6, false);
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

bool writeDocumentPage(const QString& path, const QSize& size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QPen(QColor(20, 20, 20), 2));
    const int margin = size.width() / 10;
    for (int y = margin; y < size.height() - margin; y += 24) {
        // Words of varying length, as lines of text look from afar.
        for (int x = margin, word = y; x < size.width() - margin; x += (word % 7 + 3) * 9 + 12, ++word)
            painter.drawLine(x, y, std::min(x + (word % 7 + 3) * 9, size.width() - margin), y);
    }
    painter.fillRect(QRect(margin, margin, size.width() / 3, size.height() / 8), QColor(70, 110, 190));
    painter.end();
    return page.save(path, nullptr, 90);
}

bool writePngDeclaringText(const QString& path, quint32 declared)
{
    QByteArray png = pngHeader(10, 10, 8, 2, false);
    appendBigEndian32(png, declared);
    png.append("zTXt", 4);
    // The keyword, the compression method and the start of a zlib stream.
    png.append("Comment\0\0\x78\x9c\x63\x60\x00", 14);
    return writeBytes(path, png);
}

bool writePngWithTexts(const QString& path, int chunks, int inflated)
{
    QByteArray png = pngHeader(100, 100, 8, 2, false);
    QByteArray zeros(inflated, '\0');
    uLongf packedSize = compressBound(uLong(zeros.size()));
    QByteArray packed(int(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(zeros.constData()), uLong(zeros.size()), Z_BEST_COMPRESSION);
    packed.truncate(int(packedSize));
    const QByteArray text = QByteArray("Comment\0\0", 9) + packed;
    for (int i = 0; i < chunks; ++i)
        appendChunk(png, "zTXt", text);
    appendChunk(png, "IDAT", compressedRows(QByteArray(1 + 100 * 3, '\0'), 100));
    appendChunk(png, "IEND", QByteArray());
    return writeBytes(path, png);
}

bool writeInterlacedPng(const QString& path, const QSize& size)
{
    QByteArray png = pngHeader(quint32(size.width()), quint32(size.height()), 8, 6, true);
    appendChunk(png, "IDAT", compressedRuns(interlacedRows(size, '\0')));
    appendChunk(png, "IEND", QByteArray());
    return writeBytes(path, png);
}

bool writePngOfEmptyBlocks(const QString& path, const QSize& size, int blocks)
{
    const QByteArray eight = emptyDynamicBlocks();
    if (eight.isEmpty() || blocks % 8 != 0)
        return false;
    // The costliest way to the pixels: interlaced rows go through the reader's passes, and the
    // Paeth filter (4) asks each byte's three neighbours. About five times the work of plain rows.
    QByteArray data = compressedRuns(interlacedRows(size, '\4'));
    // Between the stream's header and the first row: the blocks add nothing to its checksum.
    data.insert(2, eight.repeated(blocks / 8));
    QByteArray png = pngHeader(quint32(size.width()), quint32(size.height()), 8, 6, true);
    constexpr int kChunkBytes = 1024 * 1024;
    for (int at = 0; at < data.size(); at += kChunkBytes)
        appendChunk(png, "IDAT", data.mid(at, kChunkBytes));
    appendChunk(png, "IEND", QByteArray());
    return writeBytes(path, png);
}

bool writeMultiScanJpeg(const QString& path, const QSize& size)
{
    QByteArray bytes = plainJpeg(QSize(16, 16));
    const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    const int scan = bytes.indexOf(QByteArray("\xff\xda", 2));
    if (frame < 0 || scan < frame || uchar(bytes.at(frame + 9)) != 3)
        return false;
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xff);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xff);
    bytes.truncate(scan);
    // One scan per component: its id from the frame, luminance tables for the first, colour
    // tables for the others; a few bytes of data each.
    for (int c = 0; c < 3; ++c) {
        const char id = bytes.at(frame + 10 + 3 * c);
        const char tables = c == 0 ? '\x00' : '\x11';
        bytes.append("\xff\xda\x00\x08\x01", 5);
        bytes.append(id);
        bytes.append(tables);
        bytes.append("\x00\x3f\x00", 3);
        bytes.append(QByteArray(16, '\x55'));
    }
    bytes.append("\xff\xd9", 2);
    return writeBytes(path, bytes);
}

bool writeJpegWithComments(const QString& path, int segments)
{
    const QByteArray jpeg = plainJpeg(QSize(8, 8));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg.left(2)) != 2)
        return false;
    QByteArray comment("\xff\xfe\xff\xff", 4);
    comment.append(QByteArray(65533, 'c'));
    for (int i = 0; i < segments; ++i) {
        if (file.write(comment) != comment.size())
            return false;
    }
    return file.write(jpeg.mid(2)) == jpeg.size() - 2;
}

bool writeRle8Bmp(const QString& path, const QSize& size)
{
    // 256 grey colours, then one command: the end of the picture.
    QByteArray bmp = bmpHeaders(size.width(), size.height(), 8, 1, 256, 2);
    for (int i = 0; i < 256; ++i)
        appendLittleEndian(bmp, quint32(i * 0x010101), 4);
    bmp.append("\x00\x01", 2);
    return writeBytes(path, bmp);
}

bool writeAlphaBmp(const QString& path, const QSize& size, int rows)
{
    const QByteArray row(size.width() * 4, '\x80');
    QByteArray bmp =
        bmpHeaders(size.width(), size.height(), 32, 3, 0, quint32(row.size()) * quint32(size.height()));
    for (int i = 0; i < rows; ++i)
        bmp.append(row);
    return writeBytes(path, bmp);
}

bool writePngHeader(const QString& path, quint32 width, quint32 height, int bitDepth)
{
    QByteArray png = pngHeader(width, height, bitDepth, 6, false);
    appendChunk(png, "IEND", QByteArray());
    return writeBytes(path, png);
}

bool writeBmpHeader(const QString& path, qint32 width, qint32 height)
{
    return writeBytes(path, bmpHeaders(width, height, 24, 0, 0, 0));
}

bool writeSparseJpeg(const QString& path, qint64 bytes)
{
    if (!writeBytes(path, plainJpeg(QSize(8, 8))))
        return false;
    return ::truncate(QFile::encodeName(path).constData(), off_t(bytes)) == 0;
}

} // namespace PictureFiles
