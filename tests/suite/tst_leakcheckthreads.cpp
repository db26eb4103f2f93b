#include <QLibrary>
#include <QtTest>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// A sanitizer build's leak check, run while threads hold blocks of dynamic TLS (the thread-local
// variables of a library loaded later, as Qt's plugins are). The check stops every thread and
// scans what each holds; where it misreads such a block, its tracer faults and the process ends
// with "LeakSanitizer has encountered a fatal error" before any result.
class TestLeakCheckThreads : public QObject
{
    Q_OBJECT

private slots:
    void checkEndsBesideLoadedThreadLocals();
};

void TestLeakCheckThreads::checkEndsBesideLoadedThreadLocals()
{
#if !defined(__SANITIZE_ADDRESS__)
    QSKIP("only a build with -DVLO_SANITIZE=address checks for leaks");
#else
    QLibrary module(THREAD_LOCAL_MODULE);
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    using Slot = void* (*)();
    const auto slot = reinterpret_cast<Slot>(module.resolve("vlo_thread_local_slot"));
    QVERIFY(slot);

    // The runtime misreads a block that starts 16 bytes past a page boundary.
    const auto misread = [](void* block) { return reinterpret_cast<std::uintptr_t>(block) % 4096 == 16; };
    bool anyMisread = misread(slot());

    std::mutex mutex;
    std::condition_variable changed;
    bool touched = false;
    bool checked = false;
    std::thread holder([&] {
        void* block = slot();
        std::unique_lock<std::mutex> lock(mutex);
        anyMisread = anyMisread || misread(block);
        touched = true;
        changed.notify_all();
        changed.wait(lock, [&] { return checked; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return touched; });
    }
    const int leaks = __lsan_do_recoverable_leak_check();
    {
        std::lock_guard<std::mutex> lock(mutex);
        checked = true;
    }
    changed.notify_all();
    holder.join();

    if (!anyMisread)
        QSKIP("no block of dynamic TLS starts where the runtime misreads it: nothing to show here");
    QCOMPARE(leaks, 0);
#endif
}

QTEST_GUILESS_MAIN(TestLeakCheckThreads)
#include "tst_leakcheckthreads.moc"
