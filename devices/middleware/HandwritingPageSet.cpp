#include "HandwritingPageSet.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

bool HandwritingPageSet::setPage(int page, uint64_t sequence, const std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Trace") || !doc["Trace"].IsArray())
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    bool first = true;
    for (const auto& stroke : doc["Trace"].GetArray()) {
        if (!stroke.IsArray())
            return false;
        if (!first)
            buffer.Put(',');
        // A fresh writer state per stroke: each stroke is a complete JSON value of its own.
        writer.Reset(buffer);
        stroke.Accept(writer);
        first = false;
    }

    Page& kept = m_pages[page];
    if (kept.sequence > sequence)
        return true;
    kept.sequence = sequence;
    kept.strokes.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

std::string HandwritingPageSet::json() const
{
    std::string out = "{\"Trace\":[";
    bool first = true;
    for (const auto& page : m_pages) {
        if (page.second.strokes.empty())
            continue;
        if (!first)
            out += ',';
        out += page.second.strokes;
        first = false;
    }
    out += "]}";
    return out;
}
