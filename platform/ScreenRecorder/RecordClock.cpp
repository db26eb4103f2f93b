/*
 * Adds up the stretches between start or resume and pause, under a mutex because several threads
 * read it. Started at 0 s, paused at 5 s and resumed at 8 s, it reads 7 s at 10 s.
 */
#include "RecordClock.h"

void RecordClock::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accumulatedUs = 0;
    m_runningSince = Clock::now();
    m_running = true;
}

void RecordClock::pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running)
        return;
    m_accumulatedUs +=
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_runningSince).count();
    m_running = false;
}

void RecordClock::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Resetting the start point of a running stretch would lose the time already run.
    if (m_running)
        return;
    m_runningSince = Clock::now();
    m_running = true;
}

void RecordClock::stop()
{
    pause();
}

bool RecordClock::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int64_t RecordClock::activeMicroseconds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running)
        return m_accumulatedUs;
    return m_accumulatedUs +
           std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_runningSince).count();
}
