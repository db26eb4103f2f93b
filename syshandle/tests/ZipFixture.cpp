/*
 * Writes a zip archive entry by entry through QuaZip and stops with false at the first entry that
 * fails. An entry with a negative declaredSize is packed normally, while one with a declared size
 * goes through raw mode, where the header takes the caller's numbers.
 */
#include "ZipFixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace ZipFixture {

Entry link(const QString& name, const QString& target)
{
    // In a zip a symbolic link is an entry of link type whose data is the target path.
    return Entry{name, target.toUtf8(), 0120777, -1};
}

bool write(const QString& path, const QList<Entry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        // The default 0100644 is 0x81A4 and becomes 0x81A40000.
        info.externalAttr = entry.unixMode << 16;
        QuaZipFile file(&zip);
        bool opened = false;
        if (entry.declaredSize < 0) {
            opened = file.open(QIODevice::WriteOnly, info);
        } else {
            // Raw, stored: the declared size and CRC are written as given, whatever the data.
            info.uncompressedSize = static_cast<ulong>(entry.declaredSize);
            // Computed from the real data, so in such an entry the size can be false while the CRC
            // still matches.
            const quint32 crc =
                static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()),
                                           static_cast<uInt>(entry.data.size())));
            opened = file.open(QIODevice::WriteOnly, info, nullptr, crc, 0, 0, true);
        }
        if (!opened)
            return false;
        file.write(entry.data);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

} // namespace ZipFixture
