#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// The recording's own time: runs while recording, stands still while paused. Both capture
// threads stamp their frames with it, so a pause leaves no gap in the file and the picture and
// the sound stay together.
class RecordClock
{
public:
    void start();
    void pause();
    void resume();
    // Stops for good; the time keeps its last value.
    void stop();

    bool isRunning() const;
    int64_t activeMicroseconds() const;

private:
    using Clock = std::chrono::steady_clock;

    mutable std::mutex m_mutex;
    Clock::time_point m_runningSince;
    int64_t m_accumulatedUs = 0;
    bool m_running = false;
};
