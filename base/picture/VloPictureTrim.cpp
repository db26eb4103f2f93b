#include "VloPictureTrim.h"

#include <cstring>

namespace {

quint32 bigEndian32(const char* at)
{
    const auto* b = reinterpret_cast<const uchar*>(at);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// Moves the kept pieces of a stream to its front, one after the other.
class Compactor
{
public:
    explicit Compactor(QByteArray& bytes) : m_bytes(bytes) {}
    // Keeps bytes [from, to).
    void keep(qint64 from, qint64 to)
    {
        if (from != m_end)
            std::memmove(m_bytes.data() + m_end, m_bytes.constData() + from, size_t(to - from));
        m_end += to - from;
    }
    void finish() { m_bytes.truncate(int(m_end)); }

private:
    QByteArray& m_bytes;
    qint64 m_end = 0;
};

bool isPngText(const char* type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
           std::memcmp(type, "iTXt", 4) == 0;
}

// Comments, and application segments but JFIF's and Adobe's.
bool isJpegExtra(uchar marker)
{
    return marker == 0xfe || (marker >= 0xe1 && marker <= 0xef && marker != 0xee);
}

// Markers that stand alone, without a length: SOI, EOI, TEM and the restart markers.
bool isJpegStandalone(uchar marker)
{
    return marker == 0xd8 || marker == 0xd9 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

} // namespace

void VloPictureTrim::trim(QByteArray& bytes, const QByteArray& format)
{
    // Detached before the walk: the bytes are read and moved in the one buffer.
    bytes.data();
    if (format == "png")
        trimPng(bytes);
    else if (format == "jpeg")
        trimJpeg(bytes);
}

void VloPictureTrim::trimPng(QByteArray& bytes)
{
    constexpr qint64 kSignature = 8;
    const qint64 size = bytes.size();
    if (size < kSignature)
        return;
    Compactor out(bytes);
    out.keep(0, kSignature);
    qint64 at = kSignature;
    // Length, type, data and CRC.
    while (size - at >= 12) {
        const qint64 end = at + 12 + qint64(bigEndian32(bytes.constData() + at));
        if (end > size)
            break;
        const bool last = std::memcmp(bytes.constData() + at + 4, "IEND", 4) == 0;
        if (!isPngText(bytes.constData() + at + 4))
            out.keep(at, end);
        at = end;
        if (last)
            break;
    }
    out.keep(at, size);
    out.finish();
}

void VloPictureTrim::trimJpeg(QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return;
    Compactor out(bytes);
    qint64 at = 2;
    qint64 kept = 0;
    while (at + 1 < size) {
        if (data[at] != 0xff) {
            // Entropy-coded data of a scan: on to the next marker, past stuffed zero bytes and
            // restart markers.
            const void* next = std::memchr(data + at, 0xff, size_t(size - at));
            if (!next)
                break;
            at = static_cast<const uchar*>(next) - data;
            continue;
        }
        const uchar marker = data[at + 1];
        if (marker == 0xff) {
            // Fill byte before a marker.
            ++at;
            continue;
        }
        if (marker == 0x00 || isJpegStandalone(marker)) {
            at += 2;
            if (marker == 0xd9)
                break;
            continue;
        }
        if (at + 4 > size)
            break;
        const qint64 end = at + 2 + (qint64(data[at + 2]) << 8 | data[at + 3]);
        if (end > size)
            break;
        if (isJpegExtra(marker)) {
            out.keep(kept, at);
            kept = end;
        }
        at = end;
    }
    out.keep(kept, size);
    out.finish();
}
