// Every record handed to the trail-save thread is freed exactly once, whichever way it goes:
// stored in a batch, stored alone after its batch failed, refused, dropped by a stop, or handed
// over after the stop.
//
// The records live in an arena of the test's own. This executable replaces the global operator
// delete: a pointer into the arena is counted instead of freed (so a second delete shows as a
// count of 2 rather than corrupting the heap); every other pointer goes back to malloc's heap.
#include "EngineWaitProbe.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloHandle.h"
#include "VloWait.h"

#include <QtTest>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
constexpr int kRecords = 600;
alignas(tagTrails) unsigned char g_arena[kRecords * sizeof(tagTrails)];
std::array<std::atomic<int>, kRecords> g_frees{};

int arenaSlot(void* pointer)
{
    auto* byte = static_cast<unsigned char*>(pointer);
    if (byte < g_arena || byte >= g_arena + sizeof g_arena)
        return -1;
    return int((byte - g_arena) / sizeof(tagTrails));
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept
{
    const int slot = arenaSlot(pointer);
    if (slot >= 0)
        ++g_frees[slot];
    else
        std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

namespace {
// Texts stay within the strings' own buffer, so a record deleted twice frees no string twice.
tagTrails* arenaTrail(int slot, int operation, const char* data)
{
    auto* trail = new (g_arena + slot * sizeof(tagTrails)) tagTrails;
    trail->Note_ID = 1;
    trail->Trail_Operation = operation;
    trail->Trail_Unique = uint32_t(slot + 1);
    trail->Trail_Data = data;
    return trail;
}

void handOver(tagTrails* trail)
{
    ISyncSaveTrails::instance()->saveNoteTrail(trail);
}
} // namespace

class TestSaveTrailsFree : public QObject
{
    Q_OBJECT

private slots:
    void everyRecordIsFreedOnce()
    {
        TestAppFolder app;
        QVERIFY(app.isValid());
        initVloHandle();
        {
            KeyedDatabase setup(app.file("storage.dat"), TestAppFolder::kStorageKey);
            QVERIFY(setup.exec("create trigger refuse before insert on T_VLO_TRAILS when new.Trail_Data = "
                               "'bad' begin select raise(abort, 'refused'); end"));
        }
        ISyncSaveTrails* saver = ISyncSaveTrails::instance();

        // Stored: batches of good records, batches spoilt by a refused row or an unknown
        // operation, deletes and replacements.
        int slot = 0;
        for (; slot < 400; ++slot) {
            if (slot % 37 == 5)
                handOver(arenaTrail(slot, TRAIL_OPERATION_INSERT, "bad"));
            else if (slot % 53 == 7)
                handOver(arenaTrail(slot, 9, "unknown"));
            else if (slot % 11 == 3)
                handOver(arenaTrail(slot, TRAIL_OPERATION_DELETE, ""));
            else
                handOver(arenaTrail(slot, TRAIL_OPERATION_INSERT, "good"));
        }
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver->getTrailsSize(), 0u, VloWait::kDiskWaitMs);

        // Dropped: queued behind a record held up in the engine when the worker stops.
        KeyedDatabase lock(app.file("storage.dat"), TestAppFolder::kStorageKey);
        QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
        handOver(arenaTrail(slot++, TRAIL_OPERATION_INSERT, "in flight"));
        VLO_TRY_VERIFY2_WITH_TIMEOUT(EngineWaitProbe::workerWaitsInEngine(),
                                     "the worker never waited for the locked storage", VloWait::kDiskWaitMs);
        for (; slot < 550; ++slot)
            handOver(arenaTrail(slot, TRAIL_OPERATION_INSERT, "queued"));
        std::thread stopper([saver] { saver->exitSaveThread(); });
        VLO_TRY_COMPARE_WITH_TIMEOUT(saver->getTrailsSize(), 1u, VloWait::kDiskWaitMs);
        QVERIFY(lock.exec("COMMIT"));
        stopper.join();

        // Handed over after the stop.
        for (; slot < kRecords; ++slot)
            handOver(arenaTrail(slot, TRAIL_OPERATION_INSERT, "late"));

        uninitVloHandle();
        for (int i = 0; i < kRecords; ++i)
            QVERIFY2(g_frees[i] == 1,
                     qPrintable(QStringLiteral("record %1 freed %2 times").arg(i).arg(g_frees[i])));
    }
};

QTEST_GUILESS_MAIN(TestSaveTrailsFree)
#include "tst_syshandle_savetrailsfree.moc"
