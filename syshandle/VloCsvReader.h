#pragma once

#include "VloSysHandleGlobal.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// Reads a class list saved as CSV into rows of UTF-8 cells keyed by the row's number among the
// file's non-empty lines (the header is line 1 and is skipped). A quoted field may run over
// line ends; continuation lines are not counted. Quotes are handled the way the lists written by
// the teachers' spreadsheet programs need: a doubled quote stays doubled in the cell, and a comma
// at the end of a line gives no empty last cell.
class VLO_SYSHANDLE_EXPORT VloCsvReader
{
public:
    using Rows = std::map<int, std::vector<std::string>>;

    // False when the file cannot be opened; the rows are appended to otherwise.
    static bool read(const QString& path, Rows& rows);
};
