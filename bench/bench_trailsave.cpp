// Hands stroke records to the trail-save thread as the board does and reports what a hand-over
// costs the handing thread and how fast the worker stores them into the trails table; in the same
// run, as the baseline, a thread of its own stores records one transaction each through the
// storage facade (saveSinglenTrail).
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloAppDir.h"
#include "VloHandle.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
// A pen stroke of 60 points, about the size the canvas writes for a short stroke.
std::string strokeJson(int n)
{
    std::string json = "{\"Trace\":[{\"x\":0.0,\"y\":0.0,\"t\":" + std::to_string(n) + ",\"w\":3.0}";
    for (int i = 0; i < 60; ++i)
        json += ",{\"x\":" + std::to_string(1000 + i * 7) + ".5,\"y\":" + std::to_string(2000 + i * 3) +
                ".25,\"t\":" + std::to_string(i) + ",\"w\":2.75}";
    return json + "]}";
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    VloAppDir::setOverride(folder.path());
    initVloHandle();
    IVloStorage::instance()->deleteTrails();

    // The baseline waits for the disk at every record: fewer records keep its run short.
    constexpr int kBaselineRecords = 2000;
    double baselinePerSecond = 0;
    {
        std::vector<tagTrails> records(kBaselineRecords);
        for (int i = 0; i < kBaselineRecords; ++i) {
            records[i].Note_ID = 1;
            records[i].Page_Index = 1 + i / 500;
            records[i].Trail_Unique = uint32_t(i + 1);
            records[i].Trail_Data = strokeJson(i);
        }
        const auto start = std::chrono::steady_clock::now();
        std::thread saver([&] {
            for (const tagTrails& record : records)
                IVloStorage::instance()->saveSinglenTrail(&record);
        });
        saver.join();
        baselinePerSecond = kBaselineRecords /
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        IVloStorage::instance()->deleteTrails();
    }

    constexpr int kRecords = 5000;
    std::vector<double> handOverNs;
    handOverNs.reserve(kRecords);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < kRecords; ++i) {
        auto* trail = new tagTrails;
        trail->Note_ID = 1;
        trail->Page_Index = 1 + i / 500;
        trail->Trail_Unique = uint32_t(i + 1);
        trail->Trail_Data = strokeJson(i);
        const auto before = Clock::now();
        ISyncSaveTrails::instance()->saveNoteTrail(trail);
        handOverNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - before).count());
    }
    const auto handedOver = Clock::now();
    while (ISyncSaveTrails::instance()->getTrailsSize() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto stored = Clock::now();

    std::sort(handOverNs.begin(), handOverNs.end());
    double sum = 0;
    for (double ns : handOverNs)
        sum += ns;
    const double storeSeconds = std::chrono::duration<double>(stored - start).count();
    std::printf("records:                  %d (%zu bytes of JSON each)\n", kRecords, strokeJson(0).size());
    std::printf("hand-over mean ns:        %.0f\n", sum / kRecords);
    std::printf("hand-over median ns:      %.0f\n", handOverNs[kRecords / 2]);
    std::printf("hand-over 99th pct ns:    %.0f\n", handOverNs[kRecords * 99 / 100]);
    std::printf("hand-over max ns:         %.0f\n", handOverNs.back());
    std::printf("handing over took s:      %.3f\n",
                std::chrono::duration<double>(handedOver - start).count());
    std::printf("all stored after s:       %.3f\n", storeSeconds);
    std::printf("records stored per sec:   %.0f\n", kRecords / storeSeconds);
    std::printf("one transaction per record, stored per sec: %.0f (%d records)\n", baselinePerSecond,
                kBaselineRecords);
    std::printf("trail-save thread / one per record: %.1f x\n",
                (kRecords / storeSeconds) / baselinePerSecond);

    uninitVloHandle();
    VloAppDir::setOverride(QString());
    return 0;
}
