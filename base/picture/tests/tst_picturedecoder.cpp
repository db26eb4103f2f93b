#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloDecoderPool.h"
#include "VloDecoderSandbox.h"
#include "VloMachineCheck.h"
#include "VloPagePictureCheck.h"
#include "VloPictureDecoder.h"
#include "VloPictureFile.h"
#include "VloPictureReply.h"
#include "VloProcStat.h"
#include "VloSandboxReport.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

// The picture as an image reader in this process reads it scaled to `size`, in the pixel format
// the decoder hands back.
QImage readHere(const QString& file, const QSize& size)
{
    QImageReader reader(file);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// The environment of process `pid`, a variable a line.
QList<QByteArray> environmentOf(int pid)
{
    QFile file(VloProcStat::path(pid, "environ"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\0');
}

// The CPU seconds a process has used; -1 when it is gone.
double cpuSecondsOf(int pid)
{
    return VloProcStat::cpuSeconds(VloProcStat::path(pid, "stat"));
}

// A process all of whose threads wait in the kernel (a decoder waiting for its next picture): its
// CPU time stands still.
bool asleep(int pid)
{
    return VloProcStat::allThreadsIn(pid, 'S');
}

// A process that has ended (and maybe not been reaped yet by whoever is its parent now).
bool gone(int pid)
{
    const QByteArray state = VloProcStat::fields(VloProcStat::path(pid, "stat")).value(0);
    return state.isEmpty() || state == "Z" || state == "X";
}

// The decoders of a pool the test made, seen from outside: this process's decoders that did not
// run when the watch was made (the shared pool's stay between cases). Made before its pool.
class PoolDecoders
{
public:
    PoolDecoders() : m_others(DecoderProcesses::running()) {}

    QList<int> running() const
    {
        QList<int> pids = DecoderProcesses::running();
        for (int other : m_others)
            pids.removeAll(other);
        return pids;
    }

    // The one decoder of a pool of one; 0 when none runs.
    int only() const
    {
        const QList<int> pids = running();
        return pids.size() == 1 ? pids.first() : 0;
    }

private:
    const QList<int> m_others;
};

// A child whose end its wait status reports, left to be reaped.
bool endReported(int pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

} // namespace

// The decoder process: pictures come back exactly as an in-process reader scales them, its
// replies are taken only when exactly right, and its limits and cancellation end it.
class TestPictureDecoder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void decodesAsAReaderHere_data();
    void decodesAsAReaderHere();
    void malformedRepliesAreNotTaken_data();
    void malformedRepliesAreNotTaken();
    void limitsEndTheDecoder_data();
    void limitsEndTheDecoder();
    void cpuLimitEndsTheDecoder();
    void cancellingKillsTheDecoder();
    void sizeComesFromTheHeader();
    void oneDecoderServesManyPictures();
    void largeCallerLeavesItsDecoderWhole();
    void cpuLimitMovesOnWithEachPicture();
    void decoderRetiresAtItsLifetimeBudget();
    void decoderKilledMidPictureIsReplaced();
    void decoderEndedBetweenPicturesIsReplaced();
    void signalFromOutsideIsTriedAgain_data();
    void signalFromOutsideIsTriedAgain();
    void decoderEndedBeforeItIsReadyIsTriedAgain_data();
    void decoderEndedBeforeItIsReadyIsTriedAgain();
    void poolNeverHoldsMoreThanItsSize();
    void decoderWithAPendingReplyIsAtWork();
    void killedProgramLeavesNoDecoder();
    void replyWithoutPictureRetiresTheDecoder_data();
    void replyWithoutPictureRetiresTheDecoder();
    void liveDecoderIsSandboxed();
    void liveDecoderHasNoCapability();
    void sandboxRefusesFromInsideTheDecoder_data();
    void sandboxRefusesFromInsideTheDecoder();
    void fileConfinementAloneRefusesOpening_data();
    void fileConfinementAloneRefusesOpening();
};

void TestPictureDecoder::decodesAsAReaderHere_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("size");
    const auto page = [this](const char* name, const QSize& size) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        return PictureFiles::writeDocumentPage(path, size) ? path : QString();
    };
    QTest::newRow("converter's JPEG page, shrunk")
        << page("page.jpg", QSize(1240, 1754)) << QSize(1240, 1754) << QSize(316, 430);
    QTest::newRow("PNG, stretched") << page("page.png", QSize(300, 200)) << QSize(300, 200) << QSize(640, 90);
    QTest::newRow("BMP under a JPEG name") << [&] {
        const QString bmp = page("wide.bmp", QSize(800, 600));
        QFile::rename(bmp, m_dir.filePath(QStringLiteral("wide.jpg")));
        return m_dir.filePath(QStringLiteral("wide.jpg"));
    }() << QSize(800, 600) << QSize(400, 300);
    QTest::newRow("transparent PNG") << [&] {
        const QString path = m_dir.filePath(QStringLiteral("clear.png"));
        return PictureFiles::writeTransparentPng(path, QSize(50, 40), 8) ? path : QString();
    }() << QSize(50, 40) << QSize(25, 20);
}

void TestPictureDecoder::decodesAsAReaderHere()
{
    QFETCH(QString, file);
    QFETCH(QSize, original);
    QFETCH(QSize, size);
    QVERIFY(!file.isEmpty());
    const VloPictureDecoder::Result result = VloPictureDecoder().decode(file, size);
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    QCOMPARE(result.original, original);
    QCOMPARE(result.image, readHere(file, size));
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::malformedRepliesAreNotTaken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("fault");
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray good = VloPictureReply::picture(picture, QSize(40, 30));
    QTest::newRow("a picture of the size asked for") << good << true << QString();
    QTest::newRow("a reason") << VloPictureReply::failure(QStringLiteral("refused: no")) << true << QString();
    QTest::newRow("one pixel byte short") << good.left(good.size() - 1) << false << "47 of 48 picture bytes";
    QTest::newRow("a byte too many") << good + 'x' << false << "bytes after the picture";
    QTest::newRow("a larger picture")
        << VloPictureReply::picture(QImage(5, 3, QImage::Format_RGB32), QSize(40, 30)) << false
        << "a picture of 5 x 3 pixels, not 4 x 3";
    QByteArray huge = good;
    huge[8 + 12] = char(0xff); // width field: 4 + 0xff000000... as read little-endian
    huge[8 + 15] = char(0x7f);
    QTest::newRow("a huge width") << huge << false << "a picture of 2130706687 x 3 pixels, not 4 x 3";
    QByteArray format = good;
    format[8 + 20] = char(QImage::Format_Indexed8);
    QTest::newRow("another pixel format") << format << false << "pixel format 3";
    QTest::newRow("no header") << QByteArray("GARBAGE GARBAGE GARBAGE GARBAGE ") << false
                               << "no reply header";
    QTest::newRow("cut in the header") << good.left(10) << false << "a reply of 10 bytes";
    QByteArray longReason = VloPictureReply::failure(QString());
    longReason[8 + 12] = char(0x01);
    longReason[8 + 13] = char(0x10);
    QTest::newRow("a reason too long") << longReason << false << "a reason of 4097 bytes";
}

void TestPictureDecoder::malformedRepliesAreNotTaken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    QFETCH(QString, fault);
    // Fed in uneven pieces, as a socket gives them.
    VloPictureReply reply(QSize(4, 3));
    bool ok = true;
    for (int at = 0; at < bytes.size() && ok; at += 7)
        ok = reply.take(bytes.constData() + at, std::min(7, bytes.size() - at));
    ok = reply.finish() && ok;
    QCOMPARE(ok, taken);
    QCOMPARE(reply.fault(), fault);
    if (ok && reply.hasPicture()) {
        QCOMPARE(reply.original(), QSize(40, 30));
        QCOMPARE(reply.image().pixelColor(3, 2), QColor(Qt::red));
    }
}

void TestPictureDecoder::limitsEndTheDecoder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("wallMs");
    QTest::addColumn<qint64>("addressSpace");
    QTest::addColumn<int>("cpuSeconds");
    QTest::addColumn<QString>("failure");
    const QString page = m_dir.filePath(QStringLiteral("limits.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    const QString deep = m_dir.filePath(QStringLiteral("deep.png"));
    QVERIFY(PictureFiles::writeTransparentPng(deep, QSize(4000, 4000), 16));
    // No decoder answers within a millisecond: it has not even loaded itself by then.
    QTest::newRow("wall-clock limit") << page << 1 << 512LL * 1024 * 1024 << 10
                                      << "not decoded: the decoder was killed at its wall-clock limit";
    // A 16-bit picture of 16 megapixels is decoded whole first: 128 MB.
    QTest::newRow("address-space limit") << deep << VloWait::kWaitMs << 128LL * 1024 * 1024 << 10 << "not ";
    QTest::newRow("address-space limit, passed in steps")
        << deep << VloWait::kWaitMs << 192LL * 1024 * 1024 << 10 << "not ";
    // Some 3.5 CPU seconds: long work, which at a load of 38 on 8 cores outlasted 20 s. Its CPU
    // time has room for a machine several times slower.
    QTest::newRow("within the limits")
        << deep << VloWait::kDiskWaitMs << 512LL * 1024 * 1024 << 30 * VloWait::kTimeScale << QString();
}

void TestPictureDecoder::limitsEndTheDecoder()
{
    QFETCH(QString, file);
    QFETCH(int, wallMs);
    QFETCH(qint64, addressSpace);
    QFETCH(int, cpuSeconds);
    QFETCH(QString, failure);
    VloDecoderLimits limits;
    limits.wallMs = wallMs;
    limits.addressSpaceBytes = addressSpace;
    limits.cpuSeconds = cpuSeconds;
    const VloPictureDecoder::Result result = VloPictureDecoder(limits).decode(file, QSize(300, 300));
    qInfo("%s", qPrintable(result.failure));
    QVERIFY2(result.failure.startsWith(failure) && failure.isEmpty() == result.failure.isEmpty(),
             qPrintable(result.failure));
    QCOMPARE(result.image.isNull(), !failure.isEmpty());
    QVERIFY(VloProcStat::noZombieLeft());
}

// A picture whose work outlasts its CPU time ends its decoder at the limit. The picture is the
// costliest one a decoder takes in: a file of the largest size allowed, all of it empty deflate
// blocks with code tables of their own (its reader builds a block's tables before it finds the
// block empty: microseconds of work for 30 bytes), ahead of the pixels of the largest picture in
// the costliest form its reader takes: interlaced, so read whole before it is scaled, each row
// Paeth-filtered. The whole picture and its scaled copy need more than the decoders' usual address
// space, so this row's decoders get more: the CPU limit is what it shows.
// Whether the limit was reached is told by the decoder itself: a decoder that replied has used
// its CPU time within the limit, or was let run past it.
void TestPictureDecoder::cpuLimitEndsTheDecoder()
{
    constexpr int kLimit = 1;
    // What a picture may use before the limit ends it: its share, and what the decoder has used
    // already up to the next full second.
    constexpr double kMostAllowed = kLimit + 1;
    // The kernel looks at the limit at each clock tick.
    constexpr double kLate = 0.1;
    // 64 megapixels of 8-bit RGBA: the most pixels the check lets through.
    const QSize pixels(8000, 8000);
    const QSize size(16, 16);
    // Eight empty blocks take 236 bytes; each MB of data has a chunk header and checksum.
    constexpr qint64 kEightBlocksBytes = 236;
    constexpr qint64 kChunkBytes = 12 * (VloPictureFile::kMaxBytes / (1024 * 1024) + 1);
    const QString picture = m_dir.filePath(QStringLiteral("pixels.png"));
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(picture, pixels, 0));
    const int blocks =
        int((VloPictureFile::kMaxBytes - QFileInfo(picture).size() - kChunkBytes) / kEightBlocksBytes) * 8;
    const QString costly = m_dir.filePath(QStringLiteral("costly.png"));
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(costly, pixels, blocks));
    QVERIFY(QFileInfo(costly).size() <= VloPictureFile::kMaxBytes);

    // What it costs here, from its two parts read apart: the pixels, and a sixteenth of the
    // blocks before a small picture.
    const QString someBlocks = m_dir.filePath(QStringLiteral("blocks.png"));
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(someBlocks, size, blocks / 16 / 8 * 8));
    const PoolDecoders measuring;
    VloDecoderPool measuringPool(1);
    constexpr qint64 kAddressSpace = 2048LL * 1024 * 1024;
    VloDecoderLimits generous;
    generous.addressSpaceBytes = kAddressSpace;
    generous.cpuSeconds = 60;
    generous.wallMs = VloWait::kDiskWaitMs;
    const VloPictureDecoder unlimited(measuringPool, generous);
    QVERIFY(!unlimited.decode(someBlocks, size).image.isNull());
    const int measurer = measuring.only();
    QVERIFY(measurer > 0);
    const auto cpuOf = [&](const QString& file, double* seconds) {
        VLO_TRY_VERIFY2(asleep(measurer), "the decoder does not wait for its next picture");
        const double before = cpuSecondsOf(measurer);
        const VloPictureDecoder::Result measured = unlimited.decode(file, size);
        QVERIFY2(!measured.image.isNull(), qPrintable(measured.failure));
        VLO_TRY_VERIFY2(asleep(measurer), "the decoder does not wait for its next picture");
        *seconds = cpuSecondsOf(measurer) - before;
        QCOMPARE(measuring.only(), measurer);
    };
    double pixelSeconds = 0;
    double blockSeconds = 0;
    cpuOf(picture, &pixelSeconds);
    if (QTest::currentTestFailed())
        return;
    cpuOf(someBlocks, &blockSeconds);
    if (QTest::currentTestFailed())
        return;
    const double cost = pixelSeconds + 16 * blockSeconds;
    qInfo("the costliest picture (%lld bytes, %d empty blocks) takes about %.1f CPU seconds here: a machine "
          "%.1f times as fast would read it within the %.0f its decoder may use",
          QFileInfo(costly).size(), blocks, cost, cost / kMostAllowed, kMostAllowed);

    // A decoder that has read a small picture first: the limit is counted from what it had used
    // then.
    const PoolDecoders limited;
    VloDecoderPool pool(1);
    VloDecoderLimits limits;
    limits.addressSpaceBytes = kAddressSpace;
    limits.cpuSeconds = kLimit;
    limits.wallMs = VloWait::kDiskWaitMs;
    const VloPictureDecoder decoder(pool, limits);
    const QString small = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(small, size, 0));
    QVERIFY(!decoder.decode(small, size).image.isNull());
    const int pid = limited.only();
    QVERIFY(pid > 0);
    VLO_TRY_VERIFY2(asleep(pid), "the decoder does not wait for its next picture");
    const double before = cpuSecondsOf(pid);
    const VloPictureDecoder::Result result = decoder.decode(costly, size);
    if (!result.image.isNull()) {
        VLO_TRY_VERIFY2(asleep(pid), "the decoder does not wait for its next picture");
        const double used = cpuSecondsOf(pid);
        QVERIFY2(
            used <= std::floor(before) + kMostAllowed + kLate,
            qPrintable(QStringLiteral("the decoder used %1 CPU seconds, %2 of them for the picture, past "
                                      "its limit")
                           .arg(used)
                           .arg(used - before)));
        QSKIP(qPrintable(
            QStringLiteral("this machine reads the costliest picture in %1 CPU seconds, within the limit")
                .arg(used)));
    }
    QVERIFY2(result.failure.startsWith(
                 QStringLiteral("not decoded: the decoder reached its CPU-time limit (%1 s)").arg(kLimit)),
             qPrintable(result.failure));
    QVERIFY(!result.byChance);
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::cancellingKillsTheDecoder()
{
    const QString page = m_dir.filePath(QStringLiteral("cancel.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    std::atomic<int> looks{0};
    // Cancelled at its second look, while the decoder runs: it is killed and reaped.
    const VloPictureDecoder::Result result =
        VloPictureDecoder(pool).decode(page, QSize(300, 300), [&looks] { return ++looks > 1; });
    QVERIFY(result.cancelled);
    QVERIFY(result.image.isNull());
    QVERIFY(decoders.running().isEmpty());
    QVERIFY(VloProcStat::noZombieLeft());
    // The next picture gets a new decoder.
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(30, 30)).image.isNull());
    QCOMPARE(decoders.running().size(), 1);
}

void TestPictureDecoder::sizeComesFromTheHeader()
{
    const QString png = m_dir.filePath(QStringLiteral("size.png"));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(321, 123)));
    QString failure;
    QCOMPARE(VloPictureDecoder().size(png, &failure), QSize(321, 123));
    QVERIFY(failure.isEmpty());

    // JPEGs whose frame lies past the first 256 kB, after comment segments: the segments are
    // walked through the file, and no decoder is asked: none starts, and none runs at all.
    const QHash<qint64, qint64> runs = DecoderProcesses::runs();
    for (int segments : {5, 900}) {
        const QString jpeg = m_dir.filePath(QStringLiteral("comments%1.jpg").arg(segments));
        QVERIFY(PictureFiles::writeJpegWithComments(jpeg, segments));
        QVERIFY(QFileInfo(jpeg).size() > VloPictureFile::kHeadBytes);
        QCOMPARE(VloPictureDecoder().size(jpeg, &failure), QSize(8, 8));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QCOMPARE(DecoderProcesses::runs(), runs);

    const QString gif = m_dir.filePath(QStringLiteral("screen.png"));
    QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(16000, 16000), QSize(10, 10)));
    QVERIFY(!VloPictureDecoder().size(gif, &failure).isValid());
    QCOMPARE(failure, QStringLiteral("refused: not a JPEG, PNG or BMP picture"));
}

// A spawned process starts with its caller's peak resident size as its own: a decoder started by
// a large program must still have all of its own bound.
void TestPictureDecoder::largeCallerLeavesItsDecoderWhole()
{
    const QString jpeg = m_dir.filePath(QStringLiteral("caller.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(jpeg, QSize(1240, 1754)));
    QByteArray held(600 * 1024 * 1024, 'x');
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    int first = 0;
    for (int round = 0; round < 20; ++round) {
        const VloPictureDecoder::Result result = decoder.decode(jpeg, QSize(316, 430));
        QVERIFY2(result.failure.isEmpty(),
                 qPrintable(QStringLiteral("picture %1: %2").arg(round).arg(result.failure)));
        if (round == 0)
            QVERIFY((first = decoders.only()) > 0);
    }
    QCOMPARE(decoders.running(), QList<int>{first});
    QCOMPARE(held.count('x'), held.size());
}

void TestPictureDecoder::oneDecoderServesManyPictures()
{
    const QString png = m_dir.filePath(QStringLiteral("many.png"));
    const QString jpeg = m_dir.filePath(QStringLiteral("many.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(600, 800)));
    QVERIFY(PictureFiles::writeDocumentPage(jpeg, QSize(1240, 1754)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    int first = 0;
    for (int round = 0; round < 10; ++round) {
        const QString& file = round % 2 ? png : jpeg;
        const QSize size(100 + round, 140 + round);
        const VloPictureDecoder::Result result = decoder.decode(file, size);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QCOMPARE(result.image, readHere(file, size));
        if (round == 0)
            QVERIFY((first = decoders.only()) > 0);
    }
    // A refusal from the picture's first bytes, which no decoder sees, does not cost it its place.
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xff\xd8\xff\xe0\x00\x04zz\xff\xd9", 10));
    file.close();
    QVERIFY(decoder.decode(cut, QSize(10, 10)).failure.startsWith(QLatin1String("refused: ")));
    QVERIFY(!decoder.decode(png, QSize(10, 10)).image.isNull());
    QCOMPARE(decoders.running(), QList<int>{first});
}

void TestPictureDecoder::cpuLimitMovesOnWithEachPicture()
{
    // One CPU second a picture: a decoder goes on past a second of CPU time in all, as long as
    // no one picture takes it.
    const QString page = m_dir.filePath(QStringLiteral("cpu.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(2000, 2000)));
    VloDecoderLimits limits;
    limits.cpuSeconds = 1;
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool, limits);
    double used = 0;
    int pictures = 0;
    int first = 0;
    for (; pictures < 500 && used < 2.5; ++pictures) {
        const VloPictureDecoder::Result result = decoder.decode(page, QSize(300, 300));
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        if (pictures == 0)
            QVERIFY((first = decoders.only()) > 0);
        used = cpuSecondsOf(first);
        QVERIFY(used >= 0);
    }
    qInfo("%d pictures, %.2f CPU seconds", pictures, used);
    QVERIFY(used >= 2.5);
    QCOMPARE(decoders.running(), QList<int>{first});
    // Between pictures only its limit for life holds: a decoder that replied within its share
    // does not die of it while it frees the picture or waits.
    const int waiting = first;
    VLO_TRY_VERIFY2(asleep(waiting), "the decoder does not wait for its next picture");
    rlimit cpu{};
    QVERIFY(::prlimit(waiting, RLIMIT_CPU, nullptr, &cpu) == 0);
    QCOMPARE(cpu.rlim_cur, cpu.rlim_max);
}

void TestPictureDecoder::decoderRetiresAtItsLifetimeBudget()
{
    // A CPU second a picture within five for a decoder's life: a decoder takes a picture only
    // while it has the picture's second and two to spare left, and is replaced before the
    // first it has not. No picture fails for it.
    const QString page = m_dir.filePath(QStringLiteral("lifetime.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(2000, 2000)));
    VloDecoderLimits limits;
    limits.cpuSeconds = 1;
    limits.lifetimeCpuSeconds = 5;
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool, limits);
    int retired = 0;
    int pictures = 0;
    QSet<int> seen;
    for (; pictures < 2000 && retired < 2; ++pictures) {
        const int before = decoders.only();
        double used = 0;
        if (before > 0) {
            VLO_TRY_VERIFY2(asleep(before), "the decoder does not wait for its next picture");
            used = cpuSecondsOf(before);
            QVERIFY(used >= 0);
        }
        const bool retires = before > 0 && used + limits.cpuSeconds + 2 > limits.lifetimeCpuSeconds;
        const VloPictureDecoder::Result result = decoder.decode(page, QSize(300, 300));
        QVERIFY2(result.failure.isEmpty(),
                 qPrintable(QStringLiteral("picture %1: %2").arg(pictures).arg(result.failure)));
        const int after = decoders.only();
        QVERIFY(after > 0);
        seen.insert(after);
        QVERIFY2((after != before) == (before <= 0 || retires),
                 qPrintable(QStringLiteral("picture %1: decoder %2 with %3 CPU seconds used, then decoder %4")
                                .arg(pictures)
                                .arg(before)
                                .arg(used)
                                .arg(after)));
        if (retires) {
            ++retired;
            VLO_TRY_VERIFY(gone(before));
        }
    }
    qInfo("%d pictures, %d decoders retired", pictures, retired);
    QCOMPARE(retired, 2);
    QCOMPARE(seen.size(), 1 + retired);
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::decoderKilledMidPictureIsReplaced()
{
    const QString page = m_dir.filePath(QStringLiteral("killed.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = decoders.only();
    QVERIFY(first > 0);

    // Killed from outside at the first look of the next picture, which it is about to decode.
    bool killed = false;
    const VloPictureDecoder::Result result = decoder.decode(page, QSize(300, 300), [&] {
        if (!killed)
            killed = ::kill(first, SIGKILL) == 0;
        return false;
    });
    QVERIFY(killed);
    QVERIFY(result.image.isNull());
    QVERIFY(!result.cancelled);
    QCOMPARE(result.failure,
             QStringLiteral("not decoded: the decoder was killed by signal 9 (Killed) from outside"));
    QVERIFY(VloProcStat::noZombieLeft());

    const VloPictureDecoder::Result next = decoder.decode(page, QSize(300, 300));
    QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
    const int second = decoders.only();
    QVERIFY(second > 0 && second != first);
}

void TestPictureDecoder::decoderEndedBetweenPicturesIsReplaced()
{
    const QString page = m_dir.filePath(QStringLiteral("idle.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(600, 800)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = decoders.only();
    QVERIFY(first > 0);

    // Killed while it waits for its next picture: that picture owes it nothing. Its end is
    // waited for as the pool sees it, its wait status, which comes only once all its threads
    // have gone (a sanitizer build takes a while to unmap its shadow memory).
    QVERIFY(::kill(first, SIGKILL) == 0);
    VLO_TRY_VERIFY(endReported(first));
    QTest::ignoreMessage(
        QtWarningMsg, "picture decoder: a decoder ended between pictures (the decoder was killed by signal 9 "
                      "(Killed) from outside); a new one takes the next");
    const VloPictureDecoder::Result next = decoder.decode(page, QSize(300, 300));
    QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
    QCOMPARE(next.image, readHere(page, QSize(300, 300)));
    const int second = decoders.only();
    QVERIFY(second > 0 && second != first);
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::signalFromOutsideIsTriedAgain_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("midPicture");
    // SIGSYS is the sandbox's when it traps a call, and SIGSEGV the decoder's own when it faults:
    // sent by another process, each is a kill from outside as much as SIGTERM is.
    QTest::newRow("SIGSYS while it waits") << SIGSYS << false;
    QTest::newRow("SIGSYS mid-picture") << SIGSYS << true;
    QTest::newRow("SIGTERM while it waits") << SIGTERM << false;
    QTest::newRow("SIGTERM mid-picture") << SIGTERM << true;
    QTest::newRow("SIGHUP mid-picture") << SIGHUP << true;
    QTest::newRow("SIGINT mid-picture") << SIGINT << true;
    QTest::newRow("SIGSEGV mid-picture") << SIGSEGV << true;
    QTest::newRow("SIGABRT while it waits") << SIGABRT << false;
}

// A decoder ended by a signal another process sent is not the picture's failure: the picture is
// not remembered as failing, and comes on the next ask.
void TestPictureDecoder::signalFromOutsideIsTriedAgain()
{
    QFETCH(int, signal);
    QFETCH(bool, midPicture);
    const QString page = m_dir.filePath(QStringLiteral("signalled.png"));
    if (!QFileInfo::exists(page))
        QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = decoders.only();
    QVERIFY(first > 0);
    const QString killed = QStringLiteral("the decoder was killed by signal %1 (%2) from outside")
                               .arg(signal)
                               .arg(QString::fromLocal8Bit(strsignal(signal)));

    if (!midPicture) {
        VLO_TRY_VERIFY2(asleep(first), "the decoder does not wait for its next picture");
        QVERIFY(::kill(first, signal) == 0);
        VLO_TRY_VERIFY(endReported(first));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("picture decoder: a decoder ended between "
                                                       "pictures (%1); a new one takes the next")
                                            .arg(killed)));
    } else {
        // Sent once a look finds the decoder at work on the picture: it has used processor time
        // since it took the request, and its reply has not come (the look is made while the
        // caller waits for it). Should the reply be out by the time the signal lands, the signal
        // came too late to tell anything: a new decoder serves a picture, and is tried again.
        bool sent = false;
        int ready = first;
        VloPictureDecoder::Result result;
        for (int attempt = 0; attempt < 10 && (!sent || !result.image.isNull()); ++attempt) {
            if (attempt > 0) {
                if (sent)
                    VLO_TRY_VERIFY(endReported(ready));
                QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
                ready = decoders.only();
                QVERIFY(ready > 0);
            }
            sent = false;
            VLO_TRY_VERIFY2(asleep(ready), "the decoder does not wait for its next picture");
            const qint64 idle = VloProcStat::cpuTicks(VloProcStat::path(ready, "stat"));
            result = decoder.decode(page, QSize(300, 300), [&] {
                if (!sent && VloProcStat::cpuTicks(VloProcStat::path(ready, "stat")) > idle)
                    sent = ::kill(ready, signal) == 0;
                return false;
            });
        }
        QVERIFY2(sent, "no look found the decoder at work");
        QVERIFY(result.image.isNull());
        QVERIFY(!result.cancelled);
        QCOMPARE(result.failure, QStringLiteral("not decoded: ") + killed);
        QVERIFY(result.byChance);
        QVERIFY(VloProcStat::noZombieLeft());
    }
    const VloPictureDecoder::Result next = decoder.decode(page, QSize(300, 300));
    QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
    QCOMPARE(next.image, readHere(page, QSize(300, 300)));
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::decoderEndedBeforeItIsReadyIsTriedAgain_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("SIGSEGV") << QStringLiteral("kill -SEGV $$");
    QTest::newRow("SIGSYS") << QStringLiteral("kill -SYS $$");
    QTest::newRow("exit code 1") << QStringLiteral("exit 1");
}

// A decoder that ends while it loads itself, before it says it is ready, has not read a byte of
// the picture: whatever ended it, the picture is tried again. (A signal sent from outside can end
// a decoder there before it could tell who sent it.)
void TestPictureDecoder::decoderEndedBeforeItIsReadyIsTriedAgain()
{
    QFETCH(QString, end);
    const QString script = m_dir.filePath(QStringLiteral("unready.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(end).toLocal8Bit());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString page = m_dir.filePath(QStringLiteral("unready.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(40, 30)));
    VloDecoderPool pool(1, script);
    const VloPictureDecoder::Result result = VloPictureDecoder(pool).decode(page, QSize(40, 30));
    QVERIFY(result.image.isNull());
    QVERIFY2(result.failure.startsWith(QLatin1String("not decoded: the decoder ended before it was ready")),
             qPrintable(result.failure));
    QVERIFY(result.byChance);
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::poolNeverHoldsMoreThanItsSize()
{
    const QString page = m_dir.filePath(QStringLiteral("busy.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(1240, 1754)));
    const PoolDecoders decoders;
    VloDecoderPool pool(2);
    // Five threads for two decoders, and every fourth picture cancelled mid-way (its decoder
    // replaced): never more than two run.
    std::atomic<bool> busy{true};
    std::atomic<int> most{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                int looks = 0;
                const bool cancel = (t + i) % 4 == 0;
                const VloPictureDecoder::Result result = VloPictureDecoder(pool).decode(
                    page, QSize(200, 280), [&] { return cancel && ++looks > 1; });
                if (!result.cancelled && result.image.isNull())
                    ++failures;
            }
        });
    }
    std::thread watcher([&] {
        while (busy.load()) {
            most = std::max(most.load(), int(decoders.running().size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    busy = false;
    watcher.join();
    qInfo("at most %d decoders at once", most.load());
    QCOMPARE(failures.load(), 0);
    QVERIFY2(most.load() <= 2, qPrintable(QString::number(most.load())));
    QVERIFY(decoders.running().size() <= 2);
}

// A decoder is at work from the request it has taken to its reply, whether or not it is on a
// processor when looked at: one whose reply waits for its caller to read it runs nowhere, and is
// at work all the same.
void TestPictureDecoder::decoderWithAPendingReplyIsAtWork()
{
    // A file of some kB that takes its decoder a while: 16 megapixels of 16-bit samples.
    const QString page = m_dir.filePath(QStringLiteral("pending.png"));
    QVERIFY(PictureFiles::writeTransparentPng(page, QSize(4000, 4000), 16));
    // A reply of 16 MB, far more than a socket holds.
    const QSize large(2000, 2000);
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(20, 20)).image.isNull());
    const int pid = decoders.only();
    QVERIFY(pid > 0);
    VLO_TRY_VERIFY2(asleep(pid), "the decoder does not wait for its next picture");
    QVERIFY(!DecoderProcesses::replyPending(pid));

    // The caller stops reading at its first look after the decoder has spent 50 ms on the
    // picture (reading the file takes it far less), until the test lets it go on.
    const qint64 idle = VloProcStat::cpuTicks(VloProcStat::path(pid, "stat"));
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> replied{false};
    VloPictureDecoder::Result result;
    std::thread caller([&] {
        result = decoder.decode(page, large, [&] {
            if (VloProcStat::cpuTicks(VloProcStat::path(pid, "stat")) >= idle + 5) {
                holding = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(VloWait::kStepMs));
            }
            return false;
        });
        replied = true;
    });
    const auto joinCaller = qScopeGuard([&] {
        release = true;
        caller.join();
    });
    VLO_TRY_VERIFY(holding.load());
    // Its reply written as far as the socket takes it, the decoder waits for the caller.
    VLO_TRY_VERIFY2(asleep(pid), "the decoder does not wait");
    QVERIFY(DecoderProcesses::replyPending(pid));
    release = true;
    VLO_TRY_VERIFY(replied.load());
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    // Kept for the next picture, waiting for it.
    VLO_TRY_VERIFY(asleep(pid) && !DecoderProcesses::replyPending(pid));
}

void TestPictureDecoder::killedProgramLeavesNoDecoder()
{
    const QString page = m_dir.filePath(QStringLiteral("user.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(3000, 3000)));
    VloStartedProgram user;
    user.start(QCoreApplication::applicationDirPath() + QStringLiteral("/decoder_pool_user"),
               {page, QStringLiteral("300"), QStringLiteral("300")});
    VLO_TRY_VERIFY_RUNNING(user, user.canReadLine());
    const QByteArray line = user.readLine().trimmed();
    QCOMPARE(line, QByteArray("decoded"));
    const QList<int> decoders = DecoderProcesses::running(user.processId());
    QCOMPARE(decoders.size(), 1);
    const int decoder = decoders.first();
    // Killed while its decoder works on the next picture.
    user.expectSignal(SIGKILL);
    ::kill(int(user.processId()), SIGKILL);
    VLO_VERIFY_ENDS(user);
    VLO_TRY_VERIFY_WITH_TIMEOUT(gone(decoder), VloWait::kChildWaitMs);
}

void TestPictureDecoder::liveDecoderIsSandboxed()
{
    const QString page = m_dir.filePath(QStringLiteral("live.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(800, 600)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(80, 60)).image.isNull());
    const int pid = decoders.only();
    QVERIFY(pid > 0);
    QCOMPARE(VloProcStat::statusField(VloProcStat::path(pid, "status"), "NoNewPrivs"), QByteArray("1"));
    QCOMPARE(VloProcStat::statusField(VloProcStat::path(pid, "status"), "Seccomp"), QByteArray("2"));
    // Its environment is its own: nothing of this process's.
    qputenv("VLO_NOT_FOR_DECODERS", "1");
    const QList<QByteArray> environment = environmentOf(pid);
    QVERIFY(environment.contains("LANG=C.UTF-8"));
    for (const QByteArray& variable : environment)
        QVERIFY2(!variable.startsWith("LD_PRELOAD=") && !variable.startsWith("HOME=") &&
                     !variable.startsWith("PATH=") && !variable.startsWith("QT_QPA_PLATFORM="),
                 variable.constData());
    // One thread works; the first only waits for it (an AddressSanitizer build adds its own).
    const int threads =
        QDir(VloProcStat::path(pid, "task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    QVERIFY2(threads <= 3, qPrintable(QString::number(threads)));
}

void TestPictureDecoder::replyWithoutPictureRetiresTheDecoder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("failure");
    const QString header = m_dir.filePath(QStringLiteral("header.png"));
    QVERIFY(PictureFiles::writePngHeader(header, 100, 100, 16));
    QTest::newRow("a picture that does not read") << header << "not readable: ";
    // A JPEG of one scan too many, its frame and scans pushed past the bytes the caller checks
    // by comments: only its decoder sees them all.
    const QString scans = m_dir.filePath(QStringLiteral("scans.jpg"));
    QVERIFY(PictureFiles::writeProgressiveJpeg(scans, QSize(64, 48), Qt::gray,
                                               VloPagePictureCheck::kMaxJpegScans - 9));
    QFile jpeg(scans);
    QVERIFY(jpeg.open(QIODevice::ReadWrite));
    QByteArray bytes = jpeg.readAll();
    const QByteArray comment = QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(0xffff - 2, ' ');
    for (int filled = 0; filled <= VloPictureFile::kHeadBytes; filled += comment.size())
        bytes.insert(2, comment);
    QVERIFY(jpeg.seek(0) && jpeg.write(bytes) == bytes.size());
    jpeg.close();
    QTest::newRow("a picture its decoder refuses") << scans << "refused: JPEG of more than";
}

void TestPictureDecoder::replyWithoutPictureRetiresTheDecoder()
{
    QFETCH(QString, file);
    QFETCH(QString, failure);
    const QString page = m_dir.filePath(QStringLiteral("before.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(300, 200)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(30, 20)).image.isNull());
    const int first = decoders.only();
    QVERIFY(first > 0);

    const VloPictureDecoder::Result result = decoder.decode(file, QSize(30, 20));
    QVERIFY2(result.failure.startsWith(failure), qPrintable(result.failure));
    // The decoder that read it is gone before the next picture comes.
    QVERIFY(decoders.running().isEmpty());
    QVERIFY(gone(first));
    QVERIFY(VloProcStat::noZombieLeft());
    QVERIFY(!decoder.decode(page, QSize(30, 20)).image.isNull());
    const int second = decoders.only();
    QVERIFY(second > 0 && second != first);
}

void TestPictureDecoder::liveDecoderHasNoCapability()
{
    if (::geteuid() != 0)
        QSKIP("runs as a plain user: a decoder has no capability to drop but its bounding set, which "
              "only a process holding CAP_SETPCAP can empty");
    const QString page = m_dir.filePath(QStringLiteral("capabilities.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(800, 600)));
    const PoolDecoders decoders;
    VloDecoderPool pool(1);
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(80, 60)).image.isNull());
    const int pid = decoders.only();
    QVERIFY(pid > 0);
    // Every thread's sets: each thread has its own.
    const QStringList threads =
        QDir(VloProcStat::path(pid, "task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!threads.isEmpty());
    for (const QString& thread : threads) {
        const QString status = VloProcStat::path(pid, "status", thread.toLongLong());
        for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
            QVERIFY2(VloProcStat::statusField(status, set) == "0000000000000000",
                     qPrintable(QStringLiteral("thread %1: %2").arg(thread, set)));
    }
}

void TestPictureDecoder::sandboxRefusesFromInsideTheDecoder_data()
{
    QTest::addColumn<QByteArray>("attempt");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failure");
    const QString own = m_dir.filePath(QStringLiteral("own.txt"));
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
    file.close();
    const QString refused = QStringLiteral("refused: ") + QString::fromLocal8Bit(std::strerror(EACCES));
    const QString ended =
        QStringLiteral("not decoded: the decoder's sandbox ended it for a forbidden system call");
    QTest::newRow("open /etc/hostname") << QByteArray("open") << QStringLiteral("/etc/hostname") << refused;
    QTest::newRow("open a file of the test's folder") << QByteArray("open") << own << refused;
    QTest::newRow("stat /etc/shadow") << QByteArray("stat") << QStringLiteral("/etc/shadow") << ended;
    QTest::newRow("stat a path from its own descriptor")
        << QByteArray("stat-from-descriptor") << QStringLiteral("/etc/shadow") << ended;
    QTest::newRow("statx /etc/shadow") << QByteArray("statx") << QStringLiteral("/etc/shadow") << ended;
    QTest::newRow("fstat of its own socket") << QByteArray("fstat") << QString() << QStringLiteral("done");
    QTest::newRow("glibc's fstat of its own socket")
        << QByteArray("glibc-fstat") << QString() << QStringLiteral("done");
    QTest::newRow("fstatat of its own socket, empty path")
        << QByteArray("fstatat-empty-path") << QString() << QStringLiteral("done");
    QTest::newRow("fstatat of the working folder, empty path")
        << QByteArray("fstatat-working-folder") << QString() << ended;
    QTest::newRow("connect to a listening socket") << QByteArray("connect") << QString() << ended;
    QTest::newRow("fork") << QByteArray("fork") << QString() << ended;
    QTest::newRow("execve /bin/true") << QByteArray("execve") << QStringLiteral("/bin/true") << ended;
    QTest::newRow("limits of the test's process")
        << QByteArray("prlimit") << QString::number(QCoreApplication::applicationPid()) << ended;
    QTest::newRow("getpid through int 0x80") << QByteArray("int80") << QString() << ended;
    QTest::newRow("getpid through the x32 numbers") << QByteArray("x32") << QString() << ended;
}

void TestPictureDecoder::sandboxRefusesFromInsideTheDecoder()
{
    QFETCH(QByteArray, attempt);
    QFETCH(QString, target);
    QFETCH(QString, failure);
    // A kernel without the 32-bit entry faults the call before any filter sees it.
    if (attempt == "int80" && !VloMachineCheck::has32BitSystemCallEntry())
        QSKIP("this kernel has no 32-bit system call entry");
    // Each is possible for this process, so a refusal is the sandbox's.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    if (attempt == "connect") {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        target = QString::number(ntohs(address.sin_port));
    } else if (attempt == "open") {
        QVERIFY(QFile(target).open(QIODevice::ReadOnly));
    } else if (attempt.startsWith("stat")) {
        QVERIFY(QFileInfo::exists(target));
    }
    // The stand-in takes the decoder's place in a pool: the caller reports its end as it would
    // the decoder's. Its arguments come through a script, as a pool passes a decoder only its
    // caller's pid.
    const QString script = m_dir.filePath(QStringLiteral("probe-%1.sh").arg(QString::fromLatin1(attempt)));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Each start leaves a line in a file of its own, from which the test counts them.
    const QString starts =
        m_dir.filePath(QStringLiteral("probe-%1.starts").arg(QString::fromLatin1(attempt)));
    QFile::remove(starts);
    file.write(
        QStringLiteral("#!/bin/sh\necho started >>'%4'\nexec '%1/decoder_sandbox_probe' \"$1\" '%2' '%3'\n")
            .arg(QCoreApplication::applicationDirPath(), QString::fromLatin1(attempt), target, starts)
            .toLocal8Bit());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString page = m_dir.filePath(QStringLiteral("probe.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(40, 30)));
    VloDecoderPool pool(1, script);
    const VloPictureDecoder::Result result = VloPictureDecoder(pool).decode(page, QSize(40, 30));
    qInfo("%s: %s", attempt.constData(), qPrintable(result.failure));
    QVERIFY2(result.failure.startsWith(failure), qPrintable(result.failure));
    // A forbidden call is the file's doing: asked again, the picture would make it again.
    QVERIFY(!result.byChance);
    // Not started again, and gone.
    QFile started(starts);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll(), QByteArray("started\n"));
    QVERIFY(VloProcStat::children(::getpid(), "decoder_sandbox_probe").isEmpty());
    QVERIFY(VloProcStat::noZombieLeft());
}

void TestPictureDecoder::fileConfinementAloneRefusesOpening_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("flags");
    const QString own = m_dir.filePath(QStringLiteral("confined.txt"));
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
    file.close();
    QTest::newRow("read /etc/hostname") << QStringLiteral("/etc/hostname") << O_RDONLY;
    QTest::newRow("read a file of the test's folder") << own << O_RDONLY;
    QTest::newRow("write a file of the test's folder") << own << O_WRONLY;
    QTest::newRow("create a file in the test's folder")
        << m_dir.filePath(QStringLiteral("new.txt")) << (O_WRONLY | O_CREAT | O_EXCL);
    QTest::newRow("list the test's folder") << m_dir.path() << (O_RDONLY | O_DIRECTORY);
}

// Landlock without the system-call filter, whose refusal of every open would hide it: in a child
// of this process, which could open each of these before.
void TestPictureDecoder::fileConfinementAloneRefusesOpening()
{
    QFETCH(QString, path);
    QFETCH(int, flags);
    errno = 0;
    if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 1)
        QSKIP(qPrintable(QStringLiteral("the kernel lacks Landlock: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray name = QFile::encodeName(path);
    if (!(flags & O_CREAT)) {
        const int fd = ::open(name.constData(), flags);
        QVERIFY2(fd >= 0, std::strerror(errno));
        ::close(fd);
    }
    constexpr int kNotConfined = 200;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (!(VloDecoderSandbox::restrictFiles() & VloSandboxReport::kLandlock))
            ::_exit(kNotConfined);
        const int fd = ::open(name.constData(), flags, 0600);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    VLO_TRY_VERIFY(endReported(child));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("wait status %1").arg(status)));
    QVERIFY2(WEXITSTATUS(status) != kNotConfined, "Landlock did not confine the process");
    QVERIFY2(WEXITSTATUS(status) != 0, "the file opened");
    QCOMPARE(WEXITSTATUS(status), EACCES);
    QVERIFY(!(flags & O_CREAT) || !QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
