/*
 * Runs a call on a QObject's thread while the calling thread waits for it or for cancel(). The
 * mutex guards the tickets and the cancel flag, which is never cleared. The queued call uses this
 * object, so it must outlive it.
 */
#include "VloBlockingHandOver.h"

#include <QThread>

bool VloBlockingHandOver::run(QObject* context, std::function<void()> call)
{
    // Waiting here for a queued call would block the very thread that has to run it.
    if (context->thread() == QThread::currentThread()) {
        if (isCancelled())
            return false;
        call();
        return true;
    }

    quint64 ticket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            return false;
        ticket = ++m_posted;
    }
    // Calls finish in posting order: one context thread runs them one after another.
    QMetaObject::invokeMethod(
        context,
        [this, call = std::move(call), ticket] {
            // Called without the mutex, so the call may itself use cancel().
            if (!isCancelled())
                call();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = std::max(m_finished, ticket);
            m_changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || m_finished >= ticket; });
    return m_finished >= ticket;
}

void VloBlockingHandOver::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}

bool VloBlockingHandOver::isCancelled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}
