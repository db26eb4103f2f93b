/*
 * Reduces each page text to its bare strokes and later glues the kept strokes into one text.
 * setPage parses and checks a text, writes its strokes back out compactly and files them under the
 * page number; json() then only joins strings, without parsing again. The map is sorted by page
 * number, so pages come out in order however they arrived.
 */
#include "HandwritingPageSet.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// A page text nests four levels deep (page, strokes, stroke, point). Writing a stroke back out
// recurses once per level, so a text that nests without end is refused while it is read; the
// reading itself does not recurse.
constexpr int kMaxNesting = 64;

// Passes each parse event on to the document and counts the open objects and arrays. A start event
// that would open level 65 returns false, which makes the reader stop with an error.
class BoundedDepthReader
{
public:
    explicit BoundedDepthReader(rapidjson::Document& document) : m_document(document) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned i) { return m_document.Uint(i); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t i) { return m_document.Uint64(i); }
    bool Double(double d) { return m_document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.Key(text, length, copy);
    }
    bool StartObject() { return ++m_depth <= kMaxNesting && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndObject(count);
    }
    bool StartArray() { return ++m_depth <= kMaxNesting && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_depth;
        return m_document.EndArray(count);
    }

private:
    rapidjson::Document& m_document;
    int m_depth = 0;
};

// The document takes over the parsed root only when the generator returns true; after an error it
// stays null. The stream is bounded by json.size(), so no terminating zero is needed, and it skips
// a UTF-8 byte order mark.
bool parsePage(const std::string& json, rapidjson::Document& doc)
{
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        BoundedDepthReader handler(target);
        rapidjson::MemoryStream bytes(json.data(), json.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
        return parsed;
    };
    doc.Populate(generate);
    return parsed;
}

} // namespace

bool HandwritingPageSet::setPage(int page, uint64_t sequence, const std::string& json)
{
    rapidjson::Document doc;
    // The order matters: HasMember may only be asked of an object, and operator[] needs the member
    // to exist.
    if (!parsePage(json, doc) || !doc.IsObject() || !doc.HasMember("Trace") || !doc["Trace"].IsArray())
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

    // m_pages is first touched here, so a bad stroke halfway through the text leaves the kept page
    // as it was. A new entry starts at sequence 0 and accepts the text.
    Page& kept = m_pages[page];
    // With sequence 7 kept, a late 5 is dropped but still counts as success.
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
        // A page without strokes would otherwise leave a doubled comma, which is not valid JSON.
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
