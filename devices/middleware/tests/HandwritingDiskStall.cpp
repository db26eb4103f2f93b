/*
 * Replaces linkat() and rename() for the test program with versions that first wait while the
 * target path ends in a chosen suffix, then call the real function. An empty suffix means no
 * stall; the suffix and the count of waiting calls share one mutex.
 */
#include "HandwritingDiskStall.h"

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::string g_suffix;
int g_held = 0;

void holdWhileStalled(const char* target)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    const size_t length = target ? std::strlen(target) : 0;
    if (g_suffix.empty() || length < g_suffix.size() ||
        g_suffix.compare(0, std::string::npos, target + length - g_suffix.size()) != 0)
        return;
    ++g_held;
    // Waiting gives up the mutex, so held() and release() can be called meanwhile.
    g_changed.wait(lock, [] { return g_suffix.empty(); });
    --g_held;
}

} // namespace

namespace HandwritingDiskStall {

void stall(int deviceId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The leading underscore keeps pens apart: "_7.tmp" matches "3_7.tmp" but not "3_17.tmp". A
    // later call replaces the suffix, so one pen stalls at a time.
    g_suffix = "_" + std::to_string(deviceId) + ".tmp";
}

void release()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_suffix.clear();
    g_changed.notify_all();
}

int held()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_held;
}

} // namespace HandwritingDiskStall

extern "C" __attribute__((visibility("default"))) int linkat(int fromDir, const char* from, int toDir,
                                                             const char* to, int flags)
{
    holdWhileStalled(to);
    using Linkat = int (*)(int, const char*, int, const char*, int);
    // RTLD_NEXT finds the definition after this one; calling linkat() by name would come back
    // here.
    static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    return real(fromDir, from, toDir, to, flags);
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    holdWhileStalled(to);
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}
