#include "VloDecoderLauncher.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Job
{
    const std::function<int()>* start;
    int result = 0;
    bool done = false;
};

class Launcher
{
public:
    Launcher()
    {
        // Never joined: the thread ends with the program, and so do the decoders.
        std::thread([this] { serve(); }).detach();
    }

    int run(const std::function<int()>& start)
    {
        Job job{&start};
        std::unique_lock<std::mutex> lock(m_mutex);
        m_jobs.push_back(&job);
        m_changed.notify_all();
        m_changed.wait(lock, [&job] { return job.done; });
        return job.result;
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_jobs.empty(); });
            Job* job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            const int result = (*job->start)();
            lock.lock();
            job->result = result;
            job->done = true;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job*> m_jobs;
};

} // namespace

int VloDecoderLauncher::run(const std::function<int()>& start)
{
    // Left to the end of the program: decoders may be started until then.
    static Launcher* launcher = new Launcher;
    return launcher->run(start);
}
