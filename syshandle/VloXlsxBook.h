#pragma once

#include "VloSysHandleGlobal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads the cells of an Office Open XML workbook (".xlsx") straight from its zip parts: the
// sheets in workbook order, the shared strings, and each sheet's cells as the text a spreadsheet
// shows in its general format (the number 5 reads "5", 0.5 reads "0.5", booleans TRUE/FALSE).
// Every part is read with a size bound, so a damaged or hostile file cannot exhaust memory.
class VLO_SYSHANDLE_EXPORT VloXlsxBook
{
public:
    // Largest uncompressed part that is read, and largest used range that is laid out.
    static constexpr qint64 kMaxPartSize = 64 * 1024 * 1024;
    static constexpr qint64 kMaxUsedCells = 1024 * 1024;
    // Most shared strings read from a workbook; a workbook with more is not read at all.
    static constexpr int kMaxSharedStrings = 1024 * 1024;

    // Reads the workbook's structure and shared strings; false when it is no readable workbook.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return !m_path.isEmpty(); }
    int sheetCount() const { return m_sheetParts.size(); }

    // Appends the rows of the sheet's used range (index counted from 0): the smallest rectangle
    // holding every cell with a value, each row as one QString per column, empty cells empty.
    // False, nothing appended, when the sheet cannot be read or its used range is too large.
    bool readUsedRange(int sheet, QList<QList<QVariant>>& rows) const;

private:
    bool readPart(const QString& name, QByteArray& data) const;
    bool readSharedStrings(const QString& part);
    QString findOfficeDocument() const;

    QString m_path;
    QStringList m_sheetParts;
    QStringList m_sharedStrings;
};
