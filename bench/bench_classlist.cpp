// A small hostile spreadsheet: a workbook of about 89 KB on disk whose 40 shared-strings
// relationships all name one part of 12 million empty strings. `--write <file>` makes it;
// `<file>` opens it the way the class-list import does and prints how long that took. Run the
// second under `/usr/bin/time -v` for the peak memory.

#include "ExcelBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdio>

namespace {

// The program either writes a minimal workbook of five XML parts into a zip or opens a given file
// through ExcelBase and times that; the arguments pick the mode. Each part is built in memory as a
// byte array and stored by addEntry. These namespace strings are shared by the parts and also form
// the prefixes of the relationship types.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPackage = "http://schemas.openxmlformats.org/package/2006/relationships";

// Stores one entry in a zip that must already be open for writing, and returns whether that
// worked.
bool addEntry(QuaZip& zip, const QString& name, const QByteArray& data)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    file.write(data);
    file.close();
    // Read after close, because closing finishes the entry and can itself fail.
    return file.getZipError() == UNZ_OK;
}

bool writeWorkbook(const QString& path, int relationships, int strings)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QByteArray rels = QByteArray("<Relationships xmlns=\"") + kPackage +
                      "\"><Relationship Id=\"rId1\" Type=\"" + kRels +
                      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // The Ids differ, rIdS0 to rIdS39 for 40 relationships, while the target stays the same. The S
    // keeps them apart from the sheet's rId1.
    for (int i = 0; i < relationships; ++i)
        rels += "<Relationship Id=\"rIdS" + QByteArray::number(i) + "\" Type=\"" + kRels +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    QByteArray sst = QByteArray("<sst xmlns=\"") + kMain + "\">";
    // Each element takes 5 bytes, so 12 million make 60 MB in memory; the repetition is what lets
    // them compress so far.
    sst += QByteArray("<si/>").repeated(strings);
    sst += "</sst>";
    // The chain stops at the first entry that fails, so later ones are not written.
    const bool ok =
        addEntry(zip, QStringLiteral("_rels/.rels"),
                 QByteArray("<Relationships xmlns=\"") + kPackage + "\"><Relationship Id=\"rId1\" Type=\"" +
                     kRels + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
        addEntry(zip, QStringLiteral("xl/workbook.xml"),
                 QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRels +
                     "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
        addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), rels) &&
        addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), sst) &&
        addEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"),
                 QByteArray("<worksheet xmlns=\"") + kMain +
                     "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    // Closing writes the zip's directory, so the error is checked once more afterwards.
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--write")) {
        if (!writeWorkbook(args.at(2), 40, 12 * 1000 * 1000)) {
            std::fprintf(stderr, "cannot write the workbook\n");
            return 1;
        }
        // The counts in this text repeat the arguments of writeWorkbook and must change with them.
        std::printf("workbook: %lld bytes, 40 relationships to one part of 12,000,000 empty strings\n",
                    static_cast<long long>(QFileInfo(args.at(2)).size()));
        return 0;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_classlist --write <file.xlsx> | <file.xlsx>\n");
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    ExcelBase excel;
    // The sheet is selected only if the file opened, and the printed time covers both steps.
    const bool opened = excel.open(args.at(1)) && excel.selectSheet(1);
    std::printf("open: %s after %lld ms\n", opened ? "read" : "refused",
                static_cast<long long>(timer.elapsed()));
    // A refused file is a valid outcome of the measurement, so it also exits with 0.
    return 0;
}
