#include "VloProgramEnd.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What the libraries' exit handlers and the static objects' destructors may take after the stop.
constexpr std::chrono::milliseconds kAfterStop{5000};

enum class Stage
{
    Running,
    Stopping,
    StoppedAll,
    StoppedWithThreadLeft
};

VloProgramEnd::Stop& stopFunction()
{
    // Never destroyed: an exit() may come after the static objects' destructors have begun.
    static auto* stop = new VloProgramEnd::Stop;
    return *stop;
}

std::atomic<std::chrono::milliseconds::rep> g_stopBoundMs{0};

std::mutex g_claimMutex;
// The thread that ends the program, the status it ends it with, and when a caller that waits for
// that end stops waiting: set once, by the first to reach finish() or exit().
std::thread::id g_owner;
int g_ownerStatus = 0;
Clock::time_point g_waitEnd;
std::atomic<Stage> g_stage{Stage::Running};

[[noreturn]] void endAtOnce(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

// Whether this thread ends the program; claims the end with `status` when nobody has yet.
bool ownsTheEnd(int status)
{
    const std::lock_guard<std::mutex> lock(g_claimMutex);
    if (g_owner == std::thread::id()) {
        g_owner = std::this_thread::get_id();
        g_ownerStatus = status;
        g_waitEnd = Clock::now() + std::chrono::milliseconds(g_stopBoundMs.load()) + kAfterStop;
    }
    return g_owner == std::this_thread::get_id();
}

// Another thread ends the program, within its bounds, and then the process: this one must not
// go on meanwhile (an exit() of its own would run the libraries' exit handlers beside it). An
// owner that overruns its bounds does not keep it here: the process ends with the owner's status.
// No flush: the owner may hold a stream's lock.
[[noreturn]] void waitForTheEnd()
{
    Clock::time_point waitEnd;
    int status = 0;
    {
        const std::lock_guard<std::mutex> lock(g_claimMutex);
        waitEnd = g_waitEnd;
        status = g_ownerStatus;
    }
    while (Clock::now() < waitEnd)
        std::this_thread::sleep_until(waitEnd);
    ::_exit(status);
}

// Runs the stop the first time only; whether every thread has ended.
bool stopOnce(int status)
{
    if (!ownsTheEnd(status))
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

// The C library's exit, which runs the exit handlers and the static objects' destructors.
[[noreturn]] void libraryExit(int status)
{
    using Exit = void (*)(int);
    // The next definition after this program's own: the C library's.
    const auto next = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    if (next)
        next(status);
    endAtOnce(status);
}

} // namespace

namespace VloProgramEnd {

void install(Stop stop, std::chrono::milliseconds bound)
{
    stopFunction() = std::move(stop);
    g_stopBoundMs = bound.count();
}

int finish(int status)
{
    if (!stopOnce(status))
        endAtOnce(status);
    return status;
}

void exit(int status)
{
    const Stage before = g_stage.load();
    const bool ended = stopOnce(status);
    // The owner again, from an exit handler or a destructor once the libraries' end has begun.
    if (before != Stage::Running)
        endAtOnce(status);
    if (!ended || QCoreApplication::instance())
        endAtOnce(status);
    libraryExit(status);
}

} // namespace VloProgramEnd
