#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

// Runs a call on the thread of a context object and makes the calling thread wait until it has
// run, like a blocking queued connection, but the wait can be given up: once cancel() was called
// every waiting and every later run() returns at once. The receiver driver hands vote answers
// over this way; without the cancel, the driver's release at exit would wait for a callback
// that waits for a GUI thread which no longer runs its event loop.
class VloBlockingHandOver
{
public:
    // True when the call ran; false when the hand-over was cancelled before it did. Called on
    // the context's own thread, the call runs at once.
    bool run(QObject* context, std::function<void()> call);
    void cancel();
    bool isCancelled();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    quint64 m_posted = 0;
    quint64 m_finished = 0;
};
