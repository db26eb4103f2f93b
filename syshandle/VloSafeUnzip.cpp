#include "VloSafeUnzip.h"

#include "VloLog.h"

#include <QDir>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Unix file types in the upper 16 bits of the external attributes.
const quint32 kTypeMask = 0170000;
const quint32 kRegularFile = 0100000;
// MS-DOS attribute bit of a folder in the low byte.
const quint32 kDosDirectory = 0x10;

void logSkipped(const QString& archive, const QString& name, const char* reason)
{
    VloLog::instance()->logError("teaching file %s: entry \"%s\" skipped: %s", archive.toUtf8().constData(),
                                 name.toUtf8().constData(), reason);
}

// Why an entry is not extracted, or null when it may be.
const char* refusal(const QuaZipFileInfo64& info)
{
    if (!VloSafeUnzip::isPlainName(info.name))
        return "not a plain file name (folder part, \"..\" or control character)";
    const quint32 type = (info.externalAttr >> 16) & kTypeMask;
    if (type != 0 && type != kRegularFile)
        return info.isSymbolicLink() ? "symbolic link" : "not a regular file";
    if (info.externalAttr & kDosDirectory)
        return "folder";
    if (info.flags & 1)
        return "encrypted";
    if (info.uncompressedSize > static_cast<quint64>(VloSafeUnzip::kMaxEntrySize))
        return "declared size too large";
    return nullptr;
}

// Copies the current entry into target; false (target removed) when it does not read back whole
// and intact within limit bytes.
bool copyEntry(QuaZip& zip, QFile& target, qint64 limit, qint64& copied)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    char chunk[64 * 1024];
    qint64 got = 0;
    bool ok = true;
    copied = 0;
    while ((got = entry.read(chunk, sizeof chunk)) > 0) {
        copied += got;
        if (copied > limit || target.write(chunk, got) != got) {
            ok = false;
            break;
        }
    }
    ok = ok && got == 0;
    entry.close();
    // The CRC is checked on close once the whole entry was read.
    return ok && entry.getZipError() == UNZ_OK;
}

} // namespace

bool VloSafeUnzip::isPlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool VloSafeUnzip::extract(const QString& archive, const QString& folder, QStringList* written)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        VloLog::instance()->logError("teaching file %s cannot be opened as a zip archive (error %d)",
                                     archive.toUtf8().constData(), zip.getZipError());
        return false;
    }

    const QDir target(folder);
    qint64 total = 0;
    int count = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            continue;
        if (++count > kMaxEntries) {
            logSkipped(archive, info.name, "too many entries, the rest is ignored");
            break;
        }
        if (const char* reason = refusal(info)) {
            logSkipped(archive, info.name, reason);
            continue;
        }
        const qint64 declared = static_cast<qint64>(info.uncompressedSize);
        if (total + declared > kMaxTotalSize) {
            logSkipped(archive, info.name, "archive too large");
            continue;
        }

        // NewOnly creates the file exclusively: an existing name, or a link placed there, is
        // never written through.
        QFile file(target.filePath(info.name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            logSkipped(archive, info.name, "name already taken");
            continue;
        }
        qint64 copied = 0;
        const bool ok = copyEntry(zip, file, declared, copied);
        file.close();
        if (!ok || file.error() != QFileDevice::NoError) {
            file.remove();
            logSkipped(archive, info.name, "damaged, larger than declared or not writable");
            continue;
        }
        total += copied;
        if (written)
            written->append(info.name);
    }
    zip.close();
    return true;
}
