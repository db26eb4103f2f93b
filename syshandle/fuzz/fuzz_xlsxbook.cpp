// Fuzz target: a spreadsheet class list (".xlsx"), every sheet read.

#include "FuzzInputFile.h"
#include "VloXlsxBook.h"

#include <cstdlib>

// Feeds each input through the workbook reader and aborts, which the fuzzer reports as a crash,
// when a sheet's laid-out cells exceed the reader's own limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VloXlsxBook book;
    if (!book.open(fuzzInputFile(QStringLiteral("list.xlsx"), data, size)))
        return 0;
    // Eight sheets at most bound the work per input.
    for (int sheet = 0; sheet < book.sheetCount() && sheet < 8; ++sheet) {
        // Fresh per sheet: readUsedRange appends, so a shared list would sum sheets against a
        // per-sheet limit.
        QList<QList<QVariant>> rows;
        if (!book.readUsedRange(sheet, rows))
            continue;
        qint64 cells = 0;
        for (const QList<QVariant>& row : rows)
            cells += row.size();
        if (cells > VloXlsxBook::kMaxUsedCells)
            abort();
    }
    return 0;
}
