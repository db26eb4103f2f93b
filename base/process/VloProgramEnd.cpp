#include "VloProgramEnd.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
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

std::mutex g_claimMutex;
// The thread that ends the program: the first to reach finish() or the hook.
std::thread::id g_owner;
std::atomic<Stage> g_stage{Stage::Running};

[[noreturn]] void endAtOnce(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

// Another thread ends the program, within its bounds, and then the process: this one must not
// go on meanwhile (an exit() of its own would run the libraries' exit handlers beside it).
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

// Whether this thread ends the program; claims the end when nobody has yet.
bool ownsTheEnd()
{
    const std::lock_guard<std::mutex> lock(g_claimMutex);
    if (g_owner == std::thread::id())
        g_owner = std::this_thread::get_id();
    return g_owner == std::this_thread::get_id();
}

// Runs the stop the first time only; whether every thread has ended.
bool stopOnce(int status)
{
    if (!ownsTheEnd())
        waitForTheEnd();
    switch (g_stage.load()) {
    case Stage::Running:
        break;
    case Stage::Stopping:
        // An exit() from inside the stop.
        endAtOnce(status);
    case Stage::StoppedAll:
        return true;
    case Stage::StoppedWithThreadLeft:
        return false;
    }
    g_stage = Stage::Stopping;
    const VloProgramEnd::Stop& stop = stopFunction();
    const bool ended = !stop || stop();
    g_stage = ended ? Stage::StoppedAll : Stage::StoppedWithThreadLeft;
    return ended;
}

void onExit(int status, void*)
{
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
