/*
 * Exercises the notification registry: listeners are added per channel, called with a code and a
 * data pointer, and removed by callback and user pointer. The simple cases record calls in a
 * Journal and compare its text. The last two run firings on other threads to check the locking,
 * and use a time limit so that a deadlock ends the run. The registry is global, so it is emptied
 * before each case.
 */
#include "VloNotify.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

// Each call appends "<tag>:<code>" to the string the user pointer names.
struct Journal
{
    // Holds the calls in the order they came, for example "B:7;A:7;".
    std::string text;
    // Set by recordA only, to check that the data pointer arrives unchanged.
    void* lastData = nullptr;
};

void recordA(int code, void* data, void* user)
{
    auto* j = static_cast<Journal*>(user);
    j->text += "A:" + std::to_string(code) + ";";
    j->lastData = data;
}

void recordB(int code, void* data, void* user)
{
    static_cast<Journal*>(user)->text += "B:" + std::to_string(code) + ";";
}

// Fails the run instead of hanging when a deadlock keeps a future from finishing.
void requireFinished(std::future<void>& f, const char* what)
{
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        // Returning normally would hang as well, because the destructor of a future from
        // std::async waits for its task. _Exit ends the process without running destructors.
        std::_Exit(1);
    }
}

} // namespace

class TestNotify : public QObject
{
    Q_OBJECT

private slots:
    void init() { DeleteAllNotify(); }
    void cleanupTestCase() { DeleteAllNotify(); }

    // Nothing is registered, so there is no result to compare: the case passes if both calls
    // return.
    void firingUnknownChannelDoesNothing()
    {
        ExecNotify(NOTIFY_TYPE_COMMON, 3, nullptr);
        ExecNotifyMassData(5, nullptr);
    }

    void callsInRegistrationOrderWithCodeAndData()
    {
        Journal j;
        int payload = 42;
        // B is registered before A so that the expected text can only come from registration
        // order.
        AddNotify(NOTIFY_TYPE_COMMON, recordB, &j);
        AddNotify(NOTIFY_TYPE_COMMON, recordA, &j);
        ExecNotify(NOTIFY_TYPE_COMMON, 7, &payload);
        QCOMPARE(QString::fromStdString(j.text), QString("B:7;A:7;"));
        QCOMPARE(j.lastData, static_cast<void*>(&payload));
    }

    void channelsAreSeparateAndMassDataCarriesTheNode()
    {
        Journal common, mass;
        AddNotify(NOTIFY_TYPE_COMMON, recordA, &common);
        AddNotify(NOTIFY_TYPE_MASS_DATA, recordA, &mass);
        // The first argument takes the place of the code, so the listener sees 59. The common
        // channel's journal must stay empty.
        ExecNotifyMassData(59, nullptr);
        QCOMPARE(QString::fromStdString(common.text), QString());
        QCOMPARE(QString::fromStdString(mass.text), QString("A:59;"));
    }

    void duplicatesAndDeletion()
    {
        Journal mine, other;
        AddNotify(NOTIFY_TYPE_COMMON, recordA, &mine);
        // The same callback and user pointer a second time adds a second entry, so one firing
        // calls it twice.
        AddNotify(NOTIFY_TYPE_COMMON, recordA, &mine);
        AddNotify(NOTIFY_TYPE_MASS_DATA, recordA, &mine);
        AddNotify(NOTIFY_TYPE_COMMON, recordA, &other);
        AddNotify(NOTIFY_TYPE_COMMON, nullptr, &mine); // kept, never called
        ExecNotify(NOTIFY_TYPE_COMMON, 1, nullptr);
        // The entry on the mass data channel adds nothing here, since only the common channel was
        // fired.
        QCOMPARE(QString::fromStdString(mine.text), QString("A:1;A:1;"));

        // Both callback and user pointer must match, so the entry that uses recordA with the other
        // journal survives.
        DeleteNotify(recordA, &mine); // both duplicates, on every channel
        mine.text.clear();
        other.text.clear();
        ExecNotify(NOTIFY_TYPE_COMMON, 2, nullptr);
        ExecNotifyMassData(3, nullptr);
        QCOMPARE(QString::fromStdString(mine.text), QString());
        QCOMPARE(QString::fromStdString(other.text), QString("A:2;"));

        DeleteAllNotify();
        ExecNotify(NOTIFY_TYPE_COMMON, 4, nullptr);
        QCOMPARE(QString::fromStdString(other.text), QString("A:2;"));
    }

    // A listener fires again on its own thread while a registration is waiting for the lock:
    // the nested firing must not queue behind the writer (which waits for the outer firing).
    void nestedFiringWhileWriterWaits()
    {
        // The listener must be a plain function pointer, so its lambda can capture nothing and
        // reaches its shared state through statics.
        static std::promise<void> inside;
        static std::shared_future<void> writerStarted;
        static std::atomic<int> nestedCalls{0};
        // A promise can be fulfilled only once and the statics outlive a run, so each run starts
        // with fresh ones.
        inside = std::promise<void>();
        std::promise<void> writerStartedPromise;
        writerStarted = writerStartedPromise.get_future().share();
        nestedCalls = 0;

        // Code 1 is the outer firing, which waits for the writer and then fires code 2. The nested
        // call arrives here again with code 2, is counted and returns, which ends the recursion.
        NotifyCallback outer = [](int code, void*, void*) {
            if (code != 1) {
                ++nestedCalls;
                return;
            }
            inside.set_value();
            writerStarted.wait();
            // Give the writer time to block on the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ExecNotify(NOTIFY_TYPE_COMMON, 2, nullptr);
        };
        AddNotify(NOTIFY_TYPE_COMMON, outer, nullptr);

        auto firing = std::async(std::launch::async, [] { ExecNotify(NOTIFY_TYPE_COMMON, 1, nullptr); });
        // The writer may start only once the outer firing is inside its listener.
        inside.get_future().wait();
        auto writer = std::async(std::launch::async, [&] {
            writerStartedPromise.set_value();
            // recordA would follow its null user pointer if called, so it goes on a channel that
            // this test does not fire.
            AddNotify(NOTIFY_TYPE_MASS_DATA, recordA, nullptr);
        });
        // The firing is checked first because the writer can get through only after it ends.
        requireFinished(firing, "nested firing behind a waiting writer");
        requireFinished(writer, "writer after the firing");
        QCOMPARE(nestedCalls.load(), 1);
    }

    // After DeleteNotify returns, no call of the removed listener is still running.
    void deleteWaitsForRunningCallbacks()
    {
        static std::atomic<bool> running{false};
        static std::atomic<bool> finished{false};
        running = false;
        finished = false;
        NotifyCallback slow = [](int, void*, void*) {
            running = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
        };
        AddNotify(NOTIFY_TYPE_COMMON, slow, nullptr);
        auto firing = std::async(std::launch::async, [] { ExecNotify(NOTIFY_TYPE_COMMON, 0, nullptr); });
        // Waits until the listener has really started, so that the deletion meets a running call.
        // The listener then sleeps for 200 ms.
        while (!running)
            std::this_thread::yield();
        DeleteNotify(slow, nullptr);
        // finished is set at the end of the listener, so it must already be true when DeleteNotify
        // returns.
        QVERIFY(finished.load());
        requireFinished(firing, "firing");
    }
};

QTEST_GUILESS_MAIN(TestNotify)
#include "tst_notify.moc"
