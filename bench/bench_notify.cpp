// Fires pen samples for 60 nodes at one listener and reports firings per second and whether a
// firing allocates.
#include "VelloDeviceDefine.h"
#include "VloNotify.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

static std::atomic<long long> g_allocations{0};

// Replaces the global allocator for the whole program, so library allocations made through plain
// new are counted too, not just those in this file.
void* operator new(std::size_t size)
{
    ++g_allocations;
    // malloc(0) may return null, which would be taken for exhaustion, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// Node 3 with x = 300 adds 303 to the long long that user points at.
static void onSample(int node, void* data, void* user)
{
    auto* sum = static_cast<long long*>(user);
    *sum += node + static_cast<const pen_info*>(data)->x;
}

int main()
{
    long long sum = 0;
    AddNotify(NOTIFY_TYPE_MASS_DATA, onSample, &sum);
    pen_info samples[60] = {};
    for (int n = 0; n < 60; ++n)
        samples[n].x = static_cast<uint16_t>(n * 100);

    const long long rounds = 200000; // 12 million firings
    // Runs before the counter is read, so one-time allocations of a first firing stay out of the
    // result; node 0 with x = 0 adds nothing to sum.
    ExecNotifyMassData(0, &samples[0]); // warm up
    const long long allocBefore = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (long long r = 0; r < rounds; ++r) {
        for (int n = 0; n < 60; ++n)
            ExecNotifyMassData(n, &samples[n]);
    }
    const auto end = std::chrono::steady_clock::now();
    const long long allocs = g_allocations.load() - allocBefore;
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double firings = double(rounds) * 60.0;

    std::printf("firings:            %.0f\n", firings);
    std::printf("seconds:            %.3f\n", seconds);
    std::printf("firings per second: %.0f\n", firings / seconds);
    std::printf("ns per firing:      %.1f\n", seconds * 1e9 / firings);
    std::printf("allocations during firing: %lld (%s)\n", allocs, allocs == 0 ? "none per firing" : "ALLOCATES");
    // One full round adds 101 * (0 + ... + 59) = 178770, so a zero sum means the listener added
    // nothing and the run fails.
    return sum == 0 ? 1 : 0;
}
