#pragma once

#include <mutex>

// A lock that first spins briefly, so two threads meeting on a short critical section rarely
// fall back to a kernel wait.
class CriticalSection
{
public:
    static constexpr int kSpinCount = 4000;

    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter()
    {
        for (int i = 0; i < kSpinCount; ++i) {
            if (m_mutex.try_lock())
                return;
        }
        m_mutex.lock();
    }
    void leave() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// Holds a CriticalSection for the scope.
class CriticalSectionLocker
{
public:
    explicit CriticalSectionLocker(CriticalSection* section) : m_section(section) { m_section->enter(); }
    ~CriticalSectionLocker() { m_section->leave(); }
    CriticalSectionLocker(const CriticalSectionLocker&) = delete;
    CriticalSectionLocker& operator=(const CriticalSectionLocker&) = delete;

private:
    CriticalSection* m_section;
};
