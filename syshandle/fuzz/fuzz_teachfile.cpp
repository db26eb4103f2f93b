// Fuzz target: a teaching file opened into the lesson. The services run over a private
// application folder; after each input the unpacked folders and the stored trails go again, so
// the folder does not grow with the run.

#include "FuzzInputFile.h"
#include "IVloStorage.h"
#include "VloAppDir.h"
#include "VloDirMgr.h"
#include "VloHandle.h"
#include "VlotechExport2Import.h"

#include <QCoreApplication>
#include <QDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir appFolder;
    VloAppDir::setOverride(appFolder.path());
    initVloHandle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzInputFile(QStringLiteral("lesson.vlofile"), data, size);
    int highestPage = 0;
    VlotechExport2Import::createObject()->improtTeachFile(path, highestPage);

    const QString unpacked = VloDirMgr::instance()->getTeachResPath();
    if (!unpacked.isEmpty()) {
        for (const QString& folder : QDir(unpacked).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(QDir(unpacked).filePath(folder)).removeRecursively();
    }
    IVloStorage::instance()->deleteTrails();
    return 0;
}
