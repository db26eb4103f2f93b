/*
 * Reads a class list into rows keyed by number and hands them to VloClass under the given name.
 * The file extension picks the reader, and nothing is stored when that reader reports failure. The
 * spreadsheet path skips the header, takes three cells per row and bounds both the row count and
 * the cell length, logging what it leaves out.
 */
#include "VloImport.h"

#include "ExcelBase.h"
#include "VloClass.h"
#include "VloClassListLimits.h"
#include "VloCsvReader.h"
#include "VloLog.h"

#include <QList>
#include <QVariant>

#include <cmath>
#include <limits>

VLO_SINGLETON_INSTANTIATE(VloImport)

namespace {

// The first cell as a row key: its number without the fraction, 0 when it is no number.
int rowKey(const QVariant& cell)
{
    bool ok = false;
    const double value = cell.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

} // namespace

bool VloImport::import(const QString& path, QString className)
{
    Rows rows;
    const bool read = path.right(4).toLower() == QLatin1String(".csv") ? parseFileLineField(path, rows)
                                                                       : parseExcel(path, rows);
    if (!read)
        return false;
    return VloClass::instance()->saveImportClassInfo(className, rows);
}

bool VloImport::parseFileLineField(const QString& path, Rows& rows)
{
    return VloCsvReader::read(path, rows);
}

bool VloImport::parseExcel(const QString& path, Rows& rows)
{
    ExcelBase excel;
    if (!excel.open(path) || !excel.selectSheet(1))
        return false;
    QList<QList<QVariant>> sheet;
    excel.readUsedRange(sheet);
    VloLog* log = VloLog::instance();
    // The first row is the header.
    const int lastRow = qMin(sheet.size() - 1, VloClassListLimits::kMaxRows);
    if (lastRow < sheet.size() - 1)
        log->logError("class list %s: only the first %d rows are read", path.toUtf8().constData(),
                      VloClassListLimits::kMaxRows);
    bool cut = false;
    for (int i = 1; i <= lastRow; ++i) {
        const QList<QVariant>& row = sheet.at(i);
        std::vector<std::string>& cells = rows[rowKey(row.value(0))];
        // Short rows are padded, since value() yields an empty cell past the end. Two rows
        // numbered 7 leave six cells under key 7, in sheet order.
        for (int column = 0; column < 3; ++column)
            cells.push_back(VloClassListLimits::cellText(row.value(column).toString(), cut));
    }
    if (cut)
        log->logError("class list %s: cells longer than %d characters were cut", path.toUtf8().constData(),
                      VloClassListLimits::kMaxCellLength);
    excel.close();
    return true;
}
