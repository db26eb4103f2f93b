#include "VloHandle.h"

#include "CStorageInterface.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloClass.h"
#include "VloDirMgr.h"
#include "VloLog.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {
// Long enough for a full queue at disk speed.
constexpr qint64 kTrailDrainMs = 10000;
// How long the stop waits for a worker that is still storing once its queue is dropped.
constexpr std::chrono::milliseconds kStopWait{1000};
} // namespace

int initVloHandle()
{
    auto* engine = new CStorageInterface;
    IVloStorage::instance()->setStorageEngine(engine);
    VloClass::instance()->init();
    VloDirMgr* dirs = VloDirMgr::instance();
    dirs->clearTmpDir(dirs->getNoteThumbnailPath(), false);
    return 0;
}

int uninitVloHandle()
{
    // What the board handed over last is stored before the worker, which stores through the
    // engine, goes ahead of it; unless a finish was asked for already, whose caller (the lesson
    // window's close) has given it its time: a worker still finishing then is not waited for
    // again. A store that hangs (a lock held elsewhere, a stalled disk) bounds each wait; the stop
    // then drops what is left.
    ISyncSaveTrails* saver = ISyncSaveTrails::instance();
    const bool hadItsTime = saver->isFinishing();
    if (!hadItsTime) {
        QElapsedTimer waited;
        waited.start();
        while (saver->getTrailsSize() > 0 && waited.elapsed() < kTrailDrainMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::chrono::milliseconds stopWait = hadItsTime ? std::chrono::milliseconds(0) : kStopWait;
    CStorageInterface* engine = nullptr;
    if (!saver->exitSaveThread(stopWait)) {
        // The worker is still inside the engine with its batch: deleting the engine under it
        // would crash the program's end. The engine stays for the process's last moments; what
        // the worker stores meanwhile is emptied at the next start.
        VloLog::instance()->logError(
            "services: the trail-save thread is still storing after a stop that waited %lld ms; "
            "the storage engine stays open until the process ends",
            qint64(stopWait.count()));
    } else if (!IVloStorage::instance()->takeStorageEngine(kStopWait, engine)) {
        // A stop from another thread than the GUI thread, which is inside an operation (waiting
        // for a lock another program holds): the engine stays for the process's last moments.
        VloLog::instance()->logError(
            "services: a storage operation still runs after a stop that waited %lld ms; the "
            "storage engine stays open until the process ends",
            qint64(kStopWait.count()));
    } else {
        // The facade, and the class model through it, no longer reach the engine: from here on
        // their storage operations fail.
        delete engine;
    }

    VloDirMgr* dirs = VloDirMgr::instance();
    // An empty path means the folder could not be made; clearTmpDir ignores it rather than
    // emptying the working folder.
    dirs->clearTmpDir(dirs->getTeachResPath(), true);
    dirs->clearTmpDir(dirs->getNoteThumbnailPath(), false);
    dirs->clearTmpDir(dirs->getTeachConvertPath(), false);
    return 0;
}
