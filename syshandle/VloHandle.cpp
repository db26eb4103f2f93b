#include "VloHandle.h"

#include "CStorageInterface.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloClass.h"
#include "VloDirMgr.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {
// Long enough for a full queue at disk speed.
constexpr qint64 kTrailDrainMs = 10000;
} // namespace

int initVloHandle()
{
    auto* engine = new CStorageInterface;
    IVloStorage::instance()->setStorageEngine(engine);
    VloClass* classes = VloClass::instance();
    classes->setStorageEngine(engine);
    classes->init();
    VloDirMgr* dirs = VloDirMgr::instance();
    dirs->clearTmpDir(dirs->getNoteThumbnailPath(), false);
    return 0;
}

int uninitVloHandle()
{
    // What the board handed over last is stored before the worker, which stores through the
    // engine, goes ahead of it. A store that hangs (a lock held elsewhere) bounds the wait;
    // exitSaveThread then drops what is left and lets only the batch in progress finish.
    ISyncSaveTrails* saver = ISyncSaveTrails::instance();
    QElapsedTimer waited;
    waited.start();
    while (saver->getTrailsSize() > 0 && waited.elapsed() < kTrailDrainMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    saver->exitSaveThread();

    IVloStorage* storage = IVloStorage::instance();
    CStorageInterface* engine = storage->getStorageEngine();
    storage->setStorageEngine(nullptr);
    // Neither the facade nor the class model may reach a deleted engine: from here on their
    // storage operations fail.
    VloClass::instance()->setStorageEngine(nullptr);
    delete engine;

    VloDirMgr* dirs = VloDirMgr::instance();
    // An empty path means the folder could not be made; clearTmpDir ignores it rather than
    // emptying the working folder.
    dirs->clearTmpDir(dirs->getTeachResPath(), true);
    dirs->clearTmpDir(dirs->getNoteThumbnailPath(), false);
    dirs->clearTmpDir(dirs->getTeachConvertPath(), false);
    return 0;
}
