#pragma once

// The resident memory of this process, for tests that bound what one call may add to it. start()
// resets the kernel's peak (clear_refs), so that peakGrowthKb() afterwards is the highest resident
// size reached since then less the size at the start, however briefly the call held it.
class VloResidentMemory
{
public:
    // Resets the peak to the present size and notes that size; false when the kernel refused.
    bool start();
    // Why a test that needs start() is skipped where it fails: not every kernel has the reset.
    static constexpr const char* kNoPeakReset =
        "the kernel cannot reset the peak resident size (/proc/self/clear_refs)";
    // The peak resident size since start(), less the size at start(), in kB; -1 when unreadable.
    long peakGrowthKb() const;

    // A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when absent.
    static long statusKb(const char* field);

private:
    long m_startKb = -1;
};
