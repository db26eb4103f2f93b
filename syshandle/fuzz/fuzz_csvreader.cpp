// Fuzz target: a CSV class list.

#include "FuzzInputFile.h"
#include "VloClassListLimits.h"
#include "VloCsvReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VloCsvReader::Rows rows;
    if (!VloCsvReader::read(fuzzInputFile(QStringLiteral("list.csv"), data, size), rows))
        return 0;
    if (rows.size() > size_t(VloClassListLimits::kMaxRows))
        abort();
    for (const auto& row : rows) {
        for (const std::string& cell : row.second) {
            // At most four UTF-8 bytes a character.
            if (cell.size() > size_t(4 * VloClassListLimits::kMaxCellLength))
                abort();
        }
    }
    return 0;
}
