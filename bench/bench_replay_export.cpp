// Exports the replay of 300 strokes of 100 points to an MP4 file and prints the wall time, the
// frames queued and dropped, and the video's length against the wall time.
#include "VideoExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

// Builds the strokes as one JSON text in memory and lends it to the exporter through a reader
// callback that returns 0. The export runs while a local event loop spins, and its end signal
// quits that loop. Only then does ffprobe read the finished file's duration, outside the timed
// span.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string text = "{\"Trace\":[";
    for (int s = 0; s < 300; ++s) {
        text += s ? ",[" : "[";
        for (int i = 0; i < 100; ++i) {
            // Strokes sit 30 to a row: stroke 31 starts from x 2150 and y 2300, and each point
            // lies 12 units lower.
            const int x = 1500 + (s % 30) * 650 + int(200 * std::sin(i / 8.0));
            const int y = 800 + (s / 30) * 1500 + i * 12;
            text += (i ? "," : "") + std::string("{\"x\":") + std::to_string(x) +
                    ",\"y\":" + std::to_string(y) + "}";
        }
        text += "]";
    }
    text += "]}";

    QTemporaryDir dir;
    const QString file = dir.filePath("bench.mp4");
    // Captures the text by reference, so it must outlive the exporter; being declared earlier, it
    // does.
    auto reader = [&text](std::string& out) {
        out = text;
        return 0;
    };
    VideoExport exporter(reader, file, [](const QString&) {});
    QEventLoop loop;
    QObject::connect(&exporter, &VideoExport::sigExportEnded, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!exporter.startExport()) {
        std::printf("the export did not start\n");
        return 1;
    }
    loop.exec();
    const double wall = clock.elapsed() / 1000.0;

    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file});
    probe.waitForFinished(60000);
    const double duration = probe.readAllStandardOutput().trimmed().toDouble();

    std::printf("export of 300 strokes x 100 points\n");
    std::printf("  wall time        %8.2f s\n", wall);
    std::printf("  frames queued    %8d\n", exporter.framesQueued());
    std::printf("  frames dropped   %8d\n", exporter.framesDropped());
    std::printf("  video duration   %8.2f s (%.0f%% of the wall time)\n", duration,
                wall > 0 ? 100 * duration / wall : 0.0);
    return 0;
}
