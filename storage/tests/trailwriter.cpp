// Helper of tst_storagecrash: opens the engine in the given application folder and inserts pen
// strokes one by one, keys counting up from the given first key, printing each key once its
// insert has returned. Runs until it is killed.
#include "CStorageInterface.h"
#include "StrokeTrail.h"
#include "VloAppDir.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <application folder> <first key>\n", argv[0]);
        return 1;
    }
    VloAppDir::setOverride(QString::fromLocal8Bit(argv[1]));
    unsigned int key = static_cast<unsigned int>(std::strtoul(argv[2], nullptr, 10));
    CStorageInterface storage;
    for (;; ++key) {
        const tagTrails trail = penStrokeTrail(key, 1 + key % 10);
        if (!storage.saveSinglenTrail(&trail)) {
            std::fprintf(stderr, "insert failed: %s\n", storage.getErrorInfo().c_str());
            return 2;
        }
        std::printf("%u\n", key);
        std::fflush(stdout);
    }
}
