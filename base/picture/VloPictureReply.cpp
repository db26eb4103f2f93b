/*
 * Builds and parses the decoder's answer: a 32-byte header, then pixel rows or a reason text. On
 * the reading side take gathers the header from pieces of whatever length, readHeader checks it
 * and allocates the image, and later pieces go straight into the image or the reason. The first
 * fault is kept and stops everything after it. complete only asks whether all has arrived, while
 * finish also records what was lacking.
 */
#include "VloPictureReply.h"

#include <QtEndian>

#include <cstring>

namespace {

// Eight characters without a closing zero, hence the explicit length wherever it is appended or
// compared.
constexpr char kMagic[8] = {'V', 'L', 'O', 'P', 'I', 'C', 'T', '1'};
// Magic, then six 32-bit little-endian fields: status, original width and height, width and
// height of the pixels (or the reason's length and 0), and the pixel format.
constexpr int kHeaderBytes = 8 + 6 * 4;

void appendField(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// Fields start behind the 8 magic bytes: index 0 lies at offset 8 and index 5 at 28, ending at the
// header's 32.
quint32 field(const QByteArray& header, int index)
{
    return qFromLittleEndian<quint32>(header.constData() + 8 + 4 * index);
}

} // namespace

// Both formats take 4 bytes a pixel, so a row is width * 4 bytes with no padding, which the writer
// and the reader both count on.
QImage VloPictureReply::pixels(const QImage& image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// Expects an image already passed through `pixels`: its format number goes out as it is, and the
// reader accepts only those two formats.
QByteArray VloPictureReply::pictureHeader(const QImage& pixels, const QSize& original)
{
    QByteArray bytes(kMagic, 8);
    appendField(bytes, kPicture);
    appendField(bytes, quint32(original.width()));
    appendField(bytes, quint32(original.height()));
    appendField(bytes, quint32(pixels.width()));
    appendField(bytes, quint32(pixels.height()));
    appendField(bytes, quint32(pixels.format()));
    return bytes;
}

QByteArray VloPictureReply::picture(const QImage& image, const QSize& original)
{
    const QImage rows = pixels(image);
    QByteArray bytes = pictureHeader(rows, original);
    for (int y = 0; y < rows.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rows.constScanLine(y)), rows.width() * 4);
    return bytes;
}

// The cut is made in UTF-8 bytes, as the reader's limit is. The length travels in field 3, where a
// picture has its width.
QByteArray VloPictureReply::failure(const QString& reason)
{
    const QByteArray text = reason.toUtf8().left(kMaxReasonBytes);
    QByteArray bytes(kMagic, 8);
    appendField(bytes, kFailure);
    appendField(bytes, 0);
    appendField(bytes, 0);
    appendField(bytes, quint32(text.size()));
    appendField(bytes, 0);
    appendField(bytes, 0);
    return bytes + text;
}

VloPictureReply::VloPictureReply(const QSize& size) : m_size(size) {}

// Keeps the first fault, as later ones may only follow from it, and returns false so that callers
// can fail and leave in one statement.
bool VloPictureReply::fail(const QString& fault)
{
    if (m_fault.isEmpty())
        m_fault = fault;
    return false;
}

// Called by take once all 32 bytes are there. Every announced value is checked before it sizes or
// converts anything.
bool VloPictureReply::readHeader()
{
    m_headerRead = true;
    if (std::memcmp(m_header.constData(), kMagic, 8) != 0)
        return fail(QStringLiteral("no reply header"));
    m_status = field(m_header, 0);
    if (m_status == kFailure) {
        m_reasonBytes = field(m_header, 3);
        if (m_reasonBytes > kMaxReasonBytes)
            return fail(QStringLiteral("a reason of %1 bytes").arg(m_reasonBytes));
        return true;
    }
    if (m_status != kPicture)
        return fail(QStringLiteral("status %1").arg(m_status));
    const quint32 originalWidth = field(m_header, 1);
    const quint32 originalHeight = field(m_header, 2);
    const quint32 width = field(m_header, 3);
    const quint32 height = field(m_header, 4);
    const quint32 format = field(m_header, 5);
    if (width != quint32(m_size.width()) || height != quint32(m_size.height()))
        return fail(QStringLiteral("a picture of %1 x %2 pixels, not %3 x %4")
                        .arg(width)
                        .arg(height)
                        .arg(m_size.width())
                        .arg(m_size.height()));
    // 0x7fffffff is the largest int, so the casts to int below cannot turn a side negative.
    if (originalWidth == 0 || originalHeight == 0 || originalWidth > 0x7fffffff ||
        originalHeight > 0x7fffffff)
        return fail(QStringLiteral("an original size of %1 x %2").arg(originalWidth).arg(originalHeight));
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return fail(QStringLiteral("pixel format %1").arg(format));
    m_original = QSize(int(originalWidth), int(originalHeight));
    // The size is the one asked for, so this allocation is the caller's choice, not the file's.
    m_image = QImage(m_size, QImage::Format(format));
    // Besides a failed allocation this rules out padded rows: take copies the pixels as one block
    // across row ends.
    if (m_image.isNull() || m_image.bytesPerLine() != m_size.width() * 4)
        return fail(QStringLiteral("no memory for %1 x %2 pixels").arg(m_size.width()).arg(m_size.height()));
    // Widened before multiplying: 30000 x 30000 pixels make 3600000000 bytes, more than an int
    // holds.
    m_pixelBytes = qint64(m_size.width()) * m_size.height() * 4;
    return true;
}

bool VloPictureReply::take(const char* data, qint64 count)
{
    if (!m_fault.isEmpty())
        return false;
    while (count > 0) {
        if (!m_headerRead) {
            // A piece may straddle the header's end: with 20 bytes held and 100 arriving, 12
            // complete the header and the other 88 go round the loop as body.
            const int step = int(std::min<qint64>(count, kHeaderBytes - m_header.size()));
            m_header.append(data, step);
            data += step;
            count -= step;
            if (m_header.size() == kHeaderBytes && !readHeader())
                return false;
            continue;
        }
        if (m_status == kFailure) {
            // A count that just reaches the announced length is fine; a single byte beyond it
            // makes the reply malformed.
            if (m_reason.size() + count > m_reasonBytes)
                return fail(QStringLiteral("bytes after the reason"));
            m_reason.append(data, int(count));
            return true;
        }
        // Checked before the copy, which keeps the write inside the image's buffer.
        if (m_received + count > m_pixelBytes)
            return fail(QStringLiteral("bytes after the picture"));
        std::memcpy(m_image.bits() + m_received, data, size_t(count));
        m_received += count;
        return true;
    }
    return true;
}

// Stays false after a fault, so a reading loop must heed take's result as well or it would wait
// for an end that cannot come.
bool VloPictureReply::complete() const
{
    if (!m_headerRead || !m_fault.isEmpty())
        return false;
    return m_status == kFailure ? m_reason.size() == m_reasonBytes : m_received == m_pixelBytes;
}

bool VloPictureReply::finish()
{
    if (!m_fault.isEmpty())
        return false;
    if (!m_headerRead)
        return fail(QStringLiteral("a reply of %1 bytes").arg(m_header.size()));
    if (m_status == kFailure) {
        if (m_reason.size() != m_reasonBytes)
            return fail(QStringLiteral("a reason cut short"));
        // A whole reason is a well-formed reply too; hasPicture tells the two outcomes apart.
        return true;
    }
    if (m_received != m_pixelBytes)
        return fail(QStringLiteral("%1 of %2 picture bytes").arg(m_received).arg(m_pixelBytes));
    return true;
}
