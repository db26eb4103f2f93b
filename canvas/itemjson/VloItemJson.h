#pragma once

// The text form of one canvas item (pen stroke, eraser stroke, image) without any GUI type, so
// that the canvas and the teaching-file code share one writer and one reader.
//
// Number rules that every reader relies on: a value that stands for a real number is written
// with a fraction part or an exponent (2.0, 1234.0, 1e21), an integer without; a reader keeps a
// value only when its JSON number type is the expected one. Texts are compact UTF-8.

#include <QPointF>
#include <QString>
#include <QVector>

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace VloItemJson {

// ---- numbers -----------------------------------------------------------------------------------

// A double as the shortest decimal text that reads back to the same double (the nearest such
// text when several have that length), laid out as RapidJSON lays out numbers, with ".0" added
// to a whole value. Writes at most 32 characters into buffer and returns their count; returns
// -1 for a value that is not finite (JSON has no text for it).
int formatDouble(double value, char* buffer);

// The double rounded to single precision and back (1.2 becomes 1.2000000476837158).
inline double toSingle(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// A JSON number written with a fraction or an exponent.
inline bool isFraction(const rapidjson::Value& value)
{
    return value.IsDouble();
}

// A JSON integer in the 32-bit signed range.
inline bool isInt32(const rapidjson::Value& value)
{
    return value.IsInt();
}

// Parses a whole text as one JSON value, numbers in full precision so that every written double
// reads back exactly. False when the text is not exactly one JSON value (an empty text too) or
// nests arrays and objects more than 64 levels deep.
bool parse(const std::string& text, rapidjson::Document& document);

// The compact text of a value with the number rules above; empty when the value holds a number
// that is not finite.
std::string write(const rapidjson::Value& value);

// ---- pen and eraser strokes --------------------------------------------------------------------

struct StrokeFields
{
    QPointF start;           // start point, device units
    QVector<QPointF> points; // device units, in drawing order
    QVector<double> widths;  // not necessarily one per point
    QVector<int32_t> times;  // milliseconds, not necessarily one per point
};

// {"Trace":[header, one object per point]}. The pen header carries "x", "y", "t" 0 and "w" (the
// first width, 1.2 without widths); a point's "w" is its own width, else the first width in
// single precision, else 2.0. Empty text when a coordinate or width is not finite.
std::string writePen(const QPointF& start, const QVector<QPointF>& points, const QVector<double>& widths,
                     const QVector<int32_t>& times);

// The eraser form: header "x", "y" and the integer "w" 0; a point's "w" is its own width in
// single precision, else the integer 0.
std::string writeEraser(const QPointF& start, const QVector<QPointF>& points, const QVector<double>& widths,
                        const QVector<int32_t>& times);

// ---- images ------------------------------------------------------------------------------------

struct ImageFields
{
    double x = 0.0; // top-left corner of the drawn picture, device units
    double y = 0.0;
    int32_t width = 0; // extent in device units
    int32_t height = 0;
    int32_t angle = 0; // degrees
    QString path;
};

// Which members readImageElement found with their expected types.
enum ImageMember : unsigned
{
    IMAGE_MEMBER_X = 0x01,
    IMAGE_MEMBER_Y = 0x02,
    IMAGE_MEMBER_W = 0x04,
    IMAGE_MEMBER_H = 0x08,
    IMAGE_MEMBER_A = 0x10,
    IMAGE_MEMBER_N = 0x20,
};

// What "x" and "y" must be to be read: the canvas takes only numbers written with a fraction,
// the teaching-file import any number.
enum class CoordinateRule
{
    Fraction,
    AnyNumber
};

// {"Image":[{"x","y","w","h","a","n"}]}. Empty text when x or y is not finite.
std::string writeImage(const ImageFields& image);

// True when the root is an object with a member "Image" (of any type).
bool hasImage(const rapidjson::Value& root);

// The first element of the root's "Image" array when it is an object; null otherwise.
const rapidjson::Value* firstImageElement(const rapidjson::Value& root);

// Updates the fields whose members are present with the expected types ("w", "h", "a" 32-bit
// integers, "n" a string) and leaves the others as they are. Returns the ImageMember flags read.
unsigned readImageElement(const rapidjson::Value& element, ImageFields& image, CoordinateRule rule);

// ---- whole item texts --------------------------------------------------------------------------

enum class ItemKind
{
    Unreadable, // not one JSON value (an empty text too)
    Nothing,    // parsed, but holds no item: an empty "Trace", no object, neither member
    Pen,
    Eraser,
    Image,
};

struct ItemText
{
    ItemKind kind = ItemKind::Nothing;
    StrokeFields stroke; // Pen, Eraser
    ImageFields image;   // Image
};

// Reads one item text. A non-empty "Trace" array becomes a pen stroke when trailType is 0, an
// eraser stroke otherwise; "Trace" wins over "Image". Members of the wrong JSON type are skipped
// one by one; a point object without usable coordinates repeats the previous point.
ItemText readItem(const std::string& text, int32_t trailType);

// ---- colours -----------------------------------------------------------------------------------

// The decimal text of a 32-bit ARGB value (opaque black is 4278190080).
std::string colorText(uint32_t argb);

// The opaque ARGB value of a colour text: its low 24 bits read as a decimal number; a text that
// is not a decimal number in the unsigned 32-bit range reads as 0 (opaque black).
uint32_t colorFromText(const std::string& text);

} // namespace VloItemJson
