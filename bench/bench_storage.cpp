// Stores pen strokes (canvas item JSON of 100 points each) from a worker thread into a fresh
// "storage.dat", twice in one run: one transaction per trail (saveSinglenTrail, the baseline) and
// batches of 64 trails in one transaction each (saveTrailBatch, as the trail-save thread stores
// a full queue). Prints trails per second of both, their ratio, and the time per call.
// Usage: bench_storage [folder]; without a folder a temporary one is used.
#include "CStorageInterface.h"
#include "StrokeTrail.h"
#include "VloAppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr int kPoints = 100;
constexpr size_t kBatch = 64;

struct Run
{
    double trailsPerSecond = 0;
    std::vector<double> callMicros;
    int failures = 0;
};

// Stores the trails through `store` (which takes a range and says whether it was stored) on a
// worker thread, `step` trails per call, into a new storage.dat of the folder.
Run storeAll(const QString& folder, const std::vector<tagTrails>& trails, size_t step,
             const std::function<bool(CStorageInterface&, const std::vector<const tagTrails*>&)>& store)
{
    QFile::remove(folder + "/storage.dat");
    CStorageInterface storage;
    Run run;
    const auto start = std::chrono::steady_clock::now();
    std::thread saver([&] {
        std::vector<const tagTrails*> part;
        for (size_t i = 0; i < trails.size(); i += step) {
            part.clear();
            for (size_t j = i; j < std::min(trails.size(), i + step); ++j)
                part.push_back(&trails[j]);
            const auto before = std::chrono::steady_clock::now();
            if (!store(storage, part))
                run.failures += int(part.size());
            run.callMicros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        }
    });
    saver.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.trailsPerSecond = trails.size() / seconds;
    std::sort(run.callMicros.begin(), run.callMicros.end());
    return run;
}

void print(const char* name, const Run& run, size_t trails)
{
    const std::vector<double>& t = run.callMicros;
    std::printf("%-34s %8.0f trails/s  (%zu trails, %d failed; per call: median %.3f ms, 99th pct %.3f ms, "
                "worst %.3f ms)\n",
                name, run.trailsPerSecond, trails, run.failures, t[t.size() / 2] / 1000.0,
                t[t.size() * 99 / 100] / 1000.0, t.back() / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The baseline waits for the disk at every trail: fewer trails keep its run short.
    constexpr int kBaselineTrails = 2000;
    constexpr int kBatchedTrails = 10000;

    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temporary.path();
    QDir().mkpath(folder);
    VloAppDir::setOverride(folder);

    // The canvas builds the records; only storing them is measured.
    std::vector<tagTrails> trails;
    trails.reserve(kBatchedTrails);
    size_t bytes = 0;
    for (int i = 0; i < kBatchedTrails; ++i) {
        trails.push_back(penStrokeTrail(static_cast<unsigned int>(i + 1), 1 + i / 500, kPoints));
        bytes += trails.back().Trail_Data.size();
    }
    const std::vector<tagTrails> baselineTrails(trails.begin(), trails.begin() + kBaselineTrails);

    const Run single = storeAll(folder, baselineTrails, 1,
                                [](CStorageInterface& s, const std::vector<const tagTrails*>& part) {
                                    return s.saveSinglenTrail(part.front());
                                });
    const Run batched =
        storeAll(folder, trails, kBatch, [](CStorageInterface& s, const std::vector<const tagTrails*>& part) {
            return s.saveTrailBatch(part);
        });

    std::printf("folder: %s\n", qPrintable(folder));
    std::printf("trails of %d points, %.0f bytes of JSON each on average\n", kPoints,
                double(bytes) / kBatchedTrails);
    print("one transaction per trail:", single, baselineTrails.size());
    print("batches of 64 in one transaction:", batched, trails.size());
    std::printf("batched / one per trail: %.1f x\n", batched.trailsPerSecond / single.trailsPerSecond);
    return single.failures == 0 && batched.failures == 0 ? 0 : 1;
}
