#pragma once

#include "VloSysHandleGlobal.h"

#include <QString>
#include <QStringList>

// Unpacks the plain files at the root of a zip archive into one folder, entry by entry, and
// nothing else: entries that are links, folders or other special files, entries whose name has
// a folder part or "..", encrypted entries, duplicates and entries larger than the bounds are
// skipped and logged. Files are created new (never through an existing name or link) with the
// default permissions, whatever the archive says.
class VLO_SYSHANDLE_EXPORT VloSafeUnzip
{
public:
    static constexpr qint64 kMaxEntrySize = 256LL * 1024 * 1024;
    static constexpr qint64 kMaxTotalSize = 1024LL * 1024 * 1024;
    static constexpr int kMaxEntries = 10000;

    // Extracts into folder, which must exist. False when the archive cannot be opened; the names
    // of the files written are appended to written.
    static bool extract(const QString& archive, const QString& folder, QStringList* written = nullptr);

    // Whether an entry name may become a file of the folder: one plain name.
    static bool isPlainName(const QString& name);
};
