/*
 * Writes and reads the fixed 24-byte request header and the 4-byte lengths that precede the file's
 * chunks. Numbers are little-endian on the wire, and the format travels as its index in kFormats,
 * so both ends must keep that table in the same order.
 */
#include "VloPictureRequest.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr char kMagic[8] = {'V', 'L', 'O', 'R', 'E', 'Q', '0', '1'};
// The formats a check may find, by their index on the wire.
const char* const kFormats[] = {"jpeg", "png", "bmp"};

void appendField(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

} // namespace

QByteArray VloPictureRequest::header() const
{
    // A format not in the table leaves the index at 3, which readHeader turns down.
    quint32 index = 0;
    while (index < 3 && format != kFormats[index])
        ++index;
    QByteArray bytes(kMagic, 8);
    appendField(bytes, index);
    appendField(bytes, quint32(size.width()));
    appendField(bytes, quint32(size.height()));
    appendField(bytes, quint32(cpuSeconds));
    return bytes;
}

QByteArray VloPictureRequest::chunkHeader(quint32 bytes)
{
    QByteArray header;
    appendField(header, bytes);
    return header;
}

// `bytes` must hold kHeaderBytes; the last field is read at offset 20. Members are assigned only
// after every check has passed.
bool VloPictureRequest::readHeader(const char* bytes)
{
    if (std::memcmp(bytes, kMagic, 8) != 0)
        return false;
    const quint32 index = qFromLittleEndian<quint32>(bytes + 8);
    const quint32 width = qFromLittleEndian<quint32>(bytes + 12);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 16);
    const quint32 cpu = qFromLittleEndian<quint32>(bytes + 20);
    if (index >= 3 || width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff || cpu == 0 ||
        cpu > 3600)
        return false;
    format = kFormats[index];
    size = QSize(int(width), int(height));
    cpuSeconds = int(cpu);
    return true;
}

quint32 VloPictureRequest::chunkBytes(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}
