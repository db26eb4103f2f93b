// Inserts 10,000 pen strokes (canvas item JSON of 100 points each) one at a time from a worker
// thread, as the trail-save thread does, and prints trails per second and the median and worst
// time per insert. Usage: bench_storage [folder]; without a folder a temporary one is used.
#include "CStorageInterface.h"
#include "StrokeTrail.h"
#include "VloAppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kTrails = 10000;
    constexpr int kPoints = 100;

    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temporary.path();
    QDir().mkpath(folder);
    QFile::remove(folder + "/storage.dat");
    VloAppDir::setOverride(folder);

    // The canvas builds the records; only storing them is measured.
    std::vector<tagTrails> trails;
    trails.reserve(kTrails);
    size_t bytes = 0;
    for (int i = 0; i < kTrails; ++i) {
        trails.push_back(penStrokeTrail(static_cast<unsigned int>(i + 1), 1 + i / 500, kPoints));
        bytes += trails.back().Trail_Data.size();
    }

    CStorageInterface storage;
    std::vector<double> micros(kTrails);
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread saver([&] {
        for (int i = 0; i < kTrails; ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (!storage.saveSinglenTrail(&trails[i]))
                ++failures;
            micros[i] =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count();
        }
    });
    saver.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    std::printf("folder: %s\n", qPrintable(folder));
    std::printf("trails: %d of %d points, %.0f bytes of JSON each on average, %d failed\n", kTrails, kPoints,
                double(bytes) / kTrails, failures);
    std::printf("trails per second: %.0f\n", kTrails / seconds);
    std::printf("per insert: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                sorted[kTrails / 2] / 1000.0, sorted[kTrails * 99 / 100] / 1000.0, sorted.back() / 1000.0);
    return failures == 0 ? 0 : 1;
}
