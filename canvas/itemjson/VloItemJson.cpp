/*
 * Turns item texts into pen, eraser and image fields and back, as JSON with its own conversion of
 * numbers in both directions. Reading goes from the nesting check through the rewriting of zeros
 * to RapidJSON's reader, whose events NumberReader passes on to a document; readItem then picks
 * the kind of item and copies the members it finds. Writing goes through ItemWriter, which sends
 * doubles to formatDouble. Failure is reported by value: a text that cannot be parsed leaves a
 * null document, and a value that cannot be written gives an empty string.
 */
#include "VloItemJson.h"

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace VloItemJson {

namespace {

// Used when a pen stroke has no widths at all: the header then gets 1.2 and the points get 2.0.
constexpr double kPenDefaultHeaderWidth = 1.2;
constexpr double kPenDefaultPointWidth = 2.0;

// Item texts nest three levels deep. The parser and the writer recurse once per level, so a text
// from a file or a database that nests without end would exhaust the stack; such a text is
// refused before it is parsed.
constexpr int kMaxNesting = 64;

// The deepest nesting of arrays and objects in the text, counted as the parser will meet them:
// brackets inside strings do not count. A malformed text may be miscounted only past the point
// where the parser stops anyway.
int nestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and a bracket behind it is still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Counting stops one past the limit, so a hostile length of brackets costs no further
            // work; the result is then 65, enough for the comparison in parse.
            if (deepest > kMaxNesting) {
                break;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The number grammar of JSON for a zero: -?0(\.0+)?[eE][+-]?[0-9]+, the exponent required.
bool isZeroWithExponent(const char* begin, const char* end)
{
    // Accepts 0e400 and -0.00E+5. Refuses 0.0 for its missing exponent, 0.e5 for its missing
    // digits after the point, and 0.10e5 because the scan stops at the 1.
    const char* c = begin;
    if (c != end && *c == '-') {
        ++c;
    }
    if (c == end || *c++ != '0') {
        return false;
    }
    if (c != end && *c == '.') {
        const char* const digits = ++c;
        while (c != end && *c == '0') {
            ++c;
        }
        if (c == digits) {
            return false;
        }
    }
    if (c == end || (*c != 'e' && *c != 'E')) {
        return false;
    }
    ++c;
    if (c != end && (*c == '+' || *c == '-')) {
        ++c;
    }
    const char* const exponent = c;
    while (c != end && *c >= '0' && *c <= '9') {
        ++c;
    }
    // The whole range must be used up, so 0e5e1 is no match and is left for the parser to refuse.
    return c != exponent && c == end;
}

// RapidJSON refuses a number whose exponent would overflow before it looks at the digits, so a
// zero such as 0e400 would not parse. Outside strings, every zero written with an exponent
// becomes 0.0 (or -0.0): the same value and the same JSON type. Untouched otherwise.
std::string withPlainZeros(const std::string& text)
{
    // The characters a JSON number can hold. The e of true or false matches as well; such a run
    // does not begin with a zero and is left as it is.
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    std::string out;
    size_t copied = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!isNumberChar(c)) {
            continue;
        }
        size_t end = i;
        // The run is taken as long as it goes, so 10e5 is tested as a whole and its tail 0e5 is
        // not mistaken for a zero.
        while (end < text.size() && isNumberChar(text[end])) {
            ++end;
        }
        if (isZeroWithExponent(text.data() + i, text.data() + end)) {
            // Copies what lies between the last replacement and this one. For [1,-0e9] that is
            // "[1,", then -0.0 is added and copied points at the closing bracket.
            out.append(text, copied, i - copied);
            out += c == '-' ? "-0.0" : "0.0";
            copied = end;
        }
        // The loop's own increment then lands on end. The run holds at least the character at i,
        // so end - 1 is never before i.
        i = end - 1;
    }
    // A replacement ends after at least three characters, so 0 means that nothing was replaced.
    if (copied == 0) {
        return text;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The "C" locale, whatever the program's locale says about decimal points.
locale_t cLocale()
{
    // Made once, at the first call, and kept for the life of the program. Passing it to strtod_l
    // leaves the program's own locale untouched, which setlocale would not.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Builds a document from the reader's events, turning each number's text into a value itself:
// RapidJSON's own full-precision conversion misreads some numbers (a zero with a large exponent
// among them). The JSON types stay RapidJSON's: a number with a fraction or an exponent, or an
// integer beyond 64 bits, is a double; other integers are integers. A number beyond the range of
// a double stops the parse.
class NumberReader
{
public:
    // Keeps a reference, so the document must outlive the reader.
    explicit NumberReader(rapidjson::Document& document) : m_document(document) {}

    // These events go straight to the document. With kParseNumbersAsStringsFlag numbers arrive at
    // RawNumber instead, but the typed number events must exist for the reader's template to
    // compile.
    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned i) { return m_document.Uint(i); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t i) { return m_document.Uint64(i); }
    bool Double(double d) { return m_document.Double(d); }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.String(text, length, copy);
    }
    bool StartObject() { return m_document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return m_document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType count) { return m_document.EndObject(count); }
    bool StartArray() { return m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return m_document.EndArray(count); }

    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const char* const end = text + length;
        // No point and no exponent means an integer. 18446744073709551615 still fits uint64_t; one
        // more fails in from_chars with a range error and goes on to the conversion to double
        // below.
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            if (*text == '-') {
                int64_t value = 0;
                if (std::from_chars(text, end, value).ec == std::errc()) {
                    return m_document.Int64(value);
                }
            } else {
                uint64_t value = 0;
                if (std::from_chars(text, end, value).ec == std::errc()) {
                    return m_document.Uint64(value);
                }
            }
        }
        // strtod_l needs a terminated string, and the reader's text comes with a length, so it is
        // copied.
        const std::string number(text, length);
        const double value = strtod_l(number.c_str(), nullptr, cLocale());
        // A text such as 1e400 converts to infinity. Returning false makes the reader stop with an
        // error, so parse fails as a whole.
        if (!std::isfinite(value)) {
            return false;
        }
        return m_document.Double(value);
    }

private:
    rapidjson::Document& m_document;
};

// RapidJSON's compact writer with our double text. RapidJSON's own digits (Grisu2) are not always
// the nearest of the shortest texts; the layout stays RapidJSON's.
class ItemWriter : public rapidjson::Writer<rapidjson::StringBuffer>
{
public:
    explicit ItemWriter(rapidjson::StringBuffer& buffer) : rapidjson::Writer<rapidjson::StringBuffer>(buffer)
    {
    }

    // Hides the base's Double, also for Value::Accept, which calls the handler's own.
    bool Double(double value)
    {
        // Room to spare: a sign, "0.", five zeros and 17 digits make 25 characters, about the
        // longest text formatDouble gives.
        char text[40];
        const int length = formatDouble(value, text);
        // A NaN or an infinity has no JSON text. The false travels up through the chained calls,
        // and finish turns it into an empty string.
        if (length < 0) {
            return false;
        }
        // RawValue puts the text in unchanged and still lets the base class write the comma or
        // colon before it.
        return RawValue(text, static_cast<size_t>(length), rapidjson::kNumberType);
    }

    using rapidjson::Writer<rapidjson::StringBuffer>::Key;
    // Declaring a Key here hides the base's overloads; the using line brings back the one with a
    // length, which Value::Accept calls.
    bool Key(const char* name) { return String(name, static_cast<rapidjson::SizeType>(std::strlen(name))); }
};

bool writePoint(ItemWriter& writer, const QPointF& point)
{
    return writer.Key("x") && writer.Double(point.x()) && writer.Key("y") && writer.Double(point.y());
}

// A failed write may have left half a text in the buffer; it is dropped here rather than returned.
std::string finish(bool ok, const rapidjson::StringBuffer& buffer)
{
    return ok ? std::string(buffer.GetString(), buffer.GetSize()) : std::string();
}

// Element 0 is the header with the start; the others are points. trace must be a non-empty array,
// which readItem checks first. A width or a time is added only where the member is there with the
// right type, so these lists can be shorter than the points.
void readStroke(const rapidjson::Value& trace, bool pen, StrokeFields& stroke)
{
    // Stands in for an element that is not an object, because FindMember may be called on objects
    // only. Such an element still adds a point.
    static const rapidjson::Value kNoMembers(rapidjson::kObjectType);
    const auto objectOf = [](const rapidjson::Value& element) -> const rapidjson::Value& {
        return element.IsObject() ? element : kNoMembers;
    };

    const rapidjson::Value& header = objectOf(trace[0]);
    auto member = header.FindMember("x");
    if (member != header.MemberEnd() && isFraction(member->value)) {
        stroke.start.setX(member->value.GetDouble());
    }
    member = header.FindMember("y");
    if (member != header.MemberEnd() && isFraction(member->value)) {
        stroke.start.setY(member->value.GetDouble());
    }
    // For a pen the header's width goes first in the list, ahead of the points' widths; for an
    // eraser the header's width is not read.
    if (pen) {
        member = header.FindMember("w");
        if (member != header.MemberEnd() && isFraction(member->value)) {
            stroke.widths.append(toSingle(member->value.GetDouble()));
        }
    }

    // Lives outside the loop on purpose: a missing coordinate repeats the one before. After 1.5,
    // 2.5 an element with x 3.5 alone gives 3.5, 2.5. The header's start is not carried over, so
    // the first point begins from 0, 0.
    QPointF point;
    for (rapidjson::SizeType i = 1; i < trace.Size(); ++i) {
        const rapidjson::Value& object = objectOf(trace[i]);
        member = object.FindMember("x");
        if (member != object.MemberEnd() && isFraction(member->value)) {
            point.setX(member->value.GetDouble());
        }
        member = object.FindMember("y");
        if (member != object.MemberEnd() && isFraction(member->value)) {
            point.setY(member->value.GetDouble());
        }
        member = object.FindMember("w");
        if (member != object.MemberEnd() && isFraction(member->value)) {
            const double width = member->value.GetDouble();
            stroke.widths.append(pen ? toSingle(width) : width);
        }
        member = object.FindMember("t");
        if (member != object.MemberEnd() && isInt32(member->value)) {
            stroke.times.append(member->value.GetInt());
        }
        stroke.points.append(point);
    }
}

} // namespace

// Writes the text without a terminating zero and returns its length, or -1 for a value that is not
// finite. The caller provides the room.
int formatDouble(double value, char* buffer)
{
    if (!std::isfinite(value)) {
        return -1;
    }
    char* out = buffer;
    // Zero is handled apart because -0.0 is not less than 0: signbit is what finds its sign, so
    // -0.0 survives a round trip.
    if (value == 0.0) {
        if (std::signbit(value)) {
            *out++ = '-';
        }
        std::memcpy(out, "0.0", 3);
        return static_cast<int>(out + 3 - buffer);
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char scientific[40];
    // Without a precision to_chars gives the fewest digits that read back as the same double:
    // 1234.5 becomes 1.2345e+03.
    const auto result =
        std::to_chars(scientific, scientific + sizeof(scientific), value, std::chars_format::scientific);
    char* const exponentMark = std::find(scientific, result.ptr, 'e');
    int length = 0;
    for (char* c = scientific; c != exponentMark; ++c) {
        if (*c != '.') {
            out[length++] = *c;
        }
    }
    int exponent = 0;
    // from_chars takes a minus but no plus, so the plus is stepped over. For 1.2345e+03 the digits
    // are 12345 and the exponent is 3; 3 - (5 - 1) = -1 makes 12345 times 10^-1, laid out as
    // 1234.5.
    std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), result.ptr, exponent);
    // RapidJSON's layout of digits d1..dn times 10^k.
    char* const end = rapidjson::internal::Prettify(out, length, exponent - (length - 1), 324);
    return static_cast<int>(end - buffer);
}

bool parse(const std::string& text, rapidjson::Document& document)
{
    // Clears an earlier result first, so a text refused for its nesting also leaves null behind.
    document.SetNull();
    if (nestingDepth(text) > kMaxNesting) {
        return false;
    }
    const std::string plain = withPlainZeros(text);
    bool parsed = false;
    // Populate takes the finished root from the document's stack only when this returns true. It
    // gives back the document and not the outcome, so parsed carries that out of the lambda.
    auto generate = [&](rapidjson::Document& target) {
        NumberReader handler(target);
        // The stream has an explicit length, so a zero byte inside the text does not end it early.
        // The stream on top of it skips a UTF-8 byte order mark.
        rapidjson::MemoryStream bytes(plain.data(), plain.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, handler).IsError();
        return parsed;
    };
    document.Populate(generate);
    if (!parsed) {
        document.SetNull();
    }
    return parsed;
}

std::string write(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    ItemWriter writer(buffer);
    // Accept walks the value and calls the handler's own methods, so nested doubles also get their
    // text from formatDouble. One double that is not finite makes the whole result empty.
    const bool ok = value.Accept(writer);
    return finish(ok, buffer);
}

std::string writePen(const QPointF& start, const QVector<QPointF>& points, const QVector<double>& widths,
                     const QVector<int32_t>& times)
{
    rapidjson::StringBuffer buffer;
    ItemWriter writer(buffer);
    // The calls are chained with &&, which fixes their order and stops at the first failure. The
    // text has the form {"Trace":[header, point, ...]}.
    bool ok = writer.StartObject() && writer.Key("Trace") && writer.StartArray();
    ok = ok && writer.StartObject() && writePoint(writer, start) && writer.Key("t") && writer.Int(0) &&
         writer.Key("w") && writer.Double(widths.isEmpty() ? kPenDefaultHeaderWidth : widths.first()) &&
         writer.EndObject();
    for (int i = 0; ok && i < points.size(); ++i) {
        double width = kPenDefaultPointWidth;
        // A point without a width of its own gets the first one, passed through toSingle. With
        // widths {1.3} and three points, the header and the first point get 1.3 as given and the
        // other two get toSingle(1.3).
        if (i < widths.size()) {
            width = widths[i];
        } else if (!widths.isEmpty()) {
            width = toSingle(widths.first());
        }
        ok = writer.StartObject() && writePoint(writer, points[i]) && writer.Key("t") &&
             writer.Int(i < times.size() ? times[i] : 0) && writer.Key("w") && writer.Double(width) &&
             writer.EndObject();
    }
    ok = ok && writer.EndArray() && writer.EndObject();
    return finish(ok, buffer);
}

std::string writeEraser(const QPointF& start, const QVector<QPointF>& points, const QVector<double>& widths,
                        const QVector<int32_t>& times)
{
    rapidjson::StringBuffer buffer;
    ItemWriter writer(buffer);
    bool ok = writer.StartObject() && writer.Key("Trace") && writer.StartArray();
    // Unlike the pen's header, this one has no t, and its w is the integer 0.
    ok = ok && writer.StartObject() && writePoint(writer, start) && writer.Key("w") && writer.Int(0) &&
         writer.EndObject();
    for (int i = 0; ok && i < points.size(); ++i) {
        // A missing width is written as the integer 0 and not as 0.0, which is another JSON type
        // and matters to a reader that tells the two apart.
        ok = writer.StartObject() && writePoint(writer, points[i]) && writer.Key("t") &&
             writer.Int(i < times.size() ? times[i] : 0) && writer.Key("w") &&
             (i < widths.size() ? writer.Double(toSingle(widths[i])) : writer.Int(0)) && writer.EndObject();
    }
    ok = ok && writer.EndArray() && writer.EndObject();
    return finish(ok, buffer);
}

std::string writeImage(const ImageFields& image)
{
    rapidjson::StringBuffer buffer;
    ItemWriter writer(buffer);
    // Kept in a variable so that the bytes live until the writer has copied them.
    const QByteArray path = image.path.toUtf8();
    const bool ok = writer.StartObject() && writer.Key("Image") && writer.StartArray() &&
                    writer.StartObject() && writer.Key("x") && writer.Double(image.x) && writer.Key("y") &&
                    writer.Double(image.y) && writer.Key("w") && writer.Int(image.width) && writer.Key("h") &&
                    writer.Int(image.height) && writer.Key("a") && writer.Int(image.angle) &&
                    writer.Key("n") &&
                    writer.String(path.constData(), static_cast<rapidjson::SizeType>(path.size())) &&
                    writer.EndObject() && writer.EndArray() && writer.EndObject();
    return finish(ok, buffer);
}

bool hasImage(const rapidjson::Value& root)
{
    // Looks at the presence of the member alone: {"Image":[]} passes here, although
    // firstImageElement returns null for it.
    return root.IsObject() && root.HasMember("Image");
}

const rapidjson::Value* firstImageElement(const rapidjson::Value& root)
{
    if (!root.IsObject()) {
        return nullptr;
    }
    const auto image = root.FindMember("Image");
    // The order of the tests matters: element 0 may be looked at only after the value is known to
    // be an array with something in it. The returned pointer points into root and is good only
    // while root is unchanged.
    if (image == root.MemberEnd() || !image->value.IsArray() || image->value.Empty() ||
        !image->value[0].IsObject()) {
        return nullptr;
    }
    return &image->value[0];
}

// Returns the flags of the members it took. A member that is missing or of the wrong type leaves
// its field as the caller set it, so defaults must be in image before the call.
unsigned readImageElement(const rapidjson::Value& element, ImageFields& image, CoordinateRule rule)
{
    unsigned found = 0;
    if (!element.IsObject()) {
        return found;
    }
    const auto coordinate = [&](const char* name, double& target, ImageMember flag) {
        const auto member = element.FindMember(name);
        if (member == element.MemberEnd()) {
            return;
        }
        // Under CoordinateRule::Fraction a coordinate must pass isFraction; otherwise any JSON
        // number will do, integers included.
        const bool typed =
            rule == CoordinateRule::Fraction ? isFraction(member->value) : member->value.IsNumber();
        if (typed) {
            target = member->value.GetDouble();
            found |= flag;
        }
    };
    const auto integer = [&](const char* name, int32_t& target, ImageMember flag) {
        const auto member = element.FindMember(name);
        if (member != element.MemberEnd() && isInt32(member->value)) {
            target = member->value.GetInt();
            found |= flag;
        }
    };
    coordinate("x", image.x, IMAGE_MEMBER_X);
    coordinate("y", image.y, IMAGE_MEMBER_Y);
    integer("w", image.width, IMAGE_MEMBER_W);
    integer("h", image.height, IMAGE_MEMBER_H);
    integer("a", image.angle, IMAGE_MEMBER_A);
    const auto name = element.FindMember("n");
    if (name != element.MemberEnd() && name->value.IsString()) {
        image.path =
            QString::fromUtf8(name->value.GetString(), static_cast<int>(name->value.GetStringLength()));
        found |= IMAGE_MEMBER_N;
    }
    return found;
}

ItemText readItem(const std::string& text, int32_t trailType)
{
    ItemText item;
    rapidjson::Document document;
    if (!parse(text, document)) {
        // Unreadable means that the text did not parse. Valid JSON of another shape keeps the kind
        // a new ItemText has.
        item.kind = ItemKind::Unreadable;
        return item;
    }
    if (!document.IsObject()) {
        return item;
    }
    const auto trace = document.FindMember("Trace");
    // Trace wins over Image: once the member exists the function returns, even if it is empty or
    // no array, and Image is not looked at.
    if (trace != document.MemberEnd()) {
        if (trace->value.IsArray() && !trace->value.Empty()) {
            // Trail type 0 is a pen; any other value reads the trace as an eraser.
            const bool pen = trailType == 0;
            item.kind = pen ? ItemKind::Pen : ItemKind::Eraser;
            readStroke(trace->value, pen, item.stroke);
        }
        return item;
    }
    if (const rapidjson::Value* element = firstImageElement(document)) {
        item.kind = ItemKind::Image;
        // The flags are ignored here, so members that are not found keep the defaults of
        // ImageFields.
        readImageElement(*element, item.image, CoordinateRule::Fraction);
    }
    return item;
}

std::string colorText(uint32_t argb)
{
    return std::to_string(argb);
}

uint32_t colorFromText(const std::string& text)
{
    uint32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, 10);
    // The whole text must be a decimal number that fits 32 bits. An empty text, a sign, trailing
    // characters as in 12x, or 4294967296 give 0, which becomes opaque black below.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        value = 0;
    }
    // The alpha in the text is dropped and replaced by full opacity: 255 gives 0xFF0000FF. A
    // colour with another alpha therefore does not come back from colorText unchanged.
    return 0xFF000000u | (value & 0x00FFFFFFu);
}

} // namespace VloItemJson
