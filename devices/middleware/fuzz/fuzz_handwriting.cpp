// Fuzz target: page texts of a pen's handwriting. The input is split at line feeds; each line is
// one page text for the page of its number (a few pages, so later lines replace earlier ones).
// The joined text the writer saves must itself read as a page text.

#include "HandwritingPageSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    HandwritingPageSet pages;
    size_t begin = 0;
    for (uint64_t line = 0; begin <= input.size(); ++line) {
        size_t end = input.find('\n', begin);
        if (end == std::string::npos)
            end = input.size();
        pages.setPage(static_cast<int>(line % 4), line, input.substr(begin, end - begin));
        begin = end + 1;
    }
    HandwritingPageSet again;
    if (!again.setPage(0, 0, pages.json()))
        abort();
    return 0;
}
