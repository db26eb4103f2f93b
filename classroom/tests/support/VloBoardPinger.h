#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

#include <xcb/xcb.h>

// Pings a window one ping after the other, from a thread and a connection to the X server of
// its own, while the window is viewable, as a window manager does before it calls a window "not
// responding"; keeps the figures: how many pings, the slowest answer, the pings never answered
// and those answered after a given time, named by what the test was doing.
class VloBoardPinger
{
public:
    // A ping unanswered after `giveUpMs` counts as not answered; `lateMs` names the late ones.
    VloBoardPinger(xcb_window_t window, int giveUpMs, qint64 lateMs);
    ~VloBoardPinger();
    VloBoardPinger(const VloBoardPinger&) = delete;
    VloBoardPinger& operator=(const VloBoardPinger&) = delete;

    void stop();
    void setPhase(const QString& phase);
    int pings() const;
    qint64 worstMs() const;
    // Pings answered after `lateMs`, and pings not answered, as "<ms> ms while <phase>".
    QStringList late() const;
    QStringList unanswered() const;
    // Waits until every ping sent so far has its answer (or has given up): true once two more
    // pings have been answered.
    bool settle() const;

private:
    void run();

    const xcb_window_t m_window;
    const int m_giveUpMs;
    const qint64 m_lateMs;
    mutable std::mutex m_mutex;
    QString m_phase = QStringLiteral("the lesson starts");
    int m_pings = 0;
    qint64 m_worstMs = 0;
    QStringList m_late;
    QStringList m_unanswered;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
