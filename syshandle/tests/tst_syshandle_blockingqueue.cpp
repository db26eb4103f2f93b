/*
 * Checks the threading helpers by running them across real threads: the queue's order and
 * blocking, the event's single release per set, and the lock's exclusion. Blocking is shown by a
 * task that is still unfinished after 100 ms, and release by one that finishes within 30 s. That
 * longer limit only bounds a failure, since the wait returns as soon as the task is done.
 */
#include "AutoResetEvent.h"
#include "BlockingQueue.h"
#include "CriticalSection.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class TestBlockingQueue : public QObject
{
    Q_OBJECT

private slots:
    void elementsLeaveInTheirOrderAcrossThreads()
    {
        constexpr int kCount = 20000;
        BlockingQueue<int> queue;
        std::thread producer([&] {
            for (int i = 1; i <= kCount; ++i)
                queue.push(i);
        });
        int expected = 1;
        bool inOrder = true;
        for (int i = 0; i < kCount; ++i) {
            int value = 0;
            queue.pop(value);
            // The result is collected here and checked after the join. A failing QVERIFY leaves
            // the function at once, and destroying a thread that is still joinable would end the
            // whole program.
            inOrder = inOrder && value == expected++;
        }
        producer.join();
        QVERIFY(inOrder);
        QCOMPARE(queue.size(), size_t(0));
    }

    void popWaitsForAPush()
    {
        BlockingQueue<int*> queue;
        int item = 7;
        auto popped = std::async(std::launch::async, [&] {
            int* value = &item;
            queue.pop(value);
            return value;
        });
        QVERIFY(popped.wait_for(100ms) == std::future_status::timeout);
        queue.push(&item);
        QVERIFY(popped.wait_for(30s) == std::future_status::ready);
        QCOMPARE(popped.get(), &item);
    }

    void takeFrontGivesTheEmptyValueWhenEmpty()
    {
        BlockingQueue<int*> queue;
        // Unlike pop, takeFront returns at once on an empty queue, with a null pointer for this
        // element type.
        QCOMPARE(queue.takeFront(), static_cast<int*>(nullptr));
        int a = 1, b = 2;
        queue.push(&a);
        queue.push(&b);
        QCOMPARE(queue.size(), size_t(2));
        QCOMPARE(queue.takeFront(), &a);
        QCOMPARE(queue.takeFront(), &b);
        QCOMPARE(queue.takeFront(), static_cast<int*>(nullptr));
    }

    void eventReleasesOneWaitPerSet()
    {
        AutoResetEvent event;
        // Set before anyone waits: the next wait returns at once.
        event.set();
        event.set();
        auto first = std::async(std::launch::async, [&] { event.wait(); });
        QVERIFY(first.wait_for(30s) == std::future_status::ready);
        // Both sets were consumed by that one wait.
        auto second = std::async(std::launch::async, [&] { event.wait(); });
        QVERIFY(second.wait_for(100ms) == std::future_status::timeout);
        event.set();
        QVERIFY(second.wait_for(30s) == std::future_status::ready);
    }

    void criticalSectionExcludesOtherThreads()
    {
        CriticalSection section;
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 50000; ++i) {
                    CriticalSectionLocker lock(&section);
                    // A plain read and write, not atomic: without the lock two threads could read
                    // the same value and lose a step. With it, 4 threads of 50000 steps give
                    // exactly 200000.
                    counter = counter + 1;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(counter, 200000L);
    }
};

QTEST_GUILESS_MAIN(TestBlockingQueue)
#include "tst_syshandle_blockingqueue.moc"
