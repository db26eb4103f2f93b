// Ends the way its first argument names, with the program's end in place as the programs have it
// (this program's exit() is the end's), and says on standard output what ran: "stop" for the
// program's stop, "handler" for an exit handler registered before the end was installed (a
// library's), "late handler" for one registered after it.
//   library-exit       exit(3) while the application object lives, the stop done
//   library-exit-busy  the same, a thread of the stop still running
//   return             main returns 5 through finish(), the stop done
//   return-busy        the same, a thread of the stop still running
//   late-exit          exit(3) on a thread, whose stop never returns; then exit(7) on the main
//                      thread
//   threads N FOLDER   the classroom program's storage over storage.dat in FOLDER, the main
//                      thread handing trails to the storage thread and reading the storage as
//                      the GUI thread does, while N threads call exit(3) at once. The stop says
//                      "stored K": the trails handed over, keys 1 to K, each stored by then.
#include "CStorageInterface.h"
#include "VloAppDir.h"
#include "VloProgramEnd.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

void say(const char* what)
{
    std::printf("%s\n", what);
}

[[noreturn]] void sleepForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// The classroom program's storage as a lesson uses it: the engine over storage.dat in a folder, a
// storage thread that stores what the GUI thread hands over, in batches of one transaction each,
// and a GUI thread that hands strokes over and reads the storage until the stop begins.
class Classroom
{
public:
    // The trails handed over before the exit() calls start: the storage thread is storing then.
    static constexpr unsigned kBeforeExit = 40;
    // What the GUI thread lets wait for the storage thread, as a pen's strokes come.
    static constexpr std::size_t kMaxWaiting = 64;
    // The stop's bound: what is handed over is stored by then.
    static constexpr milliseconds kStopBound{10000};

    explicit Classroom(const QString& folder)
    {
        VloAppDir::setOverride(folder);
        m_engine = new CStorageInterface;
        m_storer = std::thread(&Classroom::store, this);
    }

    bool stop()
    {
        m_stopHanding = true;
        while (!m_handerStopped)
            std::this_thread::sleep_for(milliseconds(1));
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finish = true;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, kStopBound, [this] { return m_storerEnded; }))
            return false;
        lock.unlock();
        m_storer.join();
        delete m_engine;
        std::printf("stored %u\n", m_handed.load());
        return true;
    }

    // Hands trails over and reads the storage until the stop begins; `ready` once the storage
    // thread has trails to store.
    template <typename Ready> [[noreturn]] void run(Ready ready)
    {
        for (unsigned key = 1; !m_stopHanding; ++key) {
            auto trail = std::make_unique<tagTrails>();
            trail->Trail_Type = TRAIL_TYPE_PEN;
            trail->Trail_Operation = TRAIL_OPERATION_INSERT;
            trail->Trail_Unique = key;
            trail->Page_Index = 1 + key % 4;
            trail->Trail_Data =
                "{\"Trace\":[{\"x\":" + std::to_string(key) + ".5,\"y\":2.25,\"t\":0,\"w\":1.5}]}";
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_queue.size() < kMaxWaiting; });
                m_queue.push_back(std::move(trail));
                m_handed = key;
                m_changed.notify_all();
            }
            if (key == kBeforeExit)
                ready();
            int pages = 0;
            m_engine->getNotePageCount(pages);
        }
        m_handerStopped = true;
        // The process ends on the thread that runs the stop.
        sleepForever();
    }

private:
    void store()
    {
        std::vector<std::unique_ptr<tagTrails>> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_finish; });
                if (m_queue.empty()) {
                    m_storerEnded = true;
                    m_changed.notify_all();
                    return;
                }
                batch.swap(m_queue);
                m_changed.notify_all();
            }
            std::vector<const tagTrails*> records;
            for (const std::unique_ptr<tagTrails>& trail : batch)
                records.push_back(trail.get());
            if (!m_engine->saveTrailBatch(records))
                std::fprintf(stderr, "not stored: %s\n", m_engine->getErrorInfo().c_str());
            batch.clear();
        }
    }

    CStorageInterface* m_engine = nullptr;
    std::thread m_storer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<tagTrails>> m_queue;
    bool m_finish = false;
    bool m_storerEnded = false;
    std::atomic<bool> m_stopHanding{false};
    std::atomic<bool> m_handerStopped{false};
    std::atomic<unsigned> m_handed{0};
};

int threadsCallingExit(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int callers = std::atoi(argv[2]);
    QCoreApplication app(argc, argv);
    // Never destroyed: the process ends inside its run.
    auto* classroom = new Classroom(QString::fromLocal8Bit(argv[3]));
    VloProgramEnd::install([classroom] { return classroom->stop(); }, Classroom::kStopBound);

    std::atomic<bool> go{false};
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&go, &waiting] {
            ++waiting;
            while (!go)
                std::this_thread::yield();
            std::exit(3);
        });
    }
    while (waiting < callers)
        std::this_thread::yield();
    classroom->run([&go] { go = true; });
}

// The stop never returns: the second exit() may only wait so long.
int lateExit()
{
    static std::atomic<bool> stopping{false};
    VloProgramEnd::install(
        [] {
            say("stop");
            stopping = true;
            sleepForever();
            return true;
        },
        milliseconds(200));
    std::thread owner([] { std::exit(3); });
    owner.detach();
    while (!stopping)
        std::this_thread::sleep_for(milliseconds(1));
    std::exit(7);
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "threads") == 0)
        return threadsCallingExit(argc, argv);
    std::atexit([] { say("handler"); });
    const bool busy = std::strstr(how, "busy") != nullptr;
    {
        QCoreApplication app(argc, argv);
        if (std::strcmp(how, "late-exit") == 0)
            return lateExit();
        VloProgramEnd::install(
            [busy] {
                say("stop");
                return !busy;
            },
            milliseconds(1000));
        if (std::strncmp(how, "library-exit", 12) == 0)
            std::exit(3);
    }
    std::atexit([] { say("late handler"); });
    return VloProgramEnd::finish(5);
}
