#pragma once

#include <system_error>
#include <thread>

// One worker thread running a plain procedure with one untyped argument.
class ThreadHandle
{
public:
    using Procedure = void (*)(void*);

    ThreadHandle() = default;
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    // A thread still held runs on, detached: destruction does not wait for it.
    ~ThreadHandle()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }

    // Starts the thread at once; when the system cannot create it, isStarted stays false. A
    // handle runs one thread at a time: while one is held, start does nothing.
    void start(Procedure procedure, void* argument)
    {
        if (m_thread.joinable())
            return;
        try {
            m_thread = std::thread(procedure, argument);
        } catch (const std::system_error&) {
        }
    }
    bool isStarted() const { return m_thread.joinable(); }
    // Waits without time-out for the thread to end; nothing to wait for when none was started.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
