#include "VloPagePictureCheck.h"

#include <QIODevice>

#include <QBuffer>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using Verdict = VloPagePictureCheck::Verdict;

constexpr int kSoi = 0xd8;
constexpr int kEoi = 0xd9;
constexpr int kSos = 0xda;
constexpr int kBaseline = 0xc0;
constexpr int kProgressive = 0xc2;
// Bytes of one 8 x 8 block of coefficients, as libjpeg keeps them for a progressive picture.
constexpr qint64 kBlockBytes = 64 * 2;
// Bytes per pixel of the picture Qt decodes into: 32-bit RGB at most. (Qt scales 8-bit PNG
// rows while it reads them and a JPEG while it decodes it, so these take less.)
constexpr qint64 kPixelBytes = 4;
// 16-bit PNG samples are decoded whole into RGBA64, and scaling copies that once more.
constexpr qint64 kWidePixelBytes = 2 * 8;

// Reads a device, or any other source, in large pieces: a JPEG's entropy-coded data is walked
// byte by byte.
class ByteSource
{
public:
    using Reader = std::function<qint64(char*, qint64)>;

    explicit ByteSource(QIODevice* device)
        : ByteSource([device](char* data, qint64 max) { return device->read(data, max); })
    {
    }
    explicit ByteSource(Reader read) : m_read(std::move(read)), m_buffer(64 * 1024, Qt::Uninitialized) {}

    // The next byte, or -1 at the end of the data.
    int next()
    {
        if (m_pos == m_end && !fill())
            return -1;
        return uchar(m_buffer.at(m_pos++));
    }

    // Up to `n` bytes; fewer when the data ends first.
    QByteArray read(int n)
    {
        QByteArray bytes;
        while (bytes.size() < n && (m_pos < m_end || fill())) {
            const int step = std::min(n - bytes.size(), m_end - m_pos);
            bytes.append(m_buffer.constData() + m_pos, step);
            m_pos += step;
        }
        return bytes;
    }

    // False when the data ends first.
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (m_pos == m_end && !fill())
                return false;
            const int step = int(std::min<qint64>(n, m_end - m_pos));
            m_pos += step;
            n -= step;
        }
        return true;
    }

private:
    bool fill()
    {
        const qint64 got = m_read(m_buffer.data(), m_buffer.size());
        m_pos = 0;
        m_end = got > 0 ? int(got) : 0;
        return m_end > 0;
    }

    Reader m_read;
    QByteArray m_buffer;
    int m_pos = 0;
    int m_end = 0;
};

Verdict refused(const QString& why)
{
    Verdict verdict;
    verdict.refusal = why;
    return verdict;
}

// A cost too large for 64 bits: only ever compared with the bound.
constexpr qint64 kBeyond = std::numeric_limits<qint64>::max();

// count x each, or kBeyond when that does not fit; both are at least 0.
qint64 times(qint64 count, qint64 each)
{
    return each != 0 && count > kBeyond / each ? kBeyond : count * each;
}

qint64 plus(qint64 a, qint64 b)
{
    return a > kBeyond - b ? kBeyond : a + b;
}

Verdict bounded(Verdict verdict)
{
    if (verdict.decodedBytes == kBeyond)
        return refused(QStringLiteral("%1 x %2 pixels take more than %3 MB to decode")
                           .arg(verdict.size.width())
                           .arg(verdict.size.height())
                           .arg(VloPagePictureCheck::kMaxDecodedBytes / 1000000));
    if (verdict.decodedBytes > VloPagePictureCheck::kMaxDecodedBytes)
        return refused(QStringLiteral("%1 x %2 pixels take %3 MB to decode, more than %4 MB")
                           .arg(verdict.size.width())
                           .arg(verdict.size.height())
                           .arg(verdict.decodedBytes / 1000000)
                           .arg(VloPagePictureCheck::kMaxDecodedBytes / 1000000));
    return verdict;
}

int bigEndian16(const QByteArray& bytes, int at)
{
    return uchar(bytes.at(at)) << 8 | uchar(bytes.at(at + 1));
}

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return quint32(bigEndian16(bytes, at)) << 16 | quint32(bigEndian16(bytes, at + 2));
}

quint32 littleEndian32(const QByteArray& bytes, int at)
{
    return quint32(uchar(bytes.at(at))) | quint32(uchar(bytes.at(at + 1))) << 8 |
           quint32(uchar(bytes.at(at + 2))) << 16 | quint32(uchar(bytes.at(at + 3))) << 24;
}

int littleEndian16(const QByteArray& bytes, int at)
{
    return uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8;
}

qint64 roundUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

// The next marker as libjpeg finds it: bytes other than 0xFF before it are skipped, as are fill
// bytes and stuffed zeros. -1 at the end of the data.
int nextMarker(ByteSource& in)
{
    for (;;) {
        int byte = in.next();
        while (byte >= 0 && byte != 0xff)
            byte = in.next();
        while (byte == 0xff)
            byte = in.next();
        if (byte != 0)
            return byte;
    }
}

// The marker that ends a scan's entropy-coded data; restart markers belong to the scan.
int markerAfterScan(ByteSource& in)
{
    int marker = nextMarker(in);
    while (marker >= 0xd0 && marker <= 0xd7)
        marker = nextMarker(in);
    return marker;
}

bool isFrameMarker(int marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Fills the size and the decode cost from a frame header's payload; returns why it is refused.
QString readFrame(const QByteArray& frame, bool progressive, Verdict* verdict)
{
    if (frame.size() < 6)
        return QStringLiteral("damaged JPEG frame header");
    const int precision = uchar(frame.at(0));
    const int height = bigEndian16(frame, 1);
    const int width = bigEndian16(frame, 3);
    const int components = uchar(frame.at(5));
    if (precision != 8)
        return QStringLiteral("JPEG of %1-bit samples").arg(precision);
    if (width == 0 || height == 0)
        return QStringLiteral("JPEG frame without a size");
    if (components < 1 || components > 4 || frame.size() < 6 + 3 * components)
        return QStringLiteral("JPEG frame of %1 components").arg(components);
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < components; ++c) {
        const int sampling = uchar(frame.at(6 + 3 * c + 1));
        if (sampling >> 4 < 1 || sampling >> 4 > 4 || (sampling & 15) < 1 || (sampling & 15) > 4)
            return QStringLiteral("damaged JPEG frame header");
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 15);
    }
    verdict->size = QSize(width, height);
    verdict->decodedBytes = times(qint64(width) * height, kPixelBytes);
    // A progressive picture is decoded into coefficients of the whole picture first, every
    // component's blocks padded to its sampling factors.
    if (progressive) {
        for (int c = 0; c < components; ++c) {
            const int sampling = uchar(frame.at(6 + 3 * c + 1));
            const int h = sampling >> 4;
            const int v = sampling & 15;
            const qint64 blocksWide = roundUp((qint64(width) * h + maxH * 8 - 1) / (maxH * 8), h);
            const qint64 blocksHigh = roundUp((qint64(height) * v + maxV * 8 - 1) / (maxV * 8), v);
            verdict->decodedBytes = plus(verdict->decodedBytes, times(blocksWide * blocksHigh, kBlockBytes));
        }
    }
    return QString();
}

// With `whole` false the data is only the file's first bytes: what lies beyond them is not
// judged here. With `untilFrame` the walk ends at the frame header.
Verdict checkJpeg(ByteSource& in, bool whole, bool untilFrame = false)
{
    Verdict verdict;
    bool frame = false;
    int scans = 0;
    int marker = nextMarker(in);
    if (marker != kSoi)
        return refused(QStringLiteral("damaged JPEG"));
    marker = nextMarker(in);
    while (marker >= 0 && marker != kEoi) {
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            marker = nextMarker(in);
            continue;
        }
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            break;
        const int payload = (high << 8 | low) - 2;
        if (payload < 0)
            return refused(QStringLiteral("damaged JPEG segment"));
        if (isFrameMarker(marker)) {
            // Lossless, hierarchical and arithmetic-coded pictures are written by no encoder we
            // take pictures from.
            if (marker > kProgressive)
                return refused(QStringLiteral("JPEG coding 0x%1").arg(marker, 0, 16));
            if (frame)
                return refused(QStringLiteral("JPEG of more than one frame"));
            const QByteArray header = in.read(payload);
            if (header.size() < payload)
                break;
            const QString why = readFrame(header, marker == kProgressive, &verdict);
            if (!why.isEmpty())
                return refused(why);
            frame = true;
            if (untilFrame) {
                verdict.format = "jpeg";
                return bounded(verdict);
            }
            marker = nextMarker(in);
        } else if (marker == kSos) {
            if (!frame)
                return refused(QStringLiteral("JPEG scan before its frame"));
            if (++scans > VloPagePictureCheck::kMaxJpegScans)
                return refused(
                    QStringLiteral("JPEG of more than %1 scans").arg(VloPagePictureCheck::kMaxJpegScans));
            if (!in.skip(payload))
                break;
            marker = markerAfterScan(in);
        } else {
            if (!in.skip(payload))
                break;
            marker = nextMarker(in);
        }
    }
    if (!whole && marker != kEoi) {
        verdict.format = "jpeg";
        return frame ? bounded(verdict) : verdict;
    }
    // A picture cut short after its first scan is still shown, as the decoder fills the rest.
    if (!frame || scans == 0)
        return refused(QStringLiteral("JPEG ends before its picture data"));
    verdict.format = "jpeg";
    return bounded(verdict);
}

Verdict checkPng(ByteSource& in)
{
    // Signature, then the first chunk, which must be the 13-byte header.
    const QByteArray head = in.read(8 + 8 + 13);
    if (head.size() < 8 + 8 + 13 || bigEndian32(head, 8) != 13 || head.mid(12, 4) != "IHDR")
        return refused(QStringLiteral("damaged PNG header"));
    const quint32 width = bigEndian32(head, 16);
    const quint32 height = bigEndian32(head, 20);
    const int depth = uchar(head.at(24));
    const int colourType = uchar(head.at(25));
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return refused(QStringLiteral("damaged PNG header"));
    const bool known =
        (colourType == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
        (colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
        ((colourType == 2 || colourType == 4 || colourType == 6) && (depth == 8 || depth == 16));
    if (!known)
        return refused(QStringLiteral("PNG of colour type %1 at depth %2").arg(colourType).arg(depth));
    Verdict verdict;
    verdict.format = "png";
    verdict.size = QSize(int(width), int(height));
    verdict.decodedBytes = times(qint64(width) * height, depth == 16 ? kWidePixelBytes : kPixelBytes);
    return bounded(verdict);
}

Verdict checkBmp(ByteSource& in)
{
    // File header (14 bytes), then the picture header, whose own size tells its layout.
    const QByteArray head = in.read(14 + 12);
    if (head.size() < 14 + 12)
        return refused(QStringLiteral("damaged BMP header"));
    const quint32 headerSize = littleEndian32(head, 14);
    qint64 width = 0;
    qint64 height = 0;
    if (headerSize == 12) {
        width = littleEndian16(head, 18);
        height = littleEndian16(head, 20);
    } else if (headerSize >= 40) {
        width = qint32(littleEndian32(head, 18));
        // Negative for a picture stored top row first.
        height = std::abs(qint64(qint32(littleEndian32(head, 22))));
    }
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff)
        return refused(QStringLiteral("damaged BMP header"));
    Verdict verdict;
    verdict.format = "bmp";
    verdict.size = QSize(int(width), int(height));
    verdict.decodedBytes = times(width * height, kPixelBytes);
    return bounded(verdict);
}

} // namespace

namespace {

Verdict checkDevice(QIODevice* device, bool whole)
{
    const QByteArray magic = device->peek(8);
    ByteSource in(device);
    if (magic.startsWith(QByteArray("\xff\xd8\xff", 3)))
        return checkJpeg(in, whole);
    if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return checkPng(in);
    if (magic.startsWith("BM"))
        return checkBmp(in);
    return refused(QStringLiteral("not a JPEG, PNG or BMP picture"));
}

} // namespace

VloPagePictureCheck::Verdict VloPagePictureCheck::check(QIODevice* device)
{
    return checkDevice(device, true);
}

VloPagePictureCheck::Verdict
VloPagePictureCheck::checkJpegFrame(const std::function<qint64(char*, qint64)>& read)
{
    ByteSource in(read);
    const Verdict verdict = checkJpeg(in, false, true);
    return verdict.accepted() && !verdict.size.isValid()
               ? refused(QStringLiteral("JPEG ends before its frame"))
               : verdict;
}

VloPagePictureCheck::Verdict VloPagePictureCheck::checkHead(const QByteArray& head, bool whole)
{
    QByteArray bytes = head;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return checkDevice(&buffer, whole);
}
