#pragma once

#include <QMutex>

class QObject;

// Frames one connection has handed to the host that the host has not taken yet. Every frame
// becomes queued signals on the host's thread; without a bound, a peer that sends faster than
// the host takes them grows the host's event queue without end. At kMaxFrames the connection
// stops reading its socket (the kernel's buffers fill and TCP slows the sender); once the host
// is down to kResumeFrames, reading goes on.
//
// Shared by the connection (on its own thread) and the host's side (which may outlive the
// connection: frames still queued are taken after it has gone).
class NetPenBacklog
{
public:
    static constexpr int kMaxFrames = 256;
    static constexpr int kResumeFrames = 64;

    // resumer receives a queued call of its slot resumeSlot when reading may go on.
    NetPenBacklog(QObject* resumer, const char* resumeSlot);

    // On the connection's thread. True when the backlog is full: the connection then stops
    // reading until resumeSlot is called.
    bool pauseIfFull();
    // On the connection's thread, before the frame's signals are emitted.
    void frameHanded();
    // On the host's thread, once the host has taken a frame's signals.
    void frameTaken();
    // The connection goes: no more resume calls.
    void detach();

private:
    QMutex m_mutex;
    QObject* m_resumer;
    const char* m_resumeSlot;
    int m_frames = 0;
    bool m_paused = false;
};
