// Reads the 36 pages of a converted document (1240 x 1754 JPEG pages at quality 90, as the
// converter writes them) scaled to a canvas page, and prints pages per second: decoded in this
// process (one reader; and as many readers as the page backgrounds use), and by the picture
// decoders (one at a time through the program's shared decoder; and side by side through a pool
// of one decoder per reader, as the page backgrounds read them; and all asked at once of a
// picture loader, as the board and the wall ask); then the page turn (median time from asking for
// one page to holding its picture) in this process and through a decoder, the turn back to a page
// seen among the last three through a loader, and how many decoder processes were started. Run by hand:
//     build/bench/bench_page_pictures
#include "DecoderProcesses.h"
#include "VloDecoderPool.h"
#include "VloPictureDecoder.h"
#include "VloPictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPages = 36;
const QSize kPageSize(316, 430);

bool writePage(const QString& path, int number)
{
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(QPen(QColor(20, 20, 20), 2));
    for (int y = 120; y < 1634; y += 24) {
        for (int x = 124, word = y + number; x < 1116; x += (word % 7 + 3) * 9 + 12, ++word)
            painter.drawLine(x, y, std::min(x + (word % 7 + 3) * 9, 1116), y);
    }
    // A page mark of its own for each page (no fonts without a GUI application).
    painter.fillRect(QRect(124, 1660, 20 * number, 30), QColor(70, 110, 190));
    painter.end();
    return page.save(path, "JPG", 90);
}

// Reads every page with `readers` threads; the seconds it took, or -1 when a page failed.
double readAll(const QStringList& pages, int readers, const std::function<bool(const QString&)>& read)
{
    QThreadPool pool;
    pool.setMaxThreadCount(readers);
    std::atomic<int> failed{0};
    QElapsedTimer clock;
    clock.start();
    for (const QString& page : pages)
        pool.start([&, page] {
            if (!read(page))
                ++failed;
        });
    pool.waitForDone();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return failed.load() == 0 ? seconds : -1;
}

// Timed rounds are short (a fifth of a second), so one scheduling hiccup moves a single round by
// a third: each figure is the median of this many rounds, the rounds of the ways compared taken in
// turn so that they share the machine's moods.
constexpr int kTimedRounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of reading one page after another, in ms.
double medianTurnMs(const QStringList& pages, const std::function<bool(const QString&)>& read)
{
    std::vector<double> turns;
    for (const QString& page : pages) {
        QElapsedTimer clock;
        clock.start();
        if (!read(page))
            return -1;
        turns.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(turns);
}

// Asks `loader` for every page at once at `size` and waits for them all; the seconds it took, or
// -1 when a page failed. Each round asks a size of its own, so that no round is answered with the
// pictures an earlier one kept.
double loadAll(const QStringList& pages, VloPictureLoader& loader, const QSize& size)
{
    int left = pages.size();
    bool failed = false;
    QEventLoop loop;
    const QMetaObject::Connection taken =
        QObject::connect(&loader, &VloPictureLoader::sigLoaded, &loop, [&](quint64, const QImage& picture) {
            failed = failed || picture.isNull();
            if (--left == 0)
                loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < pages.size(); ++i)
        loader.load(quint64(i), pages.at(i), size);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(taken);
    return failed ? -1 : seconds;
}

// Asks `loader` for one page and waits for its picture; the ms it took, or -1 when it failed.
double loadOneMs(const QString& page, VloPictureLoader& loader, const QSize& size)
{
    bool failed = false;
    QEventLoop loop;
    const QMetaObject::Connection taken =
        QObject::connect(&loader, &VloPictureLoader::sigLoaded, &loop, [&](quint64, const QImage& picture) {
            failed = picture.isNull();
            loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    loader.load(0, page, size);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(taken);
    return failed ? -1 : ms;
}

// Pages through the document as the board does, one page after another, and back each time to
// the page three turns before (seen among the last three): the median of those turns back, from
// asking for the page to holding its picture, in ms; -1 when a page failed.
double medianTurnBackMs(const QStringList& pages, VloPictureLoader& loader, const QSize& size)
{
    std::vector<double> turns;
    for (int i = 0; i + 2 < pages.size(); ++i) {
        for (int forward = i; forward <= i + 2; ++forward) {
            if (loadOneMs(pages.at(forward), loader, size) < 0)
                return -1;
        }
        const double back = loadOneMs(pages.at(i), loader, size);
        if (back < 0)
            return -1;
        turns.push_back(back);
    }
    return median(turns);
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QStringList pages;
    for (int number = 1; number <= kPages; ++number) {
        pages << folder.filePath(QStringLiteral("%1.jpg").arg(number));
        if (!writePage(pages.last(), number)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pages.last()));
            return 1;
        }
    }
    const auto inProcess = [](const QString& page) {
        QImageReader reader(page, "jpeg");
        reader.setScaledSize(kPageSize);
        return !reader.read().isNull();
    };
    const auto byDecoder = [](const QString& page) {
        return !VloPictureDecoder().decode(page, kPageSize).image.isNull();
    };
    // As the page backgrounds read them: as many readers, each with a decoder of its own.
    const int readers = VloDecoderPool::sideBySide();
    VloDecoderPool pool(readers);
    const auto byPool = [&pool](const QString& page) {
        return !VloPictureDecoder(pool).decode(page, kPageSize).image.isNull();
    };

    std::printf("%d pages of 1240 x 1754 (JPEG, quality 90) to %d x %d; %d cores, load %.1f\n", kPages,
                kPageSize.width(), kPageSize.height(), QThread::idealThreadCount(), loadAverage());
    readAll(pages, 1, inProcess); // warm the file cache and the JPEG plug-in
    // The decoders last as long as the program: the first round starts them, the later ones are timed.
    const double coldOneByOne = readAll(pages, 1, byDecoder);
    const double cold = readAll(pages, readers, byPool);
    // As the board and the wall read them: through the loaders' threads and the program's pool.
    VloPictureLoader loader;
    const double coldLoader = loadAll(pages, loader, kPageSize + QSize(0, 1));
    // The decoders the first rounds started: a later round that needs a new one starts it.
    const QList<int> warm = DecoderProcesses::running();
    std::vector<double> here, hereSideBySide, oneByOne, sideBySide, byLoader;
    for (int round = 0; round < kTimedRounds; ++round) {
        here.push_back(readAll(pages, 1, inProcess));
        oneByOne.push_back(readAll(pages, 1, byDecoder));
        hereSideBySide.push_back(readAll(pages, readers, inProcess));
        sideBySide.push_back(readAll(pages, readers, byPool));
        byLoader.push_back(loadAll(pages, loader, kPageSize + QSize(0, 2 + round)));
    }
    const auto anyFailed = [](const std::vector<double>& rounds) {
        return std::any_of(rounds.begin(), rounds.end(), [](double seconds) { return seconds < 0; });
    };
    const bool failed = anyFailed(here) || anyFailed(hereSideBySide) || anyFailed(oneByOne) ||
                        anyFailed(sideBySide) || anyFailed(byLoader);
    const double before = median(here);
    const double beforeSideBySide = median(hereSideBySide);
    const double afterOneByOne = median(oneByOne);
    const double after = median(sideBySide);
    const double afterLoader = median(byLoader);
    const double turnHere = medianTurnMs(pages, inProcess);
    const double turnDecoder = medianTurnMs(pages, byDecoder);
    const double turnBack = medianTurnBackMs(pages, loader, kPageSize);
    if (failed || coldOneByOne < 0 || cold < 0 || coldLoader < 0 || turnHere < 0 || turnDecoder < 0 ||
        turnBack < 0) {
        std::fprintf(stderr, "a page was not read\n");
        return 1;
    }
    std::printf("median of %d rounds each\n", kTimedRounds);
    std::printf("in this process, 1 reader:             %6.1f pages/s\n", kPages / before);
    std::printf("in this process, %d readers:            %6.1f pages/s\n", readers,
                kPages / beforeSideBySide);
    std::printf("decoders, one at a time:               %6.1f pages/s (%.2fx the first line)\n",
                kPages / afterOneByOne, before / afterOneByOne);
    std::printf("%d decoders side by side:               %6.1f pages/s (%.2fx the second line)\n", readers,
                kPages / after, beforeSideBySide / after);
    std::printf("a picture loader, %d decoders:          %6.1f pages/s (%.2fx the second line)\n", readers,
                kPages / afterLoader, beforeSideBySide / afterLoader);
    std::printf("first rounds, the decoders starting:   %6.1f pages/s one at a time, %.1f side by side, "
                "%.1f through a loader\n",
                kPages / coldOneByOne, kPages / cold, kPages / coldLoader);
    std::printf(
        "page turn (median, request to picture): %.1f ms in this process, %.1f ms through a decoder\n",
        turnHere, turnDecoder);
    std::printf("page turn back to a page among the last 3 (median, request to picture, a loader): %.2f ms\n",
                turnBack);
    const QList<int> running = DecoderProcesses::running();
    const int started =
        int(std::count_if(running.begin(), running.end(), [&warm](int pid) { return !warm.contains(pid); }));
    std::printf("decoder processes started after the first rounds, for %d pages read %d times: %d\n", kPages,
                2 * kTimedRounds, started);
    // This bench holds both programs' decoders; each program keeps to its own.
    std::printf("decoder processes running at the end: %d (the page backgrounds' %d and 1 shared, as in the "
                "interaction program; the loaders' pool of %d, as in the classroom program)\n",
                int(running.size()), readers, readers);
    std::printf("load at the end %.1f\n", loadAverage());
    return 0;
}
