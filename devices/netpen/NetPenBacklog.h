#pragma once

#include <QQueue>

class NetPenHostQueue;
class QObject;

// Signals of the frames one connection has handed to the host that the host has not taken yet.
// Every frame becomes queued signals on the host's thread; without a bound, a peer that sends
// faster than the host takes them grows the host's event queue without end. A connection holds at
// most kMaxSignals there, and hands no frame while the server's queue (NetPenHostQueue) is full:
// it stops reading its socket (the kernel's buffers fill and TCP slows the sender) and goes on
// once the host is down to kResumeSignals of its signals and the server's queue to its own resume
// mark. Counting signals, not frames, shares the host among connections by the work they give
// it: a pen's frames of one point are not held back behind frames of 31.
//
// Shared by the connection (on its own thread) and the host's side (which may outlive the
// connection: frames still queued are taken after it has gone). Counted under the queue's lock.
class NetPenBacklog
{
public:
    static constexpr int kMaxSignals = 256;
    static constexpr int kResumeSignals = 64;

    // resumer receives a queued call of its slot resumeSlot when reading may go on. The queue
    // outlives every connection of its server.
    NetPenBacklog(NetPenHostQueue* queue, QObject* resumer, const char* resumeSlot);

    // On the connection's thread: counts a frame of `signalCount` signals as handed, or, when the
    // backlog or the queue is full, pauses the connection (false) until resumeSlot is called. A
    // connection's first frame may use the queue's room kept for first frames.
    bool tryHand(bool first, int signalCount);
    // On the host's thread, once the host has taken a frame's signals (frames are taken in the
    // order they were handed).
    void frameTaken();
    // The connection goes: no more resume calls.
    void detach();

private:
    // Under the queue's lock.
    bool mayResume() const;
    void resume();

    NetPenHostQueue* const m_queue;
    QObject* m_resumer;
    const char* m_resumeSlot;
    int m_signals = 0;
    // Each frame's signals, oldest first.
    QQueue<int> m_frames;
    bool m_paused = false;
};
