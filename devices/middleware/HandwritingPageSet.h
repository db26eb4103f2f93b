#pragma once

#include <cstdint>
#include <map>
#include <string>

// The pages of one pen for one knowledge point, as its handwriting file holds them: every
// page's strokes, in page order. Not locked: the writer serialises the use of one set.
class HandwritingPageSet
{
public:
    // Keeps the strokes of a page text {"Trace":[stroke, ...]} as that page's, unless a text
    // queued later (a higher sequence) for the page is kept already. False, changing nothing,
    // for a text that is not of that form.
    bool setPage(int page, uint64_t sequence, const std::string& json);
    // {"Trace":[...]}: the strokes of all pages in page order, compact.
    std::string json() const;

private:
    struct Page
    {
        uint64_t sequence = 0;
        // The page's strokes as compact JSON arrays joined by ",".
        std::string strokes;
    };
    std::map<int, Page> m_pages;
};
