#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Builds small spreadsheet files for tests.
namespace XlsxWriter {

using Entries = QList<QPair<QString, QByteArray>>;

// A zip archive holding the entries in order; false when it cannot be written.
bool writeZip(const QString& path, const Entries& entries);

// A minimal ".xlsx": one worksheet part per <sheetData> body given, and the shared strings.
bool writeWorkbook(const QString& path, const QList<QByteArray>& sheetData, const QStringList& sharedStrings);

// Runs LibreOffice to convert a CSV file (comma, double quote, UTF-8) into the format named by
// its extension; returns the output path, empty on failure.
QString convertCsv(const QString& office, const QString& csv, const QString& format,
                   const QString& workFolder);

} // namespace XlsxWriter
