#include "VloHandle.h"

#include "CStorageInterface.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloClass.h"
#include "VloDirMgr.h"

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
    // The worker stores through the engine: it has to be gone before the engine is.
    ISyncSaveTrails::instance()->exitSaveThread();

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
