/*
 * Tests the spline conversion against closed-form weights, and the stroke fitter against tables of
 * expected floats and small hand-made strokes. A stroke runs through start, add or addWithPressure
 * per sample, fetch on a returned fit, and finish at the end. That order matters: a fit moves
 * samples inside the fitter's window, and fetch moves the width that the next fit carries on from.
 * Points travel as flat records of four floats: x, y, width and a fourth value in a fit; x, y,
 * pressure and distance in the window. Fitters are local to the test that uses them, so no stroke
 * state passes between tests.
 */
#include "CVloBezier.h"
#include "VloBSpline.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Worked examples computed apart from this code: every step rounded to single precision, the
// Bézier points from the polar form (blossoms) of the cubic instead of knot insertion.
const float kMouseFit6[] = {
    100.0f,      100.0f,      1.500000f, 0.0f, 110.0f,      102.0f,      1.500000f, 0.0f,
    115.500000f, 104.0f,      1.500000f, 0.0f, 119.916664f, 106.166664f, 1.500000f, 0.0f,
    124.333336f, 108.333336f, 1.500000f, 0.0f, 127.666664f, 110.666664f, 1.500000f, 0.0f,
    131.583328f, 114.083336f, 1.500000f, 0.0f, 135.500000f, 117.500000f, 1.500000f, 0.0f,
    140.0f,      122.0f,      1.500000f, 0.0f, 147.0f,      133.0f,      1.500000f, 0.0f};
// The window after the sixth sample. The last number of a record is the distance from the sample
// before: 110, 102 lies sqrt(100 + 4) = 10.198039 from the start. Three inner samples have been
// pulled halfway towards a point of the fit: 110 became 112.75, the middle of 110 and 115.5 in
// kMouseFit6, while 140 and 147 stay as they came in.
const float kMouseWindow6[] = {100.0f,      100.0f,      -1.0f,       0.0f,        112.750000f, 103.0f,
                               1.0f,        10.198039f,  120.458328f, 106.083328f, 1.0f,        11.704700f,
                               127.666672f, 110.666672f, 1.0f,        12.206555f,  140.0f,      122.0f,
                               1.0f,        12.727922f,  147.0f,      133.0f,      1.0f,        13.038404f};
// Starts at 112.75, 103, the pulled second sample of kMouseWindow6: the window dropped its first
// sample before this fit. The third point, 124.0625, is the middle of the pulled samples at
// 120.458328 and 127.666672, so the fit works on pulled positions and not on the raw input.
const float kMouseFit7[] = {
    112.750000f, 103.0f,      1.500000f, 0.0f, 120.458328f, 106.083328f, 1.500000f, 0.0f,
    124.062500f, 108.375000f, 1.500000f, 0.0f, 127.920143f, 111.409721f, 1.500000f, 0.0f,
    131.777786f, 114.444450f, 1.500000f, 0.0f, 135.888885f, 118.222221f, 1.500000f, 0.0f,
    139.694443f, 122.861115f, 1.500000f, 0.0f, 143.500000f, 127.500000f, 1.500000f, 0.0f,
    147.0f,      133.0f,      1.500000f, 0.0f, 151.0f,      145.0f,      1.500000f, 0.0f};
// The sample at 147, 133 had distance 13.038404, above both neighbours, and now has their mean:
// (12.727922 + 12.649111) / 2 = 12.688517. This can happen only once the following sample is
// known, which is why the same sample still shows its raw distance in kMouseWindow6.
const float kMouseWindow7[] = {112.750000f, 103.0f,      1.0f,        10.198039f,  122.260414f, 107.229164f,
                               1.0f,        11.704700f,  127.793411f, 111.038193f, 1.0f,        12.206555f,
                               135.888885f, 118.222229f, 1.0f,        12.727922f,  147.0f,      133.0f,
                               1.0f,        12.688517f,  151.0f,      145.0f,      1.0f,        12.649111f};
const float kMouseFit8[] = {
    122.260414f, 107.229164f, 1.500000f, 0.0f, 127.793411f, 111.038193f, 1.500000f, 0.0f,
    131.841156f, 114.630211f, 1.500000f, 0.0f, 135.716873f, 118.889183f, 1.500000f, 0.0f,
    139.592590f, 123.148155f, 1.500000f, 0.0f, 143.296295f, 128.074081f, 1.500000f, 0.0f,
    146.148148f, 133.537033f, 1.500000f, 0.0f, 149.0f,      139.0f,      1.500000f, 0.0f,
    151.0f,      145.0f,      1.500000f, 0.0f, 152.0f,      158.0f,      1.500000f, 0.0f};
// Here a dip is evened out: 12.649111 at 151, 145 lies below both neighbours and becomes
// (12.688517 + 13.038404) / 2 = 12.863461. The neighbour on the left is the value already evened
// out, not the raw one.
const float kMouseWindow8[] = {122.260414f, 107.229164f, 1.0f,        11.704700f,  129.817291f, 112.834198f,
                               1.0f,        12.206555f,  135.802887f, 118.555710f, 1.0f,        12.727922f,
                               143.296295f, 128.074081f, 1.0f,        12.688517f,  151.0f,      145.0f,
                               1.0f,        12.863461f,  152.0f,      158.0f,      1.0f,        13.038404f};
// Begins at the same point as kMouseFit8, because finishing fits the window again without sliding
// it. The inner points differ since the samples were pulled in between: the third point is now the
// middle of 129.817291 and 135.802887.
const float kMouseFinish[] = {
    122.260414f, 107.229164f, 1.500000f, 0.0f, 129.817291f, 112.834198f, 1.500000f, 0.0f,
    132.810089f, 115.694954f, 1.500000f, 0.0f, 135.555389f, 118.711731f, 1.500000f, 0.0f,
    138.300690f, 121.728500f, 1.500000f, 0.0f, 140.798492f, 124.901291f, 1.500000f, 0.0f,
    143.973328f, 130.719162f, 1.500000f, 0.0f, 147.148148f, 136.537048f, 1.500000f, 0.0f,
    151.0f,      145.0f,      1.500000f, 0.0f, 152.0f,      158.0f,      1.500000f, 0.0f};
// A width of -1 marks a point too close to the last kept one: 232.666672, 317 is about 1.7 from
// the point before it and is marked, while 234.583328, 318.25 is about 4 from that same kept point
// and gets a width. Neighbouring widths change by small factors, for example 3.216430 / 3.113400,
// about 1.033.
const float kPressureFit6[] = {
    200.0f,      300.0f,      3.0f,      0.0f,      204.0f,      302.0f,      3.113400f, 0.0f,
    217.0f,      308.500000f, 3.216430f, 0.261528f, 224.166672f, 312.250000f, 3.323150f, 0.256697f,
    231.333328f, 316.0f,      3.433410f, 0.256697f, 232.666672f, 317.0f,      -1.0f,     0.271003f,
    234.583328f, 318.250000f, 3.546444f, 0.271003f, 236.500000f, 319.500000f, -1.0f,     0.328042f,
    239.0f,      321.0f,      3.515458f, 0.926276f, 262.0f,      335.0f,      3.484743f, 0.926276f};
// The raw step from 204, 302 to 230, 315 is about 29.07, but the record holds 4.736068, the mean
// of its neighbours 4.472136 and 5. The last distance, 26.925823, is still raw because no later
// sample is there to compare it with; kPressureWindow7 shows it evened out to 5.151544.
const float kPressureWindow6[] = {200.0f,      300.0f,    0.500000f,   0.0f,        210.500000f, 305.250000f,
                                  0.600000f,   4.472136f, 227.083344f, 313.625000f, 0.700000f,   4.736068f,
                                  232.666656f, 317.0f,    0.700000f,   5.0f,        239.0f,      321.0f,
                                  0.650000f,   5.830952f, 262.0f,      335.0f,      0.600000f,   26.925823f};
// The falling widths show the limit in the other direction: 3.429616, 3.367883, 3.307261 and
// 3.247730 shrink by a factor of about 0.982 from one to the next.
const float kPressureFit7[] = {
    210.500000f, 305.250000f, 3.322870f, 0.261528f, 227.083344f, 313.625000f, 3.330289f, 0.261528f,
    229.875000f, 315.312500f, -1.0f,     0.256697f, 232.326385f, 316.822906f, 3.439929f, 0.271003f,
    234.777771f, 318.333344f, -1.0f,     0.271003f, 236.888885f, 319.666656f, 3.429616f, 0.328042f,
    243.694443f, 323.833344f, 3.429616f, 0.328042f, 250.500000f, 328.0f,      3.367883f, 0.301260f,
    262.0f,      335.0f,      3.307261f, 0.283945f, 266.0f,      337.0f,      3.247730f, 0.283945f};
const float kPressureWindow7[] = {
    210.500000f, 305.250000f, 0.600000f, 4.472136f, 228.479172f, 314.468750f, 0.700000f, 4.736068f,
    232.496521f, 316.911438f, 0.700000f, 5.0f,      236.888885f, 319.666687f, 0.650000f, 5.830952f,
    262.0f,      335.0f,      0.600000f, 5.151544f, 266.0f,      337.0f,      0.500000f, 4.472136f};
const float kPressureFit8[] = {
    228.479172f, 314.468750f, 3.554064f, 0.256697f, 232.496521f, 316.911438f, 3.671986f, 0.256697f,
    234.692703f, 318.289062f, -1.0f,     0.271003f, 239.975983f, 321.533417f, 3.605890f, 0.328042f,
    245.259262f, 324.777802f, 3.540984f, 0.328042f, 253.629623f, 329.888885f, 3.477246f, 0.301260f,
    258.814819f, 332.944458f, 3.414656f, 0.301260f, 264.0f,      336.0f,      3.353192f, 0.322271f,
    266.0f,      337.0f,      -1.0f,     0.331675f, 270.0f,      340.0f,      3.292835f, 0.331675f};
const float kPressureWindow8[] = {
    228.479172f, 314.468750f, 0.700000f, 4.736068f, 233.594604f, 317.600250f, 0.700000f, 5.0f,
    238.432434f, 320.600037f, 0.650000f, 5.830952f, 253.629639f, 329.888916f, 0.600000f, 5.151544f,
    266.0f,      337.0f,      0.500000f, 5.075772f, 270.0f,      340.0f,      0.450000f, 5.0f};
const float kPressureFinish[] = {
    228.479172f, 314.468750f, 3.712236f, 0.256697f, 233.594604f, 317.600250f, 3.712236f, 0.256697f,
    236.013519f, 319.100159f, -1.0f,     0.271003f, 239.755844f, 321.398224f, 3.645416f, 0.328042f,
    243.498169f, 323.696320f, 3.579798f, 0.328042f, 248.563904f, 326.792633f, 3.515362f, 0.301260f,
    254.189362f, 330.118530f, 3.452085f, 0.301260f, 259.814819f, 333.444458f, 3.389948f, 0.322271f,
    266.0f,      337.0f,      3.328929f, 0.331675f, 270.0f,      340.0f,      3.269008f, 0.331675f};
// The zero width sits on the ninth point, at 130, 104. The tenth, at 132, 104, still carries a
// width of 1.166667, so a reader must stop at the zero and not look at the last point alone.
const float kHoverFit7[] = {
    107.500000f, 100.250000f, 2.510255f, 0.454545f, 111.750000f, 100.958328f, 2.510255f, 0.454545f,
    113.875000f, 101.312500f, -1.0f,     0.460815f, 116.270836f, 101.711807f, 2.503433f, 0.460815f,
    118.666664f, 102.111115f, -1.0f,     0.460815f, 121.333336f, 102.555557f, 2.503433f, 0.460815f,
    124.166664f, 103.027779f, 2.503433f, 0.460815f, 127.0f,      103.500000f, 2.503433f, 0.460815f,
    130.0f,      104.0f,      0.0f,      0.333333f, 132.0f,      104.0f,      1.166667f, 0.0f};

// An absolute tolerance. Neighbouring single-precision values are about 1.5e-5 apart between 128
// and 256 and about 3e-5 apart between 256 and 512, so this leaves room for a few roundings at the
// coordinates used in the tables.
constexpr double kTolerance = 1e-4;

// Fits come back as raw float buffers that the caller owns and releases with std::free. The
// default deleter of unique_ptr would use delete, which does not match, so Buffer needs this one.
struct FreeBuffer
{
    void operator()(float* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<float, FreeBuffer>;

// Compares a float buffer with a table whose length is taken from the array type, so a table
// cannot be passed with a wrong size. The first difference is described in why, with its index;
// index / 4 is the point and index % 4 the field.
template <size_t N>
bool matches(const float* actual, unsigned count, const float (&expected)[N], QString* why)
{
    // Must come before the loop: it keeps the loop from reading past a shorter buffer. It also
    // covers a missing fit, where the pointer is null and the count still 0, since no table is
    // empty.
    if (count != N) {
        *why = QString("count %1, expected %2").arg(count).arg(N);
        return false;
    }
    for (unsigned i = 0; i < N; ++i) {
        if (std::fabs(double(actual[i]) - double(expected[i])) > kTolerance) {
            *why = QString("value %1 is %2, expected %3")
                       .arg(i)
                       .arg(double(actual[i]), 0, 'f', 6)
                       .arg(double(expected[i]), 0, 'f', 6);
            return false;
        }
    }
    return true;
}

// A macro because QVERIFY2 returns from the function it stands in; inside a helper it would end
// only the helper and the test would run on. The actual expression is evaluated in a statement of
// its own before count is read. Calls such as COMPARE_FLOATS(fitter.getPoints(&windowCount),
// windowCount, ...) depend on this, because getPoints fills windowCount.
#define COMPARE_FLOATS(actual, count, expected)                                                              \
    do {                                                                                                     \
        QString why;                                                                                         \
        const float* values = actual;                                                                        \
        QVERIFY2(matches(values, count, expected, &why), qPrintable(why));                                   \
    } while (false)

// Copies the window out of the fitter, so that a state taken before an add can be compared with
// the state after it. Widening float to double is exact, so comparing two copies for equality is
// meaningful.
std::vector<double> window(CVloBezier& fitter)
{
    unsigned count = 0;
    const float* points = fitter.getPoints(&count);
    return std::vector<double>(points, points + count);
}

} // namespace

// Qt Test runs the private slots in turn. A slot whose name ends in _data is not a test: it fills
// the table for the slot of the same name, which then runs once per row and reads the row with
// QFETCH. The column names and types in the two must agree.
class TestBezier : public QObject
{
    Q_OBJECT

private slots:
    // The routine's Bézier points of a clamped cubic over six points against the weights of its
    // polar form on the knots 0, 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1.
    void cubicAgainstClosedForm()
    {
        // A row gives one Bézier point as a mix of the six control points and sums to 1. Row 3,
        // the first joint, is the middle of rows 2 and 5: half of (0, 1/2, 1/2, 0) plus half of
        // (0, 0, 2/3, 1/3) gives 1/4, 7/12 and 1/6. It appears again as row 4, and row 7 as row 8,
        // because toBeziers repeats the joint between two segments.
        static const double weights[12][6] = {{1, 0, 0, 0, 0, 0},
                                              {0, 1, 0, 0, 0, 0},
                                              {0, 0.5, 0.5, 0, 0, 0},
                                              {0, 0.25, 7.0 / 12, 1.0 / 6, 0, 0},
                                              {0, 0.25, 7.0 / 12, 1.0 / 6, 0, 0},
                                              {0, 0, 2.0 / 3, 1.0 / 3, 0, 0},
                                              {0, 0, 1.0 / 3, 2.0 / 3, 0, 0},
                                              {0, 0, 1.0 / 6, 7.0 / 12, 0.25, 0},
                                              {0, 0, 1.0 / 6, 7.0 / 12, 0.25, 0},
                                              {0, 0, 0, 0.5, 0.5, 0},
                                              {0, 0, 0, 0, 1, 0},
                                              {0, 0, 0, 0, 0, 1}};
        // The fixed seed draws the same control points on each run, so a failing round can be
        // repeated.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> coordinate(-2000.0, 2000.0);
        for (int round = 0; round < 100; ++round) {
            std::vector<double> control(12);
            for (double& c : control) {
                c = coordinate(random);
            }
            const VloBSpline spline(3, control);
            QVERIFY(spline.isValid());
            // The knots are compared exactly, so the interior ones must be the same doubles as the
            // quotients 1.0 / 3 and 2.0 / 3. The parentheses keep the commas of the braced list
            // from being taken as macro arguments.
            QCOMPARE(spline.knots(), (std::vector<double>{0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1}));
            const std::vector<double> bezier = spline.toBeziers();
            // Two interior knots give three segments of four points with two coordinates each: 3 *
            // 4 * 2 = 24.
            QCOMPARE(bezier.size(), size_t(24));
            for (int j = 0; j < 12; ++j) {
                double x = 0, y = 0;
                for (int i = 0; i < 6; ++i) {
                    x += weights[j][i] * control[2 * i];
                    y += weights[j][i] * control[2 * i + 1];
                }
                // Doubles near 2000 are about 2e-13 apart, so 1e-9 allows for rounding in the knot
                // insertions and still catches a wrong weight.
                QVERIFY(std::fabs(bezier[2 * j] - x) < 1e-9);
                QVERIFY(std::fabs(bezier[2 * j + 1] - y) < 1e-9);
            }
        }
    }

    void splineShapes()
    {
        // As many points as the order: one segment, the points themselves.
        const std::vector<double> four{0, 0, 1, 2, 3, 2, 4, 0};
        // Without interior knots there is nothing to insert and no arithmetic on the points, so
        // they can be compared exactly.
        QCOMPARE(VloBSpline(3, four).toBeziers(), four);
        // Too few points, or an odd count of coordinates, make no spline.
        QVERIFY(!VloBSpline(3, {0, 0, 1, 1, 2, 2}).isValid());
        QVERIFY(!VloBSpline(2, {0, 0, 1, 1, 2}).isValid());
        QVERIFY(VloBSpline(3, {0, 0, 1, 1, 2, 2}).toBeziers().empty());
    }

    // Quadratic over four points: knots 0, 0, 0, 1/2, 1, 1, 1 give [P0, P1, M] and [M, P2, P3]
    // with M the midpoint of P1 and P2; the repeated M is returned once.
    void fitQuadratic()
    {
        CVloBezier fitter;
        // The count passed with the points is in floats, not in points: 8 stands for four points.
        const float points[] = {0, 0, 10, 20, 30, 20, 40, 0};
        unsigned count = 0;
        Buffer out(fitter.fitQuadratic(points, 8, &count));
        // M is ((10 + 30) / 2, (20 + 20) / 2) = (20, 20). Two segments of three points share it,
        // which leaves five points, or ten floats.
        const float expected[] = {0, 0, 10, 20, 20, 20, 30, 20, 40, 0};
        COMPARE_FLOATS(out.get(), count, expected);

        // Three points are exactly the order of a quadratic: one segment, returned as it was
        // given.
        const float three[] = {0, 0, 5, 5, 10, 0};
        Buffer one(fitter.fitQuadratic(three, 6, &count));
        COMPARE_FLOATS(one.get(), count, three);

        // Four floats are two points, one fewer than a quadratic needs, so the result is null.
        Buffer none(fitter.fitQuadratic(points, 4, &count));
        QVERIFY(!none);
    }

    // A mouse stroke (width 1.5, pressure 1.0): nothing before six samples, then the fit of the
    // window, the pulled samples, the cut at the point nearest the second sample, the sliding
    // window, and the whole last fit at the end with the stroke's width.
    void mouseStroke()
    {
        CVloBezier fitter;
        // The start point is itself the first sample of the window. It keeps the pressure -1 it
        // was given, as the first record of kMouseWindow6 shows.
        fitter.start(100, 100, 1.5f, -1.0f);
        const float samples[][2] = {{110, 102}, {121, 106}, {131, 113}, {140, 122},
                                    {147, 133}, {151, 145}, {152, 158}};
        for (int i = 0; i < 4; ++i) {
            // An unlikely value to start from: it proves that an add without a fit leaves the
            // count alone instead of setting it to 0.
            unsigned count = 77;
            QVERIFY(!fitter.add(samples[i][0], samples[i][1], 1.0f, &count));
            QCOMPARE(count, 77u);
        }
        unsigned count = 0;
        // The fifth add brings the sixth sample and with it the first fit. Three cubic segments of
        // four points with two shared joints make ten points, or 40 floats.
        Buffer fit6(fitter.add(samples[4][0], samples[4][1], 1.0f, &count));
        COMPARE_FLOATS(fit6.get(), count, kMouseFit6);
        unsigned windowCount = 0;
        // The window is read after the add and already holds the pulled samples; the pull is a
        // part of add, not of fetch.
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kMouseWindow6);
        unsigned drawn = 0;
        // The result counts floats, so 8 means that the first two points are to be drawn. The rest
        // of this fit is provisional: the next fit starts near the cut, at 112.75, 103, and covers
        // that stretch again.
        fitter.fetch(fit6.get(), count, false, &drawn);
        QCOMPARE(drawn, 8u);

        count = 0;
        Buffer fit7(fitter.add(samples[5][0], samples[5][1], 1.0f, &count));
        COMPARE_FLOATS(fit7.get(), count, kMouseFit7);
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kMouseWindow7);
        fitter.fetch(fit7.get(), count, false, &drawn);
        QCOMPARE(drawn, 8u);

        count = 0;
        Buffer fit8(fitter.add(samples[6][0], samples[6][1], 1.0f, &count));
        COMPARE_FLOATS(fit8.get(), count, kMouseFit8);
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kMouseWindow8);

        count = 0;
        // No fetch was made for the eighth sample's fit, and the last fit still starts at that
        // fit's first point, so the end of the stroke is returned as a whole.
        Buffer last(fitter.finish(&count));
        COMPARE_FLOATS(last.get(), count, kMouseFinish);
    }

    // A pen with pressure (width 3): widths from pressure and speed, limited in their change,
    // points too close to the last kept one marked -1, the fetch cut moving the kept width.
    void pressureStroke()
    {
        CVloBezier fitter;
        fitter.start(200, 300, 3.0f, 0.5f);
        // The columns are x, y and pressure. The second step is about 29 long between steps of
        // about 4.5 and 5, which gives the distance filter a spike to work on.
        const float samples[][3] = {{204, 302, 0.6f}, {230, 315, 0.7f}, {234, 318, 0.7f}, {239, 321, 0.65f},
                                    {262, 335, 0.6f}, {266, 337, 0.5f}, {270, 340, 0.45f}};
        unsigned count = 0;
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!fitter.addWithPressure(samples[i][0], samples[i][1], samples[i][2], &count));
        }
        Buffer fit6(fitter.addWithPressure(samples[4][0], samples[4][1], samples[4][2], &count));
        COMPARE_FLOATS(fit6.get(), count, kPressureFit6);
        unsigned windowCount = 0;
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kPressureWindow6);
        unsigned drawn = 0;
        // This call does more than count: the kept width moves to the cut, and the widths in
        // kPressureFit7 build on it. Leaving it out would change the later tables, not just the
        // drawn count.
        fitter.fetch(fit6.get(), count, false, &drawn);
        QCOMPARE(drawn, 8u);

        count = 0;
        Buffer fit7(fitter.addWithPressure(samples[5][0], samples[5][1], samples[5][2], &count));
        COMPARE_FLOATS(fit7.get(), count, kPressureFit7);
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kPressureWindow7);
        fitter.fetch(fit7.get(), count, false, &drawn);
        QCOMPARE(drawn, 8u);

        count = 0;
        Buffer fit8(fitter.addWithPressure(samples[6][0], samples[6][1], samples[6][2], &count));
        COMPARE_FLOATS(fit8.get(), count, kPressureFit8);
        COMPARE_FLOATS(fitter.getPoints(&windowCount), windowCount, kPressureWindow8);
        fitter.fetch(fit8.get(), count, false, &drawn);
        // One point this time, where the two cuts before took two: the cut follows from the
        // positions of the points and is not a fixed number.
        QCOMPARE(drawn, 4u);

        count = 0;
        Buffer last(fitter.finish(&count));
        COMPARE_FLOATS(last.get(), count, kPressureFinish);
    }

    // A hovering sample (pressure 0) close to the last one gets width 0; the hover fetch keeps
    // the points up to and including it.
    void hoverEndsStroke()
    {
        CVloBezier fitter;
        fitter.start(100, 100, 2.0f, 0.8f);
        const float samples[][3] = {{106, 100, 0.8f}, {112, 101, 0.8f}, {118, 102, 0.8f},
                                    {124, 103, 0.8f}, {130, 104, 0.8f}, {132, 104, 0.0f}};
        unsigned count = 0;
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!fitter.addWithPressure(samples[i][0], samples[i][1], samples[i][2], &count));
        }
        Buffer fit6(fitter.addWithPressure(samples[4][0], samples[4][1], samples[4][2], &count));
        unsigned drawn = 0;
        // The hover flag alone changes nothing: with no hovering sample yet, the cut takes two
        // points as in the strokes above.
        fitter.fetch(fit6.get(), count, true, &drawn);
        QCOMPARE(drawn, 8u);
        count = 0;
        Buffer fit7(fitter.addWithPressure(samples[5][0], samples[5][1], samples[5][2], &count));
        COMPARE_FLOATS(fit7.get(), count, kHoverFit7);
        // Index 34 is 4 * 8 + 2, the width of the ninth point. It is compared exactly here, since
        // the table comparison would also accept a tiny nonzero width.
        QCOMPARE(fit7.get()[34], 0.0f);
        fitter.fetch(fit7.get(), count, true, &drawn);
        // 36 floats are nine points: the zero-width point is included and the tenth is left out.
        QCOMPARE(drawn, 36u);
    }

    // The first two rows pin the border: with width 1.5, a pressed sample exactly 1.5 away is
    // still dropped and one 1.6 away is taken. With pressure 0 or -1 even a sample on the same
    // spot is taken.
    void rejection_data()
    {
        QTest::addColumn<float>("pressure");
        QTest::addColumn<float>("step");
        QTest::addColumn<bool>("taken");
        QTest::newRow("pressed, within width") << 1.0f << 1.5f << false;
        QTest::newRow("pressed, beyond width") << 1.0f << 1.6f << true;
        QTest::newRow("no pressure, same point") << -1.0f << 0.0f << true;
        QTest::newRow("hover, same point") << 0.0f << 0.0f << true;
    }
    void rejection()
    {
        QFETCH(float, pressure);
        QFETCH(float, step);
        QFETCH(bool, taken);
        CVloBezier fitter;
        fitter.start(10, 10, 1.5f, pressure);
        unsigned count = 0;
        // Two samples are too few for a fit, so this is normally a null pointer, which std::free
        // accepts.
        std::free(fitter.add(10 + step, 10, pressure, &count));
        // Eight floats are the start and the new sample; four are the start alone.
        QCOMPARE(window(fitter).size(), size_t(taken ? 8 : 4));
    }

    // A distance above or below both neighbours becomes their mean. The samples 0, 2, 12, 14 have
    // the raw distances 0, 2, 10, 2, and the 10 becomes (2 + 2) / 2 = 2. In the dip row the raw 2
    // between two tens becomes 10.
    void spacingFilter_data()
    {
        QTest::addColumn<QVector<float>>("xs");
        QTest::addColumn<QVector<double>>("distances");
        QTest::newRow("spike evened out") << QVector<float>{2, 12, 14} << QVector<double>{0, 2, 2, 2};
        QTest::newRow("dip evened out")
            << QVector<float>{10, 20, 22, 32} << QVector<double>{0, 10, 10, 10, 10};
        // The first sample's distance is 0 and takes part like any other.
        QTest::newRow("after the first sample") << QVector<float>{10, 12} << QVector<double>{0, 1, 2};
        // The raw distances 0, 2, 4, 6 hold no peak and no dip, and the last one has no right
        // neighbour, so nothing changes.
        QTest::newRow("growing stays") << QVector<float>{2, 6, 12} << QVector<double>{0, 2, 4, 6};
    }
    void spacingFilter()
    {
        QFETCH(QVector<float>, xs);
        QFETCH(QVector<double>, distances);
        CVloBezier fitter;
        fitter.start(0, 0, 1.5f, -1.0f);
        unsigned count = 0;
        for (float x : xs) {
            // The rows have at most four samples besides the start, so no fit is made and there is
            // no buffer to release.
            QVERIFY(!fitter.add(x, 0, -1.0f, &count));
        }
        const std::vector<double> w = window(fitter);
        for (int i = 0; i < distances.size(); ++i) {
            QCOMPARE(w[4 * i + 3], distances[i]);
        }
    }

    // A turn back by four octants that keeps its new direction: the turning sample stays where
    // the fit found it; on a straight stroke the same sample is pulled.
    void cornerStaysInPlace_data()
    {
        QTest::addColumn<bool>("corner");
        QTest::newRow("zigzag") << true;
        QTest::newRow("straight") << false;
    }
    void cornerStaysInPlace()
    {
        QFETCH(bool, corner);
        CVloBezier fitter;
        fitter.start(0, 0, 1.5f, -1.0f);
        // Both strokes share the first two samples and the same y values. Only the sign of the x
        // steps after 20 differs, so a different outcome comes from the turn.
        const float zigzag[][2] = {{10, 0}, {20, 0}, {10, 1}, {0, 2}, {-10, 3}, {-20, 4}};
        const float straight[][2] = {{10, 0}, {20, 0}, {30, 1}, {40, 2}, {50, 3}, {60, 4}};
        // Both arrays have six rows, which lets the conditional give a reference to one array
        // type; a row added to one must be added to the other.
        const auto& samples = corner ? zigzag : straight;
        unsigned count = 0;
        for (int i = 0; i < 5; ++i) {
            std::free(fitter.add(samples[i][0], samples[i][1], -1.0f, &count));
        }
        // Taken after the first fit, so any pull made by that fit is already in it. The comparison
        // below measures the second fit alone.
        const std::vector<double> before = window(fitter);
        count = 0;
        std::free(fitter.add(samples[5][0], samples[5][1], -1.0f, &count));
        const std::vector<double> after = window(fitter);
        // The sample that was the window's fourth is now its third.
        const bool kept = after[8] == before[12] && after[9] == before[13];
        QCOMPARE(kept, corner);
    }

    // Pressure scales the width: width 3 starts at 3.0 with pressure 0.5 in kPressureFit6 and at
    // 4.25 with pressure 1 here.
    void widthModelFirstPoint_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("pressure");
        QTest::addColumn<float>("first");
        QTest::newRow("W 3, p 1") << 3.0f << 1.0f << 4.25f;
        QTest::newRow("below 1 becomes 1.1") << 0.5f << 0.5f << 1.1f;
    }
    void widthModelFirstPoint()
    {
        QFETCH(float, width);
        QFETCH(float, pressure);
        QFETCH(float, first);
        CVloBezier fitter;
        fitter.start(0, 0, width, pressure);
        unsigned count = 0;
        Buffer out;
        for (int i = 1; i <= 5; ++i) {
            // The first four calls return null and the fifth, with the start the sixth sample,
            // returns the fit. Its first width has not been limited by a fetch, so it shows the
            // width model directly.
            out.reset(fitter.addWithPressure(10.0f * i, 3.0f * i, pressure, &count));
        }
        QVERIFY(out);
        QVERIFY(std::fabs(out.get()[2] - first) < 1e-5);
    }

    // One to six samples end as the raw samples, with the stroke width or the kept width.
    void shortStrokes_data()
    {
        // The pressure row ends with 1.528679 and not with the stroke's 1.5: its one fit was
        // fetched, and that moved the kept width.
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("pressure");
        QTest::addColumn<float>("width");
        QTest::newRow("one sample") << 1 << false << 1.5f;
        QTest::newRow("three samples") << 3 << false << 1.5f;
        QTest::newRow("six samples") << 6 << false << 1.5f;
        QTest::newRow("six with pressure: kept width") << 6 << true << 1.528679f;
    }
    void shortStrokes()
    {
        QFETCH(int, samples);
        QFETCH(bool, pressure);
        QFETCH(float, width);
        CVloBezier fitter;
        fitter.start(0, 0, 1.5f, pressure ? 0.5f : -1.0f);
        // The loop starts at 1 because start has already given the first sample.
        for (int i = 1; i < samples; ++i) {
            unsigned count = 0;
            Buffer out(pressure ? fitter.addWithPressure(8.0f * i, 0, 0.5f, &count)
                                : fitter.add(8.0f * i, 0, 1.0f, &count));
            unsigned drawn = 0;
            // Before the sixth sample out is null and count is 0, so this also relies on fetch
            // accepting an empty fit.
            fitter.fetch(out.get(), count, false, &drawn);
        }
        unsigned count = 0;
        Buffer last(fitter.finish(&count));
        // Six samples give 24 floats here, not the 40 of a fit: a stroke this short ends as its
        // samples and not as a curve.
        QCOMPARE(count, unsigned(4 * samples));
        // The positions are compared with the window and not with 8 * i, because the fit at the
        // sixth sample may have moved them.
        const std::vector<double> w = window(fitter);
        for (int i = 0; i < samples; ++i) {
            QCOMPARE(last.get()[4 * i], float(w[4 * i]));
            QCOMPARE(last.get()[4 * i + 1], float(w[4 * i + 1]));
            QVERIFY2(std::fabs(last.get()[4 * i + 2] - width) < 1e-4,
                     qPrintable(QString::number(last.get()[4 * i + 2])));
            QCOMPARE(last.get()[4 * i + 3], 0.0f);
        }
    }

    // A stroke without pressure keeps the stroke width through its last fit: the width model
    // would have given it zero widths there and cut its end off.
    void noPressureKeepsLastSegment()
    {
        CVloBezier fitter;
        fitter.start(0, 0, 1.5f, -1.0f);
        unsigned count = 0;
        // With the start these are nine samples, so fits come back from the fifth add on and the
        // window slides three times. The y values 1, 4, 2, 2, 4, 1, 0, 1 keep the stroke from
        // being a straight line.
        for (int i = 1; i <= 8; ++i) {
            count = 0;
            Buffer out(fitter.add(10.0f * i, float((i * i) % 7), -1.0f, &count));
            if (out) {
                unsigned drawn = 0;
                fitter.fetch(out.get(), count, false, &drawn);
            }
        }
        count = 0;
        Buffer last(fitter.finish(&count));
        // Ten points: the whole last fit, with nothing cut off its end.
        QCOMPARE(count, 40u);
        for (unsigned i = 0; i < count; i += 4) {
            QCOMPARE(last.get()[i + 2], 1.5f);
        }
    }

    void finishEmptyAndFetchBounds()
    {
        CVloBezier fitter;
        unsigned count = 5;
        // finish without a start has no samples to return: the result is null and the count stays
        // at 5. The two fetch calls below, with a null fit and with a count of 0, must leave it
        // alone too.
        QVERIFY(!fitter.finish(&count));
        QCOMPARE(count, 5u);
        fitter.fetch(nullptr, 8, false, &count);
        QCOMPARE(count, 5u);
        const float points[] = {1, 1, 1, 0};
        fitter.fetch(points, 0, false, &count);
        QCOMPARE(count, 5u);

        // The first output point already farther than the search start: all of it is drawn.
        fitter.start(0, 0, 1.0f, -1.0f);
        std::free(fitter.add(3000, 0, -1.0f, &count));
        // The second sample is at x = 3000, so these points are 2000, 3000 and 4000 away from it.
        // With no point near enough to cut at, the answer must be 12, not 0.
        const float far[] = {5000, 0, 1, 0, 6000, 0, 1, 0, 7000, 0, 1, 0};
        count = 0;
        fitter.fetch(far, 12, false, &count);
        QCOMPARE(count, 12u);
    }
};

// Needs no window system: the fitter is plain arithmetic. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBezier)
#include "tst_bezier.moc"
