#include "VloProgramEnd.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

enum class Stage
{
    Running,
    Stopping,
    StoppedAll,
    StoppedWithThreadLeft
};

VloProgramEnd::Stop& stopFunction()
{
    // Never destroyed: the hook may run after the static objects' destructors have begun.
    static auto* stop = new VloProgramEnd::Stop;
    return *stop;
}

std::atomic<Stage> g_stage{Stage::Running};
std::atomic<bool> g_hookRan{false};

[[noreturn]] void endAtOnce(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

// Runs the stop the first time only; whether every thread has ended.
bool stopOnce(int status)
{
    Stage expected = Stage::Running;
    if (!g_stage.compare_exchange_strong(expected, Stage::Stopping)) {
        // A second end while the first still stops the services (an exit() from another
        // thread, or from inside the stop): the first has the bounds in hand.
        if (expected == Stage::Stopping)
            endAtOnce(status);
        return expected == Stage::StoppedAll;
    }
    const VloProgramEnd::Stop& stop = stopFunction();
    const bool ended = !stop || stop();
    g_stage = ended ? Stage::StoppedAll : Stage::StoppedWithThreadLeft;
    return ended;
}

void onExit(int status, void*)
{
    if (g_hookRan.exchange(true))
        return;
    const bool ended = stopOnce(status);
    if (!ended || QCoreApplication::instance())
        endAtOnce(status);
}

} // namespace

namespace VloProgramEnd {

void install(Stop stop)
{
    stopFunction() = std::move(stop);
    ::on_exit(onExit, nullptr);
}

int finish(int status)
{
    if (!stopOnce(status))
        endAtOnce(status);
    return status;
}

} // namespace VloProgramEnd
