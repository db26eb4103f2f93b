/*
 * Measures from a thread of its own how long a window takes to answer pings. run() repeats until
 * stop() and books each result under m_mutex, which setPhase() and the getters take too, so a test
 * can use them while pings go on.
 */
#include "VloBoardPinger.h"

#include "VloWait.h"
#include "VloWindowPing.h"

#include <algorithm>
#include <chrono>

// The thread starts here, so m_thread must stay the last member declared: run() uses the others at
// once.
VloBoardPinger::VloBoardPinger(xcb_window_t window, int giveUpMs, qint64 lateMs)
    : m_window(window), m_giveUpMs(giveUpMs), m_lateMs(lateMs), m_thread([this] { run(); })
{
}

VloBoardPinger::~VloBoardPinger()
{
    stop();
}

void VloBoardPinger::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void VloBoardPinger::setPhase(const QString& phase)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_phase = phase;
}

int VloBoardPinger::pings() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_pings;
}

qint64 VloBoardPinger::worstMs() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_worstMs;
}

QStringList VloBoardPinger::late() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_late;
}

QStringList VloBoardPinger::unanswered() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_unanswered;
}

bool VloBoardPinger::settle() const
{
    // The first ping to finish may have been sent before this call; the second was sent after it.
    // With 5 counted, 7 is awaited.
    const int mark = pings() + 2;
    return VloWait::until([&] { return pings() >= mark; }, 2 * m_giveUpMs);
}

void VloBoardPinger::run()
{
    VloWindowPing ping;
    while (!m_stop) {
        if (ping.isViewable(m_window)) {
            const qint64 answered = ping.ping(m_window, m_giveUpMs);
            // An unanswered ping counts with the full waiting time, so it is also listed as late
            // when m_giveUpMs exceeds m_lateMs.
            const qint64 ms = answered < 0 ? m_giveUpMs : answered;
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_pings;
            m_worstMs = std::max(m_worstMs, ms);
            const QString what = QStringLiteral("%1 ms while %2").arg(ms).arg(m_phase);
            if (answered < 0)
                m_unanswered << what;
            if (ms > m_lateMs)
                m_late << what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
