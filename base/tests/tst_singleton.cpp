/*
 * Tests the singleton template with two small services and with the real folder manager. One
 * service counts its constructions and destructions and is slow to build, so racing threads
 * overlap; the other throws on its first construction. The last case compares the instance seen
 * here with the one returned by a second module. The race case must be the first to use
 * SlowService, since it expects exactly one construction.
 */
#include "SingletonPeer.h"
#include "Singleton.h"
#include "VloDirMgr.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

class SlowService : public Singleton<SlowService>
{
    // The constructor and destructor are protected, so the template needs friendship to create and
    // delete the object.
    friend class Singleton<SlowService>;

protected:
    SlowService()
    {
        ++g_constructed;
        // Widen the window in which racing threads find the pointer still null.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~SlowService() { ++g_destroyed; }
};

std::atomic<int> g_throwingAttempts{0};

class FlakyService : public Singleton<FlakyService>
{
    friend class Singleton<FlakyService>;

protected:
    FlakyService()
    {
        // The old value is compared: the first attempt sees 0 and throws, the second sees 1 and
        // succeeds, which leaves the counter at 2.
        if (g_throwingAttempts++ == 0)
            throw std::runtime_error("first construction fails");
    }
    ~FlakyService() = default;
};

} // namespace

class TestSingleton : public QObject
{
    Q_OBJECT

private slots:
    void raceConstructsOnce()
    {
        g_constructed = 0;
        // Holds the threads back until all sixteen exist, so that their first calls to instance()
        // fall close together.
        std::atomic<bool> go{false};
        std::vector<SlowService*> seen(16, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                // Each thread writes only its own element and the vector is read after the joins,
                // so no lock is needed.
                seen[i] = SlowService::instance();
            });
        }
        go = true;
        for (auto& t : threads)
            t.join();
        QCOMPARE(g_constructed.load(), 1);
        for (SlowService* p : seen)
            QCOMPARE(p, seen.front());
        QVERIFY(seen.front() != nullptr);
    }

    void clearThenInstanceMakesNewObject()
    {
        // Makes sure there is an object to clear, whether or not an earlier case built one.
        SlowService::instance();
        const int before = g_constructed.load();
        g_destroyed = 0;
        SlowService::clear();
        QCOMPARE(g_destroyed.load(), 1);
        SlowService::clear(); // nothing left: no second destruction
        QCOMPARE(g_destroyed.load(), 1);
        QVERIFY(SlowService::instance() != nullptr);
        QCOMPARE(g_constructed.load(), before + 1);
    }

    void throwingConstructorLeavesNoInstance()
    {
        QVERIFY_EXCEPTION_THROWN(FlakyService::instance(), std::runtime_error);
        // The mutex was released and the pointer stayed null: the next call builds it.
        QVERIFY(FlakyService::instance() != nullptr);
        QCOMPARE(g_throwingAttempts.load(), 2);
    }

    void twoModulesShareOneObject()
    {
        // A static member of a template can end up with one copy per shared library. Equal
        // addresses show that both modules reach the same object.
        QCOMPARE(peerDirMgr(), Singleton<VloDirMgr>::instance());
    }
};

QTEST_GUILESS_MAIN(TestSingleton)
#include "tst_singleton.moc"
