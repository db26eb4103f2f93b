#include "EngineWaitProbe.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloHandle.h"
#include "VloLog.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <pthread.h>

using namespace std::chrono_literals;

namespace {
// While set, the system refuses new threads, as it does when a process has used up its share.
std::atomic<bool> g_refuseThreads{false};
} // namespace

// The test program's own pthread_create comes before the C library's for every library it loads,
// the services' worker threads included.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept
{
    if (g_refuseThreads)
        return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return create(thread, attributes, start, argument);
}

namespace {

tagTrails* newTrail(int operation, uint32_t key, const std::string& data)
{
    auto* trail = new tagTrails;
    trail->Note_ID = 1;
    trail->Page_Index = 1;
    trail->Trail_Type = TRAIL_TYPE_PEN;
    trail->Trail_Operation = operation;
    trail->Trail_Unique = key;
    trail->Trail_Data = data;
    return trail;
}

void handOver(tagTrails* trail)
{
    ISyncSaveTrails::instance()->saveNoteTrail(trail);
}

// The JSON texts stored on page 1, in table order.
QStringList storedTexts()
{
    std::vector<tagTrails> trails;
    if (!IVloStorage::instance()->getNoteTrails(trails, 1))
        return {"<read failed>"};
    QStringList texts;
    for (const tagTrails& trail : trails)
        texts << QString::fromStdString(trail.Trail_Data);
    return texts;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
} // namespace

class TestSaveTrails : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;
    ISyncSaveTrails* saver() { return ISyncSaveTrails::instance(); }

    // A connection of the test's own that holds the write lock of "storage.dat", so the worker
    // waits inside the engine until the test lets it go.
    std::unique_ptr<KeyedDatabase> lockStorage()
    {
        auto db = std::make_unique<KeyedDatabase>(m_app->file("storage.dat"), TestAppFolder::kStorageKey);
        if (!db->exec("BEGIN EXCLUSIVE"))
            qWarning("lock failed: %s", db->lastError().c_str());
        return db;
    }

    // Records handed over from now on queue behind the one the worker holds.
    static bool waitForWorkerInEngine()
    {
        return QTest::qWaitFor(&EngineWaitProbe::workerWaitsInEngine, VloWait::kDiskWaitMs);
    }

    QTemporaryDir m_logDir;
    QString logText()
    {
        QFile file(m_logDir.filePath(QStringLiteral("logs/trails.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() { QVERIFY(VloTestLog::intoFile(m_logDir.path(), QStringLiteral("logs/trails.log"))); }
    void init()
    {
        m_app = std::make_unique<TestAppFolder>();
        QVERIFY(m_app->isValid());
        initVloHandle();
    }
    void cleanup()
    {
        uninitVloHandle();
        m_app.reset();
    }

    void thousandRecordsLandInHandOverOrder()
    {
        const int threadsBefore = threadCount();
        QStringList expected;
        for (int i = 0; i < 1000; ++i) {
            const std::string data = "{\"n\":" + std::to_string(i) + "}";
            handOver(newTrail(TRAIL_OPERATION_INSERT, uint32_t(i + 1), data));
            expected << QString::fromStdString(data);
        }
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), expected);
        // One worker for all of them, still waiting for more.
        QCOMPARE(threadCount(), threadsBefore + 1);
    }

    // Operations: iK insert key K, uK replace key K's JSON, dK delete key K, x an operation the
    // engine refuses, n a null pointer.
    void recordsAreAppliedOneByOne_data()
    {
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("inserts") << QStringList{"i1", "i2", "i3"} << QStringList{"1", "2", "3"};
        QTest::newRow("a refused record, later ones still stored")
            << QStringList{"i1", "x", "i2", "x", "x", "i3"} << QStringList{"1", "2", "3"};
        QTest::newRow("delete in between") << QStringList{"i1", "i2", "d1", "i3"} << QStringList{"2", "3"};
        QTest::newRow("delete of a missing key") << QStringList{"i1", "d9", "i2"} << QStringList{"1", "2"};
        QTest::newRow("replace") << QStringList{"i1", "u1", "i2"} << QStringList{"1 again", "2"};
        QTest::newRow("null pointers") << QStringList{"n", "i1", "n", "i2"} << QStringList{"1", "2"};
        QTest::newRow("large key") << QStringList{"i4000000000", "i2", "d4000000000"} << QStringList{"2"};
    }
    void recordsAreAppliedOneByOne()
    {
        QFETCH(QStringList, operations);
        QFETCH(QStringList, stored);
        for (const QString& operation : operations) {
            const uint32_t key = operation.mid(1).toUInt();
            switch (operation.at(0).toLatin1()) {
            case 'i':
                handOver(newTrail(TRAIL_OPERATION_INSERT, key, operation.mid(1).toStdString()));
                break;
            case 'u':
                handOver(newTrail(TRAIL_OPERATION_UPDATE, key, operation.mid(1).toStdString() + " again"));
                break;
            case 'd':
                handOver(newTrail(TRAIL_OPERATION_DELETE, key, std::string()));
                break;
            case 'x':
                handOver(newTrail(7, 1, "refused"));
                break;
            default:
                handOver(nullptr);
                break;
            }
        }
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), stored);
    }

    void sizeCountsTheRecordBeingStored()
    {
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "held"));
        // The worker has taken the record off the queue and waits in the engine: it still counts.
        QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
        QCOMPARE(saver()->getTrailsSize(), 1u);
        QVERIFY(lock->exec("COMMIT"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), QStringList{"held"});
    }

    void stoppingFreesQueuedRecordsAndReturns()
    {
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "in flight"));
        QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
        for (int i = 2; i <= 4; ++i)
            handOver(newTrail(TRAIL_OPERATION_INSERT, uint32_t(i), "queued"));
        QCOMPARE(saver()->getTrailsSize(), 4u);

        auto stopped = std::async(std::launch::async, [this] { saver()->exitSaveThread(); });
        // The queued three go at once; the one being stored is finished first.
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 1u, VloWait::kDiskWaitMs);
        QVERIFY(lock->exec("COMMIT"));
        QVERIFY(stopped.wait_for(60s) == std::future_status::ready);
        QCOMPARE(saver()->getTrailsSize(), 0u);
        QCOMPARE(storedTexts(), QStringList{"in flight"});

        // Stopped for good: a record handed over now is dropped and freed.
        handOver(newTrail(TRAIL_OPERATION_INSERT, 5, "late"));
        QCOMPARE(saver()->getTrailsSize(), 0u);
        saver()->exitSaveThread();
        QCOMPARE(storedTexts(), QStringList{"in flight"});
    }

    void stoppingWithoutWorkerReturnsAtOnce()
    {
        auto stopped = std::async(std::launch::async, [this] { saver()->exitSaveThread(); });
        QVERIFY(stopped.wait_for(60s) == std::future_status::ready);
        QCOMPARE(saver()->getTrailsSize(), 0u);
    }

    // Stopping the services stores what is still queued behind a record held up in the engine,
    // in hand-over order, before the engine goes.
    void shutDownStoresEverythingQueued()
    {
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "in flight"));
        QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
        std::vector<std::string> expected{"in flight"};
        for (int i = 0; i < 1000; ++i) {
            expected.push_back("queued " + std::to_string(i));
            handOver(newTrail(TRAIL_OPERATION_INSERT, uint32_t(i + 2), expected.back()));
        }

        auto stopped = std::async(std::launch::async, [] { uninitVloHandle(); });
        QVERIFY(stopped.wait_for(300ms) == std::future_status::timeout);
        QVERIFY(IVloStorage::instance()->getStorageEngine());
        QVERIFY(lock->exec("COMMIT"));
        QVERIFY(stopped.wait_for(60s) == std::future_status::ready);
        QVERIFY(!IVloStorage::instance()->getStorageEngine());
        QCOMPARE(saver()->getTrailsSize(), 0u);

        KeyedDatabase check(m_app->file("storage.dat"), TestAppFolder::kStorageKey);
        QVERIFY(check.column("select Trail_Data from T_VLO_TRAILS order by Trail_ID") == expected);
    }

    // Records queued behind one held up in the engine are stored together. One of them that
    // cannot be stored (an operation the engine refuses, or a row the database refuses) is
    // reported in the log and by the signal; the others of its batch are stored all the same,
    // in order.
    void failingRecordCostsOnlyItself_data()
    {
        QTest::addColumn<bool>("refusedByDatabase");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("reason");
        for (int position : {0, 2, 4}) {
            QTest::addRow("unknown operation at %d", position) << false << position << "Database not open";
            QTest::addRow("refused row at %d", position) << true << position << "refused";
        }
    }
    void failingRecordCostsOnlyItself()
    {
        QFETCH(bool, refusedByDatabase);
        QFETCH(int, position);
        QFETCH(QString, reason);
        {
            KeyedDatabase setup(m_app->file("storage.dat"), TestAppFolder::kStorageKey);
            QVERIFY(setup.exec("create trigger refuse before insert on T_VLO_TRAILS when new.Trail_Data = "
                               "'bad' begin select raise(abort, 'refused'); end"));
        }
        const qint64 logBefore = logText().size();
        QSignalSpy notStored(saver(), &ISyncSaveTrails::sigTrailNotStored);
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "lead"));
        QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
        QStringList expected{"lead"};
        for (int i = 0; i < 5; ++i) {
            const uint32_t key = uint32_t(100 + i);
            if (i == position) {
                handOver(refusedByDatabase ? newTrail(TRAIL_OPERATION_INSERT, key, "bad")
                                           : newTrail(7, key, "unknown"));
            } else {
                handOver(newTrail(TRAIL_OPERATION_INSERT, key, "good " + std::to_string(i)));
                expected << QStringLiteral("good %1").arg(i);
            }
        }
        QVERIFY(lock->exec("COMMIT"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), expected);

        const QStringList reports = logText().mid(logBefore).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains(QStringLiteral("trail not stored")), qPrintable(reports[0]));
        QVERIFY2(reports[0].contains(QStringLiteral("key %1").arg(100 + position)), qPrintable(reports[0]));
        QVERIFY2(reports[0].endsWith(reason), qPrintable(reports[0]));
        // The board hears of it with the engine's error text, as the log has it.
        QCOMPARE(notStored.size(), 1);
        const QString told = notStored[0][0].toString();
        QVERIFY2(told.endsWith(reason) && reports[0].endsWith(told), qPrintable(told));
    }

    // Finishing stores what was handed over and ends the worker, which reports its end; records
    // handed over before that end are dropped, and one handed over after it starts a new worker.
    void finishingStoresThenEndsAndAWorkerComesBack()
    {
        QVERIFY(saver()->finishSaveThread()); // no worker yet: nothing to wait for
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "in flight"));
        handOver(newTrail(TRAIL_OPERATION_INSERT, 2, "queued"));
        QSignalSpy ended(saver(), &ISyncSaveTrails::sigSaveThreadEnded);
        QVERIFY(!saver()->finishSaveThread());
        handOver(newTrail(TRAIL_OPERATION_INSERT, 3, "while finishing"));
        QCOMPARE(saver()->getTrailsSize(), 2u);
        QVERIFY(lock->exec("COMMIT"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kDiskWaitMs);
        QCOMPARE(saver()->getTrailsSize(), 0u);
        QCOMPARE(storedTexts(), (QStringList{"in flight", "queued"}));
        QVERIFY(saver()->finishSaveThread());

        handOver(newTrail(TRAIL_OPERATION_INSERT, 4, "next lesson"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), (QStringList{"in flight", "queued", "next lesson"}));
        QCOMPARE(ended.count(), 1);
    }

    // A finish that ends with emptying the trails table (the lesson window's close) stores what was
    // handed over first and empties the table after it, on the worker: the caller returns at once
    // while another connection holds the write lock. Without a running worker one is started for
    // the emptying.
    void finishingEmptiesTheTrailsAfterStoring_data()
    {
        QTest::addColumn<QString>("worker"); // the worker when the finish is asked for
        QTest::newRow("holding records in the engine") << "holding";
        QTest::newRow("none yet") << "none";
        QTest::newRow("ended after an earlier finish") << "ended";
        QTest::newRow("finishing an earlier request") << "finishing";
    }
    void finishingEmptiesTheTrailsAfterStoring()
    {
        QFETCH(QString, worker);
        // A trail of the lesson stored earlier.
        const std::unique_ptr<tagTrails> earlier(newTrail(TRAIL_OPERATION_INSERT, 100, "earlier"));
        QVERIFY(IVloStorage::instance()->saveSinglenTrail(earlier.get()));
        QSignalSpy ended(saver(), &ISyncSaveTrails::sigSaveThreadEnded);
        if (worker == "ended") {
            handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "stored"));
            QVERIFY(!saver()->finishSaveThread());
            VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kDiskWaitMs);
            ended.clear();
            QVERIFY(!saver()->isFinishing());
        }
        auto lock = lockStorage();
        if (worker == "holding" || worker == "finishing") {
            handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "in flight"));
            QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
            handOver(newTrail(TRAIL_OPERATION_INSERT, 2, "queued"));
        }
        if (worker == "finishing")
            QVERIFY(!saver()->finishSaveThread());

        QVERIFY(!saver()->finishSaveThread(ISyncSaveTrails::EmptyTrails));
        QVERIFY(saver()->isFinishing());
        // Dropped: the lesson has closed.
        handOver(newTrail(TRAIL_OPERATION_INSERT, 3, "while finishing"));
        QCOMPARE(saver()->getTrailsSize(), worker == "holding" || worker == "finishing" ? 2u : 0u);
        QVERIFY(lock->exec("COMMIT"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kDiskWaitMs);
        QCOMPARE(saver()->getTrailsSize(), 0u);
        QVERIFY(!saver()->isFinishing());
        // Emptied after the records were stored, or they would still be there.
        QCOMPARE(storedTexts(), QStringList());

        // The next lesson's records start a new worker.
        handOver(newTrail(TRAIL_OPERATION_INSERT, 4, "next lesson"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), QStringList{"next lesson"});
        QCOMPARE(ended.count(), 1);
    }

    // The emptying that ends a lesson needs a worker. When the system refuses one, the log says so
    // and the finish does not claim to be done, and no end is reported; the trails stay. Once
    // threads come back, the next finish empties them.
    void finishingWithoutAThreadSaysSo()
    {
        const std::unique_ptr<tagTrails> earlier(newTrail(TRAIL_OPERATION_INSERT, 100, "earlier"));
        QVERIFY(IVloStorage::instance()->saveSinglenTrail(earlier.get()));
        QSignalSpy ended(saver(), &ISyncSaveTrails::sigSaveThreadEnded);
        const qint64 logBefore = logText().size();
        g_refuseThreads = true;
        const bool done = saver()->finishSaveThread(ISyncSaveTrails::EmptyTrails);
        g_refuseThreads = false;
        QVERIFY(!done);
        QVERIFY(!saver()->isFinishing());
        QVERIFY(!saver()->isWorkerRunning());
        const QStringList lines = logText().mid(logBefore).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(QStringLiteral(
                     "the trail-save thread could not be started: the trails are not emptied")),
                 qPrintable(lines[0]));
        QCOMPARE(storedTexts(), QStringList{"earlier"});

        QVERIFY(!saver()->finishSaveThread(ISyncSaveTrails::EmptyTrails));
        VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), QStringList());
    }

    // Stopping the services while the worker is held up in the engine (another program holds the
    // database's write lock for as long as it likes) returns all the same, with one log line, and
    // leaves the engine to the worker; once the lock goes, the worker stores its record and ends,
    // and a later stop deletes the engine. After a finish that had its own wait (the lesson
    // window's close), the stop does not wait for the queue again.
    void shutDownDoesNotWaitForAHeldWorker_data()
    {
        QTest::addColumn<bool>("finishedBefore");
        // The stop's own bounds plus the suite's slack: 10 s for the queue to drain, then 1 s for
        // the worker; after a finish that had its wait, the 1 s only.
        QTest::addColumn<int>("boundMs");
        QTest::newRow("records queued") << false << 10000 + 1000 + VloWait::kSlackMs;
        QTest::newRow("after a finish that had its wait") << true << 1000 + VloWait::kSlackMs;
    }
    void shutDownDoesNotWaitForAHeldWorker()
    {
        QFETCH(bool, finishedBefore);
        QFETCH(int, boundMs);
        auto lock = lockStorage();
        handOver(newTrail(TRAIL_OPERATION_INSERT, 1, "in flight"));
        QVERIFY2(waitForWorkerInEngine(), "the worker never waited for the locked storage");
        for (int i = 2; i <= 4; ++i)
            handOver(newTrail(TRAIL_OPERATION_INSERT, uint32_t(i), "queued"));
        if (finishedBefore)
            QVERIFY(!saver()->finishSaveThread(ISyncSaveTrails::EmptyTrails));
        const qint64 logBefore = logText().size();

        QElapsedTimer clock;
        clock.start();
        auto stopped = std::async(std::launch::async, [] { uninitVloHandle(); });
        // A stop still waiting is let go before the test leaves.
        auto letGo = qScopeGuard([&lock] { lock->exec("COMMIT"); });
        QVERIFY2(stopped.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready,
                 "the stop waited for the lock");
        qInfo("the stop took %lld ms", clock.elapsed());
        QVERIFY(IVloStorage::instance()->getStorageEngine());
        // What the program asks before it lets its exit handlers run.
        QVERIFY(saver()->isWorkerRunning());
        QCOMPARE(logText().mid(logBefore).count(
                     QStringLiteral("services: the trail-save thread is still storing")),
                 1);
        // Only the record in the engine is left; the queued ones are gone.
        QCOMPARE(saver()->getTrailsSize(), 1u);

        QVERIFY(lock->exec("COMMIT"));
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QCOMPARE(storedTexts(), QStringList{"in flight"});
        uninitVloHandle();
        QVERIFY(!IVloStorage::instance()->getStorageEngine());
        QVERIFY(!saver()->isWorkerRunning());
    }
};

QTEST_GUILESS_MAIN(TestSaveTrails)
#include "tst_syshandle_savetrails.moc"
