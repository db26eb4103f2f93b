/*
 * Builds spreadsheet files in two ways: by writing the XML parts of a workbook into a zip by hand,
 * or by letting LibreOffice convert a CSV file. The hand-written way gives a test exact control
 * over the cells, even over broken XML, because writeWorkbook puts each sheet body in unchecked
 * and passes the parts through writeZip to ZipFixture. The conversion needs an installed
 * LibreOffice and waits for that program to end before it looks for the output.
 */
#include "XlsxWriter.h"

#include "VloWait.h"
#include "ZipFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace XlsxWriter {

bool writeZip(const QString& path, const Entries& entries)
{
    QList<ZipFixture::Entry> zipEntries;
    // The fields left out keep their defaults: an ordinary file whose real size is declared.
    for (const auto& entry : entries)
        zipEntries.append(ZipFixture::Entry{entry.first, entry.second});
    return ZipFixture::write(path, zipEntries);
}

bool writeWorkbook(const QString& path, const QList<QByteArray>& sheetData, const QStringList& sharedStrings)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";

    QByteArray sheets;
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + pkg + "\">";
    Entries entries;
    // The number n ties three places together. For i = 0 the workbook lists Sheet1 with rId1, the
    // relationship rId1 points to worksheets/sheet1.xml, and the part is stored as
    // xl/worksheets/sheet1.xml. If one of them differs, a reader can't find the sheet.
    for (int i = 0; i < sheetData.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        entries << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                                 "\" xmlns:r=\"" + rns + "\"><sheetData>" + sheetData.at(i) +
                                 "</sheetData></worksheet>");
    }
    // The id rIdS can't clash with the numbered sheet ids. The target starts with a slash and so
    // counts from the package root, while the sheet targets are relative to the folder xl.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rns + "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
    rels += "</Relationships>";

    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns + "\">";
    // Cells of type "s" name a string by its place here, counted from 0, so the order must stay as
    // given. The text is escaped, unlike the sheet bodies, which are expected to be XML already.
    for (const QString& s : sharedStrings)
        strings += "<si><t>" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    strings += "</sst>";

    // Each prepend goes before the last, so the archive starts with [Content_Types].xml, then
    // _rels/.rels, the workbook, its relationships, the shared strings and finally the sheets.
    entries.prepend(qMakePair(QStringLiteral("xl/sharedStrings.xml"), strings));
    entries.prepend(qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels));
    entries.prepend(qMakePair(QStringLiteral("xl/workbook.xml"),
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns +
                                  "\" xmlns:r=\"" + rns + "\"><sheets>" + sheets + "</sheets></workbook>"));
    entries.prepend(qMakePair(QStringLiteral("_rels/.rels"),
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + pkg +
                                  "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                                  "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    entries.prepend(qMakePair(
        QStringLiteral("[Content_Types].xml"),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "</Types>")));
    return writeZip(path, entries);
}

QString convertCsv(const QString& office, const QString& csv, const QString& format,
                   const QString& workFolder)
{
    // One profile for all of the test program's conversions: LibreOffice makes a new one at its
    // first start, which takes most of a minute on a busy machine, and then only reads it.
    static const QTemporaryDir profile;
    QDir work(workFolder);
    const QString out = work.absoluteFilePath(QStringLiteral("converted"));
    // mkpath also succeeds when the folder exists, so a work folder can serve several conversions.
    if (!profile.isValid() || !work.mkpath(out))
        return QString();
    QProcess process;
    process.setProgram(office);
    // The profile is passed as a file URL, the form this setting takes. In the import filter, 44
    // and 34 are the character codes of the comma and the double quote, and 76 stands for UTF-8.
    process.setArguments(
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
         QStringLiteral("--infilter=Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--convert-to"),
         format, QStringLiteral("--outdir"), out, csv});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // waitForFinished is also false when the program could not be started, so a wrong office path
    // ends here too.
    if (!process.waitForFinished(VloWait::kOfficeWaitMs) || process.exitCode() != 0)
        return QString();
    // LibreOffice names the output after the input: twin.csv with the format ods becomes twin.ods.
    // The format must therefore be a bare extension.
    const QString target =
        QDir(out).absoluteFilePath(QFileInfo(csv).completeBaseName() + QLatin1Char('.') + format);
    return QFileInfo(target).isFile() ? target : QString();
}

} // namespace XlsxWriter
