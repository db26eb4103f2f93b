/*
 * Builds the sheet's XML in memory, then packs it into a zip archive together with the four fixed
 * parts that lead a reader to it. write() turns each string into a cell through cellXml() and
 * gives up with false as soon as an entry cannot be opened or fully written. Column names are one
 * letter counted from A, so a row may hold at most 26 cells.
 */
#pragma once

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Writes a one-sheet ".xlsx" class list: each row's cells as inline strings, numbers as values.
namespace XlsxFile {

inline QByteArray cellXml(const QString& ref, const QString& value)
{
    bool number = false;
    // Only whole numbers that fit 64 bits count as numbers; "1.5", an empty string or a longer run
    // of digits becomes text. The value keeps its own digits, so "007" is written as 007.
    value.toLongLong(&number);
    if (number)
        return "<c r=\"" + ref.toUtf8() + "\"><v>" + value.toUtf8() + "</v></c>";
    return "<c r=\"" + ref.toUtf8() + "\" t=\"inlineStr\"><is><t>" + value.toHtmlEscaped().toUtf8() +
           "</t></is></c>";
}

inline bool write(const QString& path, const QList<QStringList>& rows)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    QByteArray sheet;
    for (int r = 0; r < rows.size(); ++r) {
        // Sheet rows count from 1 while the list counts from 0: rows[0][1] becomes cell "B1".
        const QString n = QString::number(r + 1);
        sheet += "<row r=\"" + n.toUtf8() + "\">";
        for (int c = 0; c < rows[r].size(); ++c)
            sheet += cellXml(QString(QChar('A' + c)) + n, rows[r][c]);
        sheet += "</row>";
    }
    // A reader follows these parts as a chain: _rels/.rels names the workbook, whose sheet entry
    // "rId1" is looked up in workbook.xml.rels and leads to sheet1.xml. Renaming a part or an id
    // means changing both ends of its link.
    const QList<QPair<QString, QByteArray>> entries{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></"
         "Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + pkg +
                            "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns +
             "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                                           pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                                         "\"><sheetData>" + sheet + "</sheetData></worksheet>"},
    };
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& entry : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)) ||
            file.write(entry.second) != entry.second.size())
            return false;
        file.close();
    }
    // Closing writes the archive's directory, so the error code is read only afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

} // namespace XlsxFile
