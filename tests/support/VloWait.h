#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>

// The bounds of the tests' waits, and waits that report at once.
//
// A wait ends as soon as its condition holds; its bound only decides when a wait that would never
// end fails. The bounds are generous, since a busy machine slows everything, and all lie well
// inside QtTest's limit of a test function (QTEST_FUNCTION_TIMEOUT, from the test's TIMEOUT), so a
// wait that runs out fails at its own line instead of ending the program with "Test function timed
// out".
//
// VLO_TRY_VERIFY, VLO_TRY_VERIFY2 and VLO_TRY_COMPARE wait up to kWaitMs, their _WITH_TIMEOUT forms
// up to a bound of the caller's; either fails as soon as the bound has passed. (QtTest's QTRY_*
// macros wait their bound, then up to twice as long again before they report, counting the steps
// they meant to sleep rather than the time that went by.)
namespace VloWait {

// How much slower than a plain build this build runs: more than 1 in a sanitizer build. The bounds
// below, and the tests' time limits, are multiplied by it; the programs' own bounds are not.
constexpr int kTimeScale = VLO_TEST_TIME_SCALE;

// Whatever the test's own process does within moments when idle: a queued signal, a window, a
// page's script, a worker thread.
constexpr int kWaitMs = 20000 * kTimeScale;
// A program the test started: its start, its windows and its answers.
constexpr int kChildWaitMs = 30000 * kTimeScale;
// Long work on the disk: a storage engine's queue running dry.
constexpr int kDiskWaitMs = 60000 * kTimeScale;
// A whole run of LibreOffice, the document converter: its first start makes a new profile, which
// takes tens of seconds on a busy machine (80 s at a load of 70 on 8 cores). The converters give
// it 180 s of their own before they end it; a test waits for that and the slack, so that it
// fails only where the converter would give up too.
constexpr int kOfficeWaitMs = 190000;
// What a busy machine may add to a time the product itself promises (a program's end within its
// own bound after SIGTERM, say): a test of such a promise waits for the product's own constant
// plus this, and so shows the promise kept without timing it.
constexpr int kSlackMs = 10000 * kTimeScale;
// What a busy machine may add to a moment of a program's own drawing (a turn answered on screen, a
// timer's repaint): its GUI thread waiting for a processor behind the load, then drawing. Small
// beside kSlackMs, so that a test of a bound of a few hundred milliseconds still tells it kept
// from missed.
constexpr int kPaintSlackMs = 600 * kTimeScale;

// How often a condition is tried again, events processed in between.
constexpr int kStepMs = 20;

// Waits until `condition` holds or `timeoutMs` have passed, processing events; whether it held.
template <typename Condition> bool until(Condition condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(kStepMs);
    }
    return true;
}

// What a failed wait adds to its check's message.
inline QByteArray ranOut(int timeoutMs)
{
    return "still so after waiting " + QByteArray::number(timeoutMs) + " ms";
}

} // namespace VloWait

#define VLO_TRY_VERIFY2_WITH_TIMEOUT(expr, message, timeoutMs)                                               \
    do {                                                                                                     \
        const bool vlo_held = VloWait::until([&]() { return bool(expr); }, timeoutMs);                       \
        if (!QTest::qVerify(vlo_held, #expr, message, __FILE__, __LINE__))                                   \
            return;                                                                                          \
    } while (false)

#define VLO_TRY_VERIFY_WITH_TIMEOUT(expr, timeoutMs)                                                         \
    VLO_TRY_VERIFY2_WITH_TIMEOUT(expr, VloWait::ranOut(timeoutMs).constData(), timeoutMs)

// Compares the last value it read, as QCOMPARE does, without reading it once more.
#define VLO_TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeoutMs)                                            \
    do {                                                                                                     \
        const QDeadlineTimer vlo_deadline(timeoutMs);                                                        \
        for (;;) {                                                                                           \
            const auto vlo_value = actual;                                                                   \
            if (vlo_value == (expected) || vlo_deadline.hasExpired()) {                                      \
                if (!QTest::qCompare(vlo_value, expected, #actual, #expected, __FILE__, __LINE__))           \
                    return;                                                                                  \
                break;                                                                                       \
            }                                                                                                \
            QTest::qWait(VloWait::kStepMs);                                                                  \
        }                                                                                                    \
    } while (false)

#define VLO_TRY_VERIFY(expr) VLO_TRY_VERIFY_WITH_TIMEOUT(expr, VloWait::kWaitMs)
#define VLO_TRY_VERIFY2(expr, message) VLO_TRY_VERIFY2_WITH_TIMEOUT(expr, message, VloWait::kWaitMs)
#define VLO_TRY_COMPARE(actual, expected) VLO_TRY_COMPARE_WITH_TIMEOUT(actual, expected, VloWait::kWaitMs)
