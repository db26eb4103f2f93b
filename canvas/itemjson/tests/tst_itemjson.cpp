/*
 * Checks the text form of strokes, images, numbers and colours by exact output texts, by reading
 * fixed texts and by round trips. Most tests call the writers or readItem directly, while the
 * number tests go through small helpers that turn a double into text and back. Slots ending in
 * _data fill a table whose rows Qt Test passes one at a time to the slot of the same name without
 * that ending. The tests share no state: each builds its own documents and generators, so they can
 * run singly and in any order.
 */
#include "VloItemJson.h"

#include <QtTest>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace VloItemJson;

// Qt Test keeps table cells as QVariant values, so std::string has to be known to the meta-type
// system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(std::string)

namespace {

QByteArray format(double value)
{
    // formatDouble writes at most 32 characters, so 40 leaves room. The returned count alone sets
    // the length of the result; no terminating zero is relied on.
    char text[40];
    const int length = formatDouble(value, text);
    return length < 0 ? QByteArray("<none>") : QByteArray(text, length);
}

// The reference text: RapidJSON's own writer with default settings. Callers pass finite values
// only, because the default writer refuses NaN and infinity and would leave the buffer empty.
std::string rapidText(double value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.Double(value);
    return buffer.GetString();
}

// Uses the module's own parse, so it tests the reader as well as the text. Anything unreadable or
// not a number gives NaN, which is unequal to every value including itself, so a comparison with
// the expected double then fails without a separate error path.
double readBack(const QByteArray& text)
{
    rapidjson::Document document;
    if (!parse(text.toStdString(), document) || !document.IsNumber()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return document.GetDouble();
}

// QCOMPARE prints QByteArray contents when a comparison fails, so the written texts are compared
// in this type.
QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

// The private slots are found by name through the meta-object, so a _data slot and its test must
// keep matching names. Columns are fetched by name and type too: a QFETCH has to repeat what
// addColumn declared.
class TestItemJson : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin both digits and layout. Plain notation reaches up to 21 digits before the
    // point: 1e20 is written out with ".0" added, 1e21 switches to an exponent. On the small side
    // 0.000001 stays plain and 1e-7 does not.
    void doubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("two") << 2.0 << QByteArray("2.0");
        QTest::newRow("whole") << 1234.0 << QByteArray("1234.0");
        QTest::newRow("zero") << 0.0 << QByteArray("0.0");
        QTest::newRow("negative zero") << -0.0 << QByteArray("-0.0");
        QTest::newRow("fraction") << 100.5 << QByteArray("100.5");
        QTest::newRow("negative") << -104.25 << QByteArray("-104.25");
        QTest::newRow("1.2") << 1.2 << QByteArray("1.2");
        QTest::newRow("1.2 single") << toSingle(1.2) << QByteArray("1.2000000476837158");
        // Seventeen digits are needed here, and several such texts read back to the same double;
        // 0.30000000000000007 is another one. The expected text is the one closest to the exact
        // value.
        QTest::newRow("nearest of shortest") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("large whole") << 123456789012.0 << QByteArray("123456789012.0");
        QTest::newRow("21 digits") << 1e20 << QByteArray("100000000000000000000.0");
        QTest::newRow("exponent") << 1e21 << QByteArray("1e21");
        QTest::newRow("mantissa exponent") << 1.5e300 << QByteArray("1.5e300");
        QTest::newRow("small") << 0.000001 << QByteArray("0.000001");
        QTest::newRow("smaller") << 1e-7 << QByteArray("1e-7");
        QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
        QTest::newRow("max") << std::numeric_limits<double>::max() << QByteArray("1.7976931348623157e308");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray("<none>");
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << QByteArray("<none>");
    }
    void doubleText()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(format(value), text);
    }

    // Our digits are the nearest shortest ones; RapidJSON's own may be another or a longer choice of
    // digits, never another layout. Every text reads back to the very double it came from.
    void doubleTextAgainstRapidJson()
    {
        // The fixed seed repeats the same bit patterns on each run, so a failing value can be
        // reproduced.
        std::mt19937_64 random(20240517);
        std::uniform_real_distribution<double> coordinates(-30000.0, 30000.0);
        int differing = 0;
        const int rounds = 200000;
        for (int i = 0; i < rounds; ++i) {
            double value;
            // Three kinds of input take turns: any bit pattern, a double between -30000 and 30000,
            // and a value between -30 and 30 rounded to single precision, whose shortest double
            // text tends to be long, as with 1.2000000476837158.
            switch (i % 3) {
            case 0: {
                // Random bits reach very large, very small and subnormal values that a uniform
                // distribution would practically never produce. About one pattern in 2048 is NaN
                // or infinity; these have no JSON text, so the continue moves on to the next round
                // of the for loop.
                const uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
                if (!std::isfinite(value)) {
                    continue;
                }
                break;
            }
            case 1:
                value = coordinates(random);
                break;
            default:
                value = toSingle(coordinates(random) / 1000.0);
                break;
            }
            const QByteArray ours = format(value);
            const QByteArray theirs = QByteArray::fromStdString(rapidText(value));
            // The plain == demands the very same double, where QCOMPARE would tolerate a tiny
            // relative difference.
            QVERIFY2(readBack(ours) == value, ours.constData());
            if (ours != theirs) {
                // A difference is allowed only under three conditions: our text is not longer, the
                // other text reads back to the same double, and the parts from the "e" on are
                // equal. For 1.5e300 that part is "e300"; without an exponent it is empty, so a
                // plain text against one with an exponent fails.
                ++differing;
                QVERIFY2(ours.size() <= theirs.size(), (ours + " " + theirs).constData());
                QVERIFY2(readBack(theirs) == value, theirs.constData());
                // Same exponent, so the same layout.
                QCOMPARE(ours.mid(ours.indexOf('e') < 0 ? ours.size() : ours.indexOf('e')),
                         theirs.mid(theirs.indexOf('e') < 0 ? theirs.size() : theirs.indexOf('e')));
            }
        }
        // The count is only reported, not checked, since the number of differing texts is no rule
        // of the format.
        qInfo("%d of %d texts differ from RapidJSON's own digits", differing, rounds);
    }

    // The start point appears twice because the header is written in addition to all points, and
    // here the first point equals the start. Whole coordinates such as 200 need the ".0": readItem
    // would skip an integer.
    void penExample()
    {
        const std::string text =
            writePen(QPointF(100.5, 200), {QPointF(100.5, 200), QPointF(104.25, 203)}, {1.5, 1.5}, {0, 16});
        QCOMPARE(bytes(text), QByteArray("{\"Trace\":[{\"x\":100.5,\"y\":200.0,\"t\":0,\"w\":1.5},"
                                         "{\"x\":100.5,\"y\":200.0,\"t\":0,\"w\":1.5},"
                                         "{\"x\":104.25,\"y\":203.0,\"t\":16,\"w\":1.5}]}"));
    }

    // Each row writes the same start and two points; only the lengths of the width and time lists
    // vary, to pin the fallbacks for missing entries.
    void penWidthsAndTimes_data()
    {
        QTest::addColumn<QVector<double>>("widths");
        QTest::addColumn<QVector<int32_t>>("times");
        QTest::addColumn<QByteArray>("text");
        // Without widths the header falls back to 1.2 but the points to 2.0. Missing times become
        // 0.
        QTest::newRow("no widths, no times") << QVector<double>() << QVector<int32_t>()
                                             << QByteArray("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"t\":0,\"w\":1."
                                                           "2},{\"x\":3.0,\"y\":4.0,\"t\":0,\"w\":2.0},"
                                                           "{\"x\":5.0,\"y\":6.0,\"t\":0,\"w\":2.0}]}");
        // The header and the first point take 1.2 as given. The second point has no width of its
        // own and repeats the first in single precision, hence 1.2000000476837158. The only time,
        // 7, belongs to the first point, not to the header.
        QTest::newRow("fewer widths and times")
            << QVector<double>{1.2} << QVector<int32_t>{7}
            << QByteArray("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"t\":0,\"w\":1.2},{\"x\":3.0,\"y\":4.0,\"t\":7,"
                          "\"w\":1.2},"
                          "{\"x\":5.0,\"y\":6.0,\"t\":0,\"w\":1.2000000476837158}]}");
        // Widths are matched to points by index from 0, and the header repeats widths[0]. So the
        // points get 1.2 and 1.5, and the surplus 2.25 is not written. A negative time passes
        // unchanged.
        QTest::newRow("mouse: one width more than points")
            << QVector<double>{1.2, 1.5, 2.25} << QVector<int32_t>{0, -3}
            << QByteArray("{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"t\":0,\"w\":1.2},{\"x\":3.0,\"y\":4.0,\"t\":0,"
                          "\"w\":1.2},"
                          "{\"x\":5.0,\"y\":6.0,\"t\":-3,\"w\":1.5}]}");
    }
    void penWidthsAndTimes()
    {
        QFETCH(QVector<double>, widths);
        QFETCH(QVector<int32_t>, times);
        QFETCH(QByteArray, text);
        QCOMPARE(bytes(writePen(QPointF(1, 2), {QPointF(3, 4), QPointF(5, 6)}, widths, times)), text);
    }

    // A stroke without points still has its header, so the "Trace" array is not empty and reads
    // back as a stroke rather than as Nothing.
    void penWithoutPoints()
    {
        QCOMPARE(bytes(writePen(QPointF(0, 0), {}, {}, {})),
                 QByteArray("{\"Trace\":[{\"x\":0.0,\"y\":0.0,\"t\":0,\"w\":1.2}]}"));
    }

    // Unlike the pen header, the eraser header has no "t". The first point has a width, written in
    // single precision; the second has none and gets the integer 0 instead of repeating the first.
    void eraser()
    {
        QCOMPARE(bytes(writeEraser(QPointF(10.5, 20), {QPointF(11, 21), QPointF(12.75, 22)}, {1.2}, {0, 33})),
                 QByteArray("{\"Trace\":[{\"x\":10.5,\"y\":20.0,\"w\":0},"
                            "{\"x\":11.0,\"y\":21.0,\"t\":0,\"w\":1.2000000476837158},"
                            "{\"x\":12.75,\"y\":22.0,\"t\":33,\"w\":0}]}"));
    }

    // One bad number anywhere, in the start, a point, a width or an image corner, empties the
    // whole text instead of yielding a partial item.
    void nonFiniteWritesNothing()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(writePen(QPointF(nan, 0), {}, {}, {}).empty());
        QVERIFY(
            writePen(QPointF(0, 0), {QPointF(1, 1)}, {std::numeric_limits<double>::infinity()}, {}).empty());
        QVERIFY(writeEraser(QPointF(0, 0), {QPointF(nan, 1)}, {}, {}).empty());
        ImageFields image;
        image.y = nan;
        QVERIFY(writeImage(image).empty());
    }

    // The path covers what JSON must escape (quote, backslash, line break) and a non-ASCII letter,
    // which stays as plain UTF-8 bytes. The negative height shows that extents are passed through
    // without a range check.
    void image()
    {
        ImageFields image;
        image.x = 120.0;
        image.y = 33.5;
        image.width = 4000;
        image.height = -2;
        image.angle = 270;
        image.path = QString::fromUtf8("/tmp/b\xc3\xa4ume \"1\"\\a\n.png");
        QCOMPARE(bytes(writeImage(image)),
                 QByteArray("{\"Image\":[{\"x\":120.0,\"y\":33.5,\"w\":4000,\"h\":-2,\"a\":270,"
                            "\"n\":\"/tmp/b\xc3\xa4ume \\\"1\\\"\\\\a\\n.png\"}]}"));
        // A trail type of 1 does not matter here: it only chooses between pen and eraser once a
        // "Trace" is found.
        const ItemText read = readItem(writeImage(image), 1);
        QCOMPARE(int(read.kind), int(ItemKind::Image));
        QCOMPARE(read.image.x, image.x);
        QCOMPARE(read.image.y, image.y);
        QCOMPARE(read.image.width, image.width);
        QCOMPARE(read.image.height, image.height);
        QCOMPARE(read.image.angle, image.angle);
        QCOMPARE(read.image.path, image.path);
    }

    // n points and n widths come back with n + 1 widths: the header's first, all in single
    // precision; coordinates and times exactly.
    void penRoundTrip()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(0.0, 17407.0);
        std::uniform_real_distribution<double> width(0.5, 8.0);
        QVector<QPointF> points;
        QVector<double> widths;
        QVector<int32_t> times;
        for (int i = 0; i < 50; ++i) {
            points.append(QPointF(coordinate(random), coordinate(random)));
            widths.append(width(random));
            times.append(i * 16);
        }
        // The start is drawn separately from the points, so a mix-up of header and first point
        // would show.
        const QPointF start(coordinate(random), coordinate(random));
        const ItemText read = readItem(writePen(start, points, widths, times), 0);
        QCOMPARE(int(read.kind), int(ItemKind::Pen));
        QCOMPARE(read.stroke.start, start);
        QCOMPARE(read.stroke.points, points);
        QCOMPARE(read.stroke.times, times);
        // The pen reader also takes the header's "w" as a width, so 50 points give 51 widths and
        // width i of the input sits at i + 1. The writer stores a point's own width as a full
        // double; the rounding to single precision happens on reading.
        QCOMPARE(read.stroke.widths.size(), widths.size() + 1);
        QCOMPARE(read.stroke.widths[0], toSingle(widths[0]));
        for (int i = 0; i < widths.size(); ++i) {
            QCOMPARE(read.stroke.widths[i + 1], toSingle(widths[i]));
        }
    }

    // The fallback widths are written as ordinary fractions, so the reader cannot tell them from
    // real ones: an empty width list comes back with three entries, 1.2 from the header and 2.0
    // for each point.
    void penWithoutWidthsRoundTrip()
    {
        const ItemText read = readItem(writePen(QPointF(1, 1), {QPointF(2, 2), QPointF(3, 3)}, {}, {}), 0);
        QCOMPARE(read.stroke.widths, (QVector<double>{toSingle(1.2), 2.0, 2.0}));
    }

    void eraserRoundTrip()
    {
        // Trail type 2 stands for the values other than 0 and 1, which give an eraser stroke as
        // well.
        const ItemText read =
            readItem(writeEraser(QPointF(5, 6), {QPointF(7, 8), QPointF(9, 10)}, {3.3}, {0, 5}), 2);
        QCOMPARE(int(read.kind), int(ItemKind::Eraser));
        QCOMPARE(read.stroke.start, QPointF(5, 6));
        QCOMPARE(read.stroke.points, (QVector<QPointF>{QPointF(7, 8), QPointF(9, 10)}));
        // The header's integer 0 is not a width; the second point's integer 0 neither.
        QCOMPARE(read.stroke.widths, (QVector<double>{toSingle(3.3)}));
        QCOMPARE(read.stroke.times, (QVector<int32_t>{0, 5}));
    }

    // Expected fields are listed for rows without an item too, so that Nothing and Unreadable must
    // leave the stroke empty.
    void reader_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("trailType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QVector<QPointF>>("points");
        QTest::addColumn<QVector<double>>("widths");
        QTest::addColumn<QVector<int32_t>>("times");

        const int pen = int(ItemKind::Pen), eraser = int(ItemKind::Eraser), nothing = int(ItemKind::Nothing),
                  unreadable = int(ItemKind::Unreadable);
        // The last element keeps x 3.0 from the point before, because its own x is the integer 5,
        // and takes y 6.0. Its 16.0 is no integer time and its 2 no fraction width, so both are
        // dropped. What remains is the header's width 1.5 and one time, that of the first point;
        // the header's "t" is not collected.
        QTest::newRow("integer x keeps previous x, 16.0 time dropped")
            << std::string(
                   "{\"Trace\":[{\"x\":1.5,\"y\":2.5,\"t\":0,\"w\":1.5},{\"x\":3.0,\"y\":4.0,\"t\":0},"
                   "{\"x\":5,\"y\":6.0,\"t\":16.0,\"w\":2}]}")
            << 0 << pen << QPointF(1.5, 2.5) << QVector<QPointF>{QPointF(3, 4), QPointF(3, 6)}
            << QVector<double>{1.5} << QVector<int32_t>{0};
        // All three header numbers are integers, so the start stays at (0, 0) and no width is
        // read, yet the text still counts as a pen stroke.
        QTest::newRow("integer header ignored")
            << std::string("{\"Trace\":[{\"x\":1,\"y\":2,\"w\":3}]}") << 0 << pen << QPointF()
            << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        // x and y are carried over separately: (1, 0), then the same point for the empty object,
        // then (1, 2) when only y is given.
        QTest::newRow("missing keys repeat the working point")
            << std::string("{\"Trace\":[{},{\"x\":1.0},{},{\"y\":2.0}]}") << 0 << pen << QPointF()
            << QVector<QPointF>{QPointF(1, 0), QPointF(1, 0), QPointF(1, 2)} << QVector<double>()
            << QVector<int32_t>();
        // The first element is used up as the header even though it is the number 7. After it each
        // element adds one point whatever its type, so four elements give three points.
        QTest::newRow("non-object elements")
            << std::string("{\"Trace\":[7,{\"x\":1.0,\"y\":1.0},null,\"a\"]}") << 0 << pen << QPointF()
            << QVector<QPointF>{QPointF(1, 1), QPointF(1, 1), QPointF(1, 1)} << QVector<double>()
            << QVector<int32_t>();
        // 3000000000 exceeds 2147483647 and is skipped, while the smallest 32-bit value is kept.
        // The two points then have a single time, so times and points cannot be paired by index.
        QTest::newRow("time outside 32 bits")
            << std::string("{\"Trace\":[{},{\"x\":1.0,\"y\":1.0,\"t\":3000000000},{\"t\":-2147483648}]}") << 0
            << pen << QPointF() << QVector<QPointF>{QPointF(1, 1), QPointF(1, 1)} << QVector<double>()
            << QVector<int32_t>{std::numeric_limits<int32_t>::min()};
        // Here 1.1 comes back as the full double: for erasers the writer does the rounding to
        // single precision, not the reader.
        QTest::newRow("type 1 with Trace is an eraser")
            << std::string(
                   "{\"Trace\":[{\"x\":1.0,\"y\":2.0,\"w\":0},{\"x\":3.0,\"y\":4.0,\"t\":2,\"w\":1.1}]}")
            << 1 << eraser << QPointF(1, 2) << QVector<QPointF>{QPointF(3, 4)} << QVector<double>{1.1}
            << QVector<int32_t>{2};
        // The eraser header's "w" is ignored even when written as a fraction; the same header in a
        // pen stroke would give the width 2.5.
        QTest::newRow("type 2 with Trace")
            << std::string("{\"Trace\":[{\"w\":2.5}]}") << 2 << eraser << QPointF() << QVector<QPointF>()
            << QVector<double>() << QVector<int32_t>();
        // An empty "Trace" ends the search, so the valid "Image" beside it is not used.
        QTest::newRow("empty Trace, Image ignored")
            << std::string("{\"Trace\":[],\"Image\":[{\"x\":1.0}]}") << 0 << nothing << QPointF()
            << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("Trace not an array") << std::string("{\"Trace\":{}}") << 0 << nothing << QPointF()
                                            << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("root array") << std::string("[{\"Trace\":[{}]}]") << 0 << nothing << QPointF()
                                    << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("neither member") << std::string("{\"Other\":1}") << 0 << nothing << QPointF()
                                        << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("empty Image") << std::string("{\"Image\":[]}") << 1 << nothing << QPointF()
                                     << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        // Only the first array element is looked at; the usable object after the 3 is not tried.
        QTest::newRow("Image element not an object")
            << std::string("{\"Image\":[3,{\"x\":1.0}]}") << 1 << nothing << QPointF() << QVector<QPointF>()
            << QVector<double>() << QVector<int32_t>();
        QTest::newRow("empty text") << std::string() << 0 << unreadable << QPointF() << QVector<QPointF>()
                                    << QVector<double>() << QVector<int32_t>();
        QTest::newRow("cut text") << std::string("{\"Trace\":[{\"x\":1.0}") << 0 << unreadable << QPointF()
                                  << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("trailing text") << std::string("{\"Trace\":[{}]} x") << 0 << unreadable << QPointF()
                                       << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        QTest::newRow("number too large")
            << std::string("{\"Trace\":[{\"x\":1e400}]}") << 0 << unreadable << QPointF()
            << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();

        // A point with an extra member nested n levels deep: the text nests 3 + n levels.
        const auto nested = [](int levels, const std::string& inner = std::string()) {
            // The inner text lands in the innermost array. Two objects and the "Trace" array
            // already take three levels, so 61 brackets reach the limit of 64 exactly and 62
            // exceed it.
            return "{\"Trace\":[{},{\"x\":1.0,\"y\":1.0,\"q\":" + std::string(size_t(levels), '[') + inner +
                   std::string(size_t(levels), ']') + "}]}";
        };
        QTest::newRow("nested 64 levels")
            << nested(61) << 0 << pen << QPointF() << QVector<QPointF>{QPointF(1, 1)} << QVector<double>()
            << QVector<int32_t>();
        QTest::newRow("nested 65 levels") << nested(62) << 0 << unreadable << QPointF() << QVector<QPointF>()
                                          << QVector<double>() << QVector<int32_t>();
        // Far beyond the limit: the expected result is a plain Unreadable, which code that
        // recursed once per bracket before checking the depth might not survive.
        QTest::newRow("nested without end") << nested(200000) << 0 << unreadable << QPointF()
                                            << QVector<QPointF>() << QVector<double>() << QVector<int32_t>();
        // Brackets within a string are no nesting. The string begins with an escaped quote, so a
        // depth count that took it for the end of the string would count the 200000 brackets and
        // reject a valid text.
        QTest::newRow("brackets inside a string")
            << nested(1, "\"\\\"" + std::string(200000, '[') + "{\"") << 0 << pen << QPointF()
            << QVector<QPointF>{QPointF(1, 1)} << QVector<double>() << QVector<int32_t>();
    }
    // The enum is compared as int, matching the column type, so a failure prints the two numbers.
    void reader()
    {
        QFETCH(std::string, text);
        QFETCH(int, trailType);
        QFETCH(int, kind);
        QFETCH(QPointF, start);
        QFETCH(QVector<QPointF>, points);
        QFETCH(QVector<double>, widths);
        QFETCH(QVector<int32_t>, times);
        const ItemText read = readItem(text, trailType);
        QCOMPARE(int(read.kind), kind);
        QCOMPARE(read.stroke.start, start);
        QCOMPARE(read.stroke.points, points);
        QCOMPARE(read.stroke.widths, widths);
        QCOMPARE(read.stroke.times, times);
    }

    // The x and y rows follow the canvas rule of readItem, which takes fractions only.
    void imageReader_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("path");
        QTest::newRow("two elements: the first")
            << std::string("{\"Image\":[{\"x\":1.5,\"y\":2.5,\"w\":3,\"h\":4,\"a\":90,\"n\":\"a.png\"},"
                           "{\"x\":9.5,\"y\":9.5,\"w\":9,\"h\":9,\"a\":9,\"n\":\"b.png\"}]}")
            << 1.5 << 2.5 << 3 << 4 << 90 << QString("a.png");
        // None of the members fits: integer x, string y, fractions for the integer members (4e0 is
        // a double because of its exponent) and a number as path. All fields keep their defaults,
        // but the kind is still Image.
        QTest::newRow("wrong types")
            << std::string("{\"Image\":[{\"x\":1,\"y\":\"2\",\"w\":3.0,\"h\":4e0,\"a\":90.5,\"n\":5}]}")
            << 0.0 << 0.0 << 0 << 0 << 0 << QString();
        QTest::newRow("missing members")
            << std::string("{\"Image\":[{}]}") << 0.0 << 0.0 << 0 << 0 << 0 << QString();
        QTest::newRow("Image beside another member")
            << std::string("{\"Other\":[],\"Image\":[{\"x\":-1.0,\"a\":-90}]}") << -1.0 << 0.0 << 0 << 0
            << -90 << QString();
    }
    void imageReader()
    {
        QFETCH(std::string, text);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, angle);
        QFETCH(QString, path);
        const ItemText read = readItem(text, 1);
        QCOMPARE(int(read.kind), int(ItemKind::Image));
        QCOMPARE(read.image.x, x);
        QCOMPARE(read.image.y, y);
        QCOMPARE(read.image.width, width);
        QCOMPARE(read.image.height, height);
        QCOMPARE(read.image.angle, angle);
        QCOMPARE(read.image.path, path);
    }

    // The teaching-file import reads any number for x and y and keeps what an earlier line gave
    // for members that are missing or mistyped.
    void imageElementForImport()
    {
        // One ImageFields serves both reads below on purpose: the second read has to find the
        // values of the first.
        ImageFields image;
        rapidjson::Document first;
        QVERIFY(
            parse("{\"Image\":[{\"x\":5,\"y\":6.5,\"w\":10,\"h\":20,\"a\":90,\"n\":\"c:\\\\x\\\\1.png\"}]}",
                  first));
        QVERIFY(hasImage(first));
        // 0x3F is all six member flags together. The integer x 5 counts here, which the Fraction
        // rule would have skipped.
        QCOMPARE(readImageElement(*firstImageElement(first), image, CoordinateRule::AnyNumber), 0x3Fu);
        QCOMPARE(image.x, 5.0);
        QCOMPARE(image.path, QString("c:\\x\\1.png"));

        rapidjson::Document second;
        QVERIFY(parse("{\"Image\":[{\"x\":7.25,\"w\":\"10\"}]}", second));
        // Only x is replaced. The width given as the string "10" is skipped, so the 10 checked
        // below is the number left by the first text.
        QCOMPARE(readImageElement(*firstImageElement(second), image, CoordinateRule::AnyNumber),
                 unsigned(IMAGE_MEMBER_X));
        QCOMPARE(image.x, 7.25);
        QCOMPARE(image.y, 6.5);
        QCOMPARE(image.width, 10);
        QCOMPARE(image.angle, 90);

        // hasImage and firstImageElement answer different questions: an empty array has the member
        // but no element, so the pointer needs its own null check before use.
        rapidjson::Document empty;
        QVERIFY(parse("{\"Image\":[]}", empty));
        QVERIFY(hasImage(empty));
        QVERIFY(firstImageElement(empty) == nullptr);
        rapidjson::Document none;
        QVERIFY(parse("{\"Trace\":[]}", none));
        QVERIFY(!hasImage(none));
    }

    // Rewriting a parsed document keeps member order and number types.
    void rewriteDocument()
    {
        // 1e2 comes back as 100.0: the spelling may change, but a double stays a double and an
        // integer an integer. The sign of -0.0 survives too.
        rapidjson::Document document;
        QVERIFY(
            parse("{\"Image\":[{\"x\":2.0,\"y\":1e2,\"w\":3,\"h\":4,\"a\":0,\"n\":\"/a/b.png\"}],\"z\":-0.0}",
                  document));
        rapidjson::Value& element = document["Image"][0];
        // Passing the allocator makes RapidJSON copy the text into the document's own memory, so
        // the value does not depend on the source string.
        element["n"].SetString("1.png", document.GetAllocator());
        QCOMPARE(
            bytes(write(document)),
            QByteArray(
                "{\"Image\":[{\"x\":2.0,\"y\":100.0,\"w\":3,\"h\":4,\"a\":0,\"n\":\"1.png\"}],\"z\":-0.0}"));
    }

    // RapidJSON's own digits of a double read back exactly too.
    void fullPrecisionRead()
    {
        // Two texts that differ in the last digit name the same double, since both lie nearer to
        // it than to its neighbours. A reader that rounded loosely could end up one step off.
        QCOMPARE(readBack("1.2000000476837159"), toSingle(1.2));
        QCOMPARE(readBack("1.2000000476837158"), toSingle(1.2));
        QCOMPARE(readBack("0.30000000000000007"), 0.1 + 0.2);
    }

    // Every spelling of zero with an exponent reads as a zero of the right sign and stays a double
    // (JSON allows any exponent, the value is still zero).
    void zerosWithExponents()
    {
        // Counts the texts tried, so that the final check notices a loop that ran too short.
        int checked = 0;
        for (const char* sign : {"", "-"}) {
            for (const char* mantissa : {"0", "0.0", "0.000"}) {
                for (const char* mark : {"e", "E", "e+", "e-"}) {
                    // The exponents go past 308, the largest decimal exponent of a double, where a
                    // range check on the exponent alone would wrongly refuse a zero.
                    for (int exponent = 0; exponent <= 400; ++exponent) {
                        const std::string text =
                            std::string("[") + sign + mantissa + mark + std::to_string(exponent) + "]";
                        rapidjson::Document document;
                        QVERIFY2(parse(text, document), text.c_str());
                        QVERIFY2(document[0].IsDouble(), text.c_str());
                        QVERIFY2(document[0].GetDouble() == 0.0, text.c_str());
                        // For the empty sign the first character is the terminating zero, so the
                        // expected sign bit is false. The check is needed because -0.0 == 0.0
                        // holds.
                        QCOMPARE(std::signbit(document[0].GetDouble()), *sign == '-');
                        ++checked;
                    }
                }
            }
        }
        // 2 signs, 3 mantissas, 4 exponent marks and 401 exponents make 9624 texts.
        QCOMPARE(checked, 2 * 3 * 4 * 401);
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<double>("value");
        // Fills the value column of unreadable rows; numbers() returns before comparing it.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The number 0E87 must read as zero while the similar characters inside the string stay
        // untouched, which numbers() checks through "y".
        QTest::newRow("zero before an exponent, inside a text")
            << QByteArray("{\"x\":0E87,\"y\":\"0e38\"}") << true << true << 0.0;
        QTest::newRow("largest double")
            << QByteArray("1.7976931348623157e308") << true << true << std::numeric_limits<double>::max();
        QTest::newRow("smallest subnormal") << QByteArray("4.9406564584124654e-324") << true << true
                                            << std::numeric_limits<double>::denorm_min();
        // Too small a number becomes 0.0 and stays readable, while too large a one (1e400) makes
        // the text unreadable.
        QTest::newRow("below the smallest subnormal") << QByteArray("1e-400") << true << true << 0.0;
        // These are all decimal digits of the double nearest to 0.1, far more than the 17 that
        // identify it, and they must not disturb the result.
        QTest::newRow("long fraction")
            << QByteArray("0.1000000000000000055511151231257827021181583404541015625") << true << true << 0.1;
        QTest::newRow("beyond a double") << QByteArray("1e400") << false << false << nan;
        QTest::newRow("beyond a double, negative") << QByteArray("-1.8e308") << false << false << nan;
        QTest::newRow("integer") << QByteArray("-2147483648") << true << false << -2147483648.0;
        QTest::newRow("largest unsigned 64-bit integer")
            << QByteArray("18446744073709551615") << true << false << 18446744073709551615.0;
        // One more than the largest unsigned 64-bit integer. Such a number is stored as a double
        // and so passes isFraction, although it has neither a fraction nor an exponent.
        QTest::newRow("integer beyond 64 bits is a double")
            << QByteArray("18446744073709551616") << true << true << 18446744073709551616.0;
        QTest::newRow("negative integer beyond 64 bits is a double")
            << QByteArray("-9223372036854775809") << true << true << -9223372036854775809.0;
        QTest::newRow("zero written as 0e5 is no integer") << QByteArray("0e5") << true << true << 0.0;
        QTest::newRow("not JSON: fraction without digits") << QByteArray("0.e5") << false << false << nan;
        QTest::newRow("not JSON: leading zero") << QByteArray("00e5") << false << false << nan;
        QTest::newRow("not JSON: exponent without digits") << QByteArray("0e") << false << false << nan;
    }
    // After a failed parse the document must be null, so no half-read content is left for a caller
    // to pick up.
    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QFETCH(bool, isDouble);
        QFETCH(double, value);
        rapidjson::Document document;
        QCOMPARE(parse(text.toStdString(), document), readable);
        if (!readable) {
            QVERIFY(document.IsNull());
            return;
        }
        // A row holds either a bare number or an object with the number in "x"; the reference
        // binds to the value inside the document without copying it.
        const rapidjson::Value& number = document.IsObject() ? document["x"] : document;
        QCOMPARE(number.IsDouble(), isDouble);
        QCOMPARE(number.GetDouble(), value);
        if (document.IsObject()) {
            QCOMPARE(QByteArray(document["y"].GetString()), QByteArray("0e38"));
        }
    }

    // A point beyond the range of a double makes the whole item unreadable, not a point far away.
    void coordinatesBeyondADouble_data()
    {
        // Each text is valid JSON in form and fails only because one number exceeds about 1.8e308
        // in size.
        QTest::addColumn<std::string>("text");
        QTest::newRow("stroke point") << std::string("{\"Trace\":[{},{\"x\":1e999,\"y\":1.0}]}");
        QTest::newRow("stroke start") << std::string("{\"Trace\":[{\"x\":-1e309,\"y\":1.0}]}");
        QTest::newRow("picture") << std::string("{\"Image\":[{\"x\":1.0,\"y\":2e308}]}");
    }
    void coordinatesBeyondADouble()
    {
        QFETCH(std::string, text);
        QCOMPARE(int(readItem(text, 0).kind), int(ItemKind::Unreadable));
    }

    // The top byte of the text is replaced by FF: 2164195583 is 0x80FF00FF and gives 0xFFFF00FF.
    // The number must fill the whole text and fit 32 bits, so "255x" is black, not blue, and "-1"
    // does not wrap around to white.
    void colors_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<uint>("argb");
        QTest::newRow("black") << std::string("4278190080") << 0xFF000000u;
        QTest::newRow("red") << std::string("4294901760") << 0xFFFF0000u;
        QTest::newRow("no alpha byte") << std::string("255") << 0xFF0000FFu;
        QTest::newRow("alpha ignored") << std::string("2164195583") << 0xFFFF00FFu;
        QTest::newRow("empty") << std::string() << 0xFF000000u;
        QTest::newRow("not a number") << std::string("red") << 0xFF000000u;
        QTest::newRow("trailing text") << std::string("255x") << 0xFF000000u;
        QTest::newRow("negative") << std::string("-1") << 0xFF000000u;
        QTest::newRow("beyond 32 bits") << std::string("4294967296") << 0xFF000000u;
    }
    void colors()
    {
        QFETCH(std::string, text);
        QFETCH(uint, argb);
        QCOMPARE(uint(colorFromText(text)), argb);
    }

    // Writing keeps the alpha byte in the number, which is why opaque black is 4278190080 and not
    // 0.
    void colorTexts()
    {
        QCOMPARE(colorText(0xFF000000u), std::string("4278190080"));
        QCOMPARE(colorText(0xFFFF0000u), std::string("4294901760"));
    }
};

// Supplies a main function with a QCoreApplication only, so the tests run without a display. The
// test class is declared in a source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestItemJson)
#include "tst_itemjson.moc"
