#pragma once

#include "VloSafeUnzip.h"
#include "VloSysHandleGlobal.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <string>

class VlotechExport2ImportPrivate;

// Teaching files: zip archives that carry a lesson's pictures page by page. At the root they
// hold "teach.index", one line per picture ("<page>-<image item JSON>", CRLF), and the pictures
// named 1.<suffix>, 2.<suffix>, ... in the order of their lines; the JSON's "n" holds that bare
// name. Export writes one from the picture trails stored for the open lesson; import unpacks one
// into its own folder under the teaching-resource folder and queues a picture trail per line.
// Both run on the GUI thread and wait for the trail-save thread.
class VLO_SYSHANDLE_EXPORT VlotechExport2Import
{
public:
    // The highest page a teaching file may name; a lesson never holds more pages.
    static constexpr int kMaxImportPage = 999;
    // An honest index holds one short line per picture of the archive; a longer or larger one
    // is refused as a whole, as it would store and show records beyond count.
    static constexpr int kMaxImportLines = VloSafeUnzip::kMaxEntries;
    static constexpr qint64 kMaxIndexSize = 16LL * 1024 * 1024;

    static QSharedPointer<VlotechExport2Import> createObject();
    ~VlotechExport2Import();

    // 0 done (also when the lesson holds no picture: then nothing is written), 1 packing failed,
    // 3 the index cannot be written, 4 no working folder, 5 a picture item failed (unreadable
    // JSON, no "Image", or its picture cannot be copied), 6 no teaching-resource folder.
    int exportTeachFile(const QString& path);
    // True when the archive's index was read; highestPage becomes the highest page named (at
    // least 1). Lines without "-" or without a readable picture item add nothing. An index that
    // names a page above kMaxImportPage, holds more than kMaxImportLines lines with "-" or more
    // than kMaxIndexSize bytes is refused (and logged) before anything is stored.
    bool improtTeachFile(const QString& path, int& highestPage);

protected:
    VlotechExport2Import();

private:
    // Copies the pictures into a working folder, writes the index there and packs them into the
    // archive; the working folder goes in every case.
    int createIndexFile(const QHash<int, QVector<QString>>& pages, const QString& archive);
    bool exprotTeachParseJson(QString& json, const QString& workFolder, int number);
    bool parseJson(const QString& json);
    std::string createJson(const QString& imagePath) const;

    std::unique_ptr<VlotechExport2ImportPrivate> d;
};
