#pragma once

#include "VloWait.h"

#include <QString>

class QProcess;

// A program a test started, as the test's checks see it: nothing to say while it runs; once it
// has ended, how (its exit code, or the signal that ended it) and the last lines it printed, so
// that a check fails naming a crash rather than a file that never came or a wait that ran out.
class VloProgramCheck
{
public:
    // Empty while `process` runs (or starts); otherwise how it ended, with the last `lines` lines
    // of the output it left unread on each channel.
    static QString ended(QProcess& process, int lines = 20);
    // How a program that has ended ended: "exit code 3", or "signal 6 (Aborted), status 134".
    static QString status(const QProcess& process);
};

// Fails the test, naming the program's status and last lines, when `process` no longer runs.
#define VLO_VERIFY_RUNNING(process)                                                                          \
    do {                                                                                                     \
        const QString vlo_ended = VloProgramCheck::ended(process);                                           \
        if (!QTest::qVerify(vlo_ended.isEmpty(), #process " runs", qPrintable(vlo_ended), __FILE__,          \
                            __LINE__))                                                                       \
            return;                                                                                          \
    } while (false)

// Waits up to `timeoutMs` until `expr` holds while `process` runs. Fails as soon as the program
// ends first, naming its status and last lines, or when the bound has passed.
#define VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(process, expr, timeoutMs)                                        \
    do {                                                                                                     \
        bool vlo_held = false;                                                                               \
        VloWait::until(                                                                                      \
            [&]() { return (vlo_held = bool(expr)) || !VloProgramCheck::ended(process).isEmpty(); },         \
            timeoutMs);                                                                                      \
        if (!vlo_held)                                                                                       \
            VLO_VERIFY_RUNNING(process);                                                                     \
        if (!QTest::qVerify(vlo_held, #expr, VloWait::ranOut(timeoutMs).constData(), __FILE__, __LINE__))    \
            return;                                                                                          \
    } while (false)

#define VLO_TRY_VERIFY_RUNNING(process, expr)                                                                \
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(process, expr, VloWait::kChildWaitMs)
