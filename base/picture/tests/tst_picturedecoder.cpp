#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloDecoderPool.h"
#include "VloDecoderSandbox.h"
#include "VloMachineCheck.h"
#include "VloPagePictureCheck.h"
#include "VloPictureDecoder.h"
#include "VloPictureFile.h"
#include "VloPictureReply.h"
#include "VloSandboxReport.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QScopeGuard>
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

// No decoder that ended is left unreaped.
bool noZombieLeft()
{
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 ? errno == ECHILD : info.si_pid == 0;
}

// The lines of /proc/<pid>/<what>, or of its environment (separated by NUL bytes).
QList<QByteArray> procLines(int pid, const char* what)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    bytes.replace('\0', '\n');
    return bytes.trimmed().split('\n');
}

// The CPU seconds a process has used, from its /proc/<pid>/stat; -1 when it is gone.
double cpuSecondsOf(int pid)
{
    const QList<QByteArray> stat = procLines(pid, "stat");
    if (stat.isEmpty())
        return -1;
    // The fields after the command's name, from the third on: user and system time are the 14th
    // and 15th.
    const QList<QByteArray> fields = stat.first().mid(stat.first().lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// A process all of whose threads wait in the kernel (a decoder waiting for its next picture): its
// CPU time stands still.
bool asleep(int pid)
{
    const QStringList threads =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QList<QByteArray> status =
            procLines(pid, qPrintable(QStringLiteral("task/") + thread + "/status"));
        if (!status.contains("State:\tS (sleeping)"))
            return false;
    }
    return !threads.isEmpty();
}

// A process that has ended (and maybe not been reaped yet by whoever is its parent now).
bool gone(int pid)
{
    const QList<QByteArray> status = procLines(pid, "status");
    for (const QByteArray& line : status) {
        if (line.startsWith("State:"))
            return line.contains("zombie") || line.contains("dead");
    }
    return status.isEmpty();
}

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
    QVERIFY(noZombieLeft());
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
    QVERIFY(noZombieLeft());
}

// A picture whose work outlasts its CPU time ends its decoder at the limit, however fast the
// machine: the work is sized from the decoder's own speed, measured first on the same kind of
// work (empty deflate blocks, whose code tables its reader builds one after the other).
void TestPictureDecoder::cpuLimitEndsTheDecoder()
{
    constexpr int kLimit = 1;
    // What a picture may use before the limit ends it: its share, and what the decoder has used
    // already up to the next full second.
    constexpr double kMostAllowed = kLimit + 1;
    // Three times as much: the machine may be quieter, and so faster, for the picture than it was
    // for the measurement.
    constexpr double kWork = 3 * kMostAllowed;
    constexpr int kBytesPerBlock = 30;
    const QString file = m_dir.filePath(QStringLiteral("blocks.png"));
    const QSize size(16, 16);

    VloDecoderPool measuring(1);
    VloDecoderLimits generous;
    generous.cpuSeconds = 60;
    generous.wallMs = VloWait::kDiskWaitMs;
    const VloPictureDecoder unlimited(measuring, generous);
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(file, size, 8));
    QVERIFY(!unlimited.decode(file, size).image.isNull());
    const int decoder = measuring.running().value(0);
    QVERIFY(decoder > 0);
    // Blocks doubled until they take half a second at least, which the kernel's clock ticks
    // count to a few per cent.
    double seconds = 0;
    int blocks = 1 << 13;
    for (; seconds < 0.5; blocks *= 2) {
        if (qint64(blocks) * kBytesPerBlock > VloPictureFile::kMaxBytes)
            QSKIP("this machine reads the largest picture of empty blocks in less than half a CPU second");
        QVERIFY(PictureFiles::writePngOfEmptyBlocks(file, size, blocks));
        VLO_TRY_VERIFY2(asleep(decoder), "the decoder does not wait for its next picture");
        const double before = cpuSecondsOf(decoder);
        const VloPictureDecoder::Result measured = unlimited.decode(file, size);
        QVERIFY2(!measured.image.isNull(), qPrintable(measured.failure));
        VLO_TRY_VERIFY2(asleep(decoder), "the decoder does not wait for its next picture");
        seconds = cpuSecondsOf(decoder) - before;
        QCOMPARE(measuring.running().value(0), decoder);
    }
    blocks /= 2;
    const qint64 needed = qint64(std::ceil(kWork / seconds * blocks / 8)) * 8;
    qInfo("%d blocks in %.2f CPU seconds: %lld blocks for %.1f s", blocks, seconds, needed, kWork);
    if (needed * kBytesPerBlock > VloPictureFile::kMaxBytes)
        QSKIP(
            qPrintable(QStringLiteral("this machine reads a picture of the largest size allowed in less than "
                                      "%1 CPU seconds")
                           .arg(kWork)));
    QVERIFY(PictureFiles::writePngOfEmptyBlocks(file, size, int(needed)));

    VloDecoderPool pool(1);
    VloDecoderLimits limits;
    limits.cpuSeconds = kLimit;
    limits.wallMs = VloWait::kDiskWaitMs;
    const VloPictureDecoder::Result result = VloPictureDecoder(pool, limits).decode(file, size);
    QVERIFY(result.image.isNull());
    QVERIFY2(result.failure.startsWith(
                 QStringLiteral("not decoded: the decoder reached its CPU-time limit (%1 s)").arg(kLimit)),
             qPrintable(result.failure));
    QVERIFY(!result.byChance);
    QVERIFY(noZombieLeft());
}

void TestPictureDecoder::cancellingKillsTheDecoder()
{
    const QString page = m_dir.filePath(QStringLiteral("cancel.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    VloDecoderPool pool(1);
    std::atomic<int> looks{0};
    // Cancelled at its second look, while the decoder runs: it is killed and reaped.
    const VloPictureDecoder::Result result =
        VloPictureDecoder(pool).decode(page, QSize(300, 300), [&looks] { return ++looks > 1; });
    QVERIFY(result.cancelled);
    QVERIFY(result.image.isNull());
    QVERIFY(pool.running().isEmpty());
    QVERIFY(noZombieLeft());
    // The next picture gets a new decoder.
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(30, 30)).image.isNull());
    QCOMPARE(pool.started(), 2);
}

void TestPictureDecoder::sizeComesFromTheHeader()
{
    const QString png = m_dir.filePath(QStringLiteral("size.png"));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(321, 123)));
    QString failure;
    QCOMPARE(VloPictureDecoder().size(png, &failure), QSize(321, 123));
    QVERIFY(failure.isEmpty());

    // JPEGs whose frame lies past the first 256 kB, after comment segments: the segments are
    // walked through the file, and no decoder is asked.
    const int started = VloDecoderPool::shared().started();
    for (int segments : {5, 900}) {
        const QString jpeg = m_dir.filePath(QStringLiteral("comments%1.jpg").arg(segments));
        QVERIFY(PictureFiles::writeJpegWithComments(jpeg, segments));
        QVERIFY(QFileInfo(jpeg).size() > VloPictureFile::kHeadBytes);
        QCOMPARE(VloPictureDecoder().size(jpeg, &failure), QSize(8, 8));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QCOMPARE(VloDecoderPool::shared().started(), started);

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
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    for (int round = 0; round < 20; ++round) {
        const VloPictureDecoder::Result result = decoder.decode(jpeg, QSize(316, 430));
        QVERIFY2(result.failure.isEmpty(),
                 qPrintable(QStringLiteral("picture %1: %2").arg(round).arg(result.failure)));
    }
    QCOMPARE(pool.started(), 1);
    QCOMPARE(held.count('x'), held.size());
}

void TestPictureDecoder::oneDecoderServesManyPictures()
{
    const QString png = m_dir.filePath(QStringLiteral("many.png"));
    const QString jpeg = m_dir.filePath(QStringLiteral("many.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(600, 800)));
    QVERIFY(PictureFiles::writeDocumentPage(jpeg, QSize(1240, 1754)));
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    for (int round = 0; round < 10; ++round) {
        const QString& file = round % 2 ? png : jpeg;
        const QSize size(100 + round, 140 + round);
        const VloPictureDecoder::Result result = decoder.decode(file, size);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QCOMPARE(result.image, readHere(file, size));
    }
    // A refusal from the picture's first bytes, which no decoder sees, does not cost it its place.
    const QString cut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xff\xd8\xff\xe0\x00\x04zz\xff\xd9", 10));
    file.close();
    QVERIFY(decoder.decode(cut, QSize(10, 10)).failure.startsWith(QLatin1String("refused: ")));
    QVERIFY(!decoder.decode(png, QSize(10, 10)).image.isNull());
    QCOMPARE(pool.started(), 1);
}

void TestPictureDecoder::cpuLimitMovesOnWithEachPicture()
{
    // One CPU second a picture: a decoder goes on past a second of CPU time in all, as long as
    // no one picture takes it.
    const QString page = m_dir.filePath(QStringLiteral("cpu.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(2000, 2000)));
    VloDecoderLimits limits;
    limits.cpuSeconds = 1;
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool, limits);
    double used = 0;
    int pictures = 0;
    for (; pictures < 500 && used < 2.5; ++pictures) {
        const VloPictureDecoder::Result result = decoder.decode(page, QSize(300, 300));
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        used = cpuSecondsOf(pool.running().value(0));
        QVERIFY(used >= 0);
    }
    qInfo("%d pictures, %.2f CPU seconds", pictures, used);
    QVERIFY(used >= 2.5);
    QCOMPARE(pool.started(), 1);
    // Between pictures only its limit for life holds: a decoder that replied within its share
    // does not die of it while it frees the picture or waits.
    const int waiting = pool.running().value(0);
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
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool, limits);
    int retired = 0;
    int pictures = 0;
    for (; pictures < 2000 && retired < 2; ++pictures) {
        const int before = pool.running().value(0);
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
        const int after = pool.running().value(0);
        QVERIFY(after > 0);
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
    QCOMPARE(pool.started(), 1 + retired);
    QVERIFY(noZombieLeft());
}

void TestPictureDecoder::decoderKilledMidPictureIsReplaced()
{
    const QString page = m_dir.filePath(QStringLiteral("killed.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = pool.running().value(0);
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
    QVERIFY(noZombieLeft());

    const VloPictureDecoder::Result next = decoder.decode(page, QSize(300, 300));
    QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
    QCOMPARE(pool.started(), 2);
    QVERIFY(pool.running().value(0) != first);
}

void TestPictureDecoder::decoderEndedBetweenPicturesIsReplaced()
{
    const QString page = m_dir.filePath(QStringLiteral("idle.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(600, 800)));
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = pool.running().value(0);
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
    QCOMPARE(pool.started(), 2);
    QVERIFY(noZombieLeft());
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
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
    const int first = pool.running().value(0);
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
        // Sent once a look finds the decoder at work on the picture. Should its reply be out by
        // then, the signal came too late to tell anything: a new decoder serves a picture, and is
        // tried again.
        bool sent = false;
        int ready = first;
        VloPictureDecoder::Result result;
        for (int attempt = 0; attempt < 10 && (!sent || !result.image.isNull()); ++attempt) {
            if (attempt > 0) {
                if (sent)
                    VLO_TRY_VERIFY(endReported(ready));
                QVERIFY(!decoder.decode(page, QSize(50, 50)).image.isNull());
                ready = pool.running().value(0);
                QVERIFY(ready > 0);
            }
            sent = false;
            result = decoder.decode(page, QSize(300, 300), [&] {
                if (!sent && DecoderProcesses::busy() == ready)
                    sent = ::kill(ready, signal) == 0;
                return false;
            });
        }
        QVERIFY2(sent, "no look found the decoder at work");
        QVERIFY(result.image.isNull());
        QVERIFY(!result.cancelled);
        QCOMPARE(result.failure, QStringLiteral("not decoded: ") + killed);
        QVERIFY(result.byChance);
        QVERIFY(noZombieLeft());
    }
    const VloPictureDecoder::Result next = decoder.decode(page, QSize(300, 300));
    QVERIFY2(next.failure.isEmpty(), qPrintable(next.failure));
    QCOMPARE(next.image, readHere(page, QSize(300, 300)));
    QVERIFY(noZombieLeft());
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
    QVERIFY(noZombieLeft());
}

void TestPictureDecoder::poolNeverHoldsMoreThanItsSize()
{
    const QString page = m_dir.filePath(QStringLiteral("busy.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(1240, 1754)));
    VloDecoderPool pool(2);
    const int before = DecoderProcesses::running().size();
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
            most = std::max(most.load(), int(DecoderProcesses::running().size()) - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    busy = false;
    watcher.join();
    qInfo("at most %d decoders at once; %d started", most.load(), pool.started());
    QCOMPARE(failures.load(), 0);
    QVERIFY2(most.load() <= 2, qPrintable(QString::number(most.load())));
    QVERIFY(pool.running().size() <= 2);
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
    QVERIFY2(line.startsWith("decoder "), line.constData());
    const int decoder = line.mid(8).toInt();
    QVERIFY(decoder > 0 && !gone(decoder));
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
    VloDecoderPool pool(1);
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(80, 60)).image.isNull());
    const int pid = pool.running().value(0);
    QVERIFY(pid > 0);
    const QList<QByteArray> status = procLines(pid, "status");
    QVERIFY(status.contains("NoNewPrivs:\t1"));
    QVERIFY(status.contains("Seccomp:\t2"));
    // Its environment is its own: nothing of this process's.
    qputenv("VLO_NOT_FOR_DECODERS", "1");
    const QList<QByteArray> environment = procLines(pid, "environ");
    QVERIFY(environment.contains("LANG=C.UTF-8"));
    for (const QByteArray& variable : environment)
        QVERIFY2(!variable.startsWith("LD_PRELOAD=") && !variable.startsWith("HOME=") &&
                     !variable.startsWith("PATH=") && !variable.startsWith("QT_QPA_PLATFORM="),
                 variable.constData());
    // One thread works; the first only waits for it (an AddressSanitizer build adds its own).
    const int threads =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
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
    VloDecoderPool pool(1);
    const VloPictureDecoder decoder(pool);
    QVERIFY(!decoder.decode(page, QSize(30, 20)).image.isNull());
    const int first = pool.running().value(0);
    QVERIFY(first > 0);

    const VloPictureDecoder::Result result = decoder.decode(file, QSize(30, 20));
    QVERIFY2(result.failure.startsWith(failure), qPrintable(result.failure));
    // The decoder that read it is gone before the next picture comes.
    QVERIFY(pool.running().isEmpty());
    QVERIFY(gone(first));
    QVERIFY(noZombieLeft());
    QVERIFY(!decoder.decode(page, QSize(30, 20)).image.isNull());
    QCOMPARE(pool.started(), 2);
}

void TestPictureDecoder::liveDecoderHasNoCapability()
{
    if (::geteuid() != 0)
        QSKIP("runs as a plain user: a decoder has no capability to drop but its bounding set, which "
              "only a process holding CAP_SETPCAP can empty");
    const QString page = m_dir.filePath(QStringLiteral("capabilities.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(800, 600)));
    VloDecoderPool pool(1);
    QVERIFY(!VloPictureDecoder(pool).decode(page, QSize(80, 60)).image.isNull());
    const int pid = pool.running().value(0);
    QVERIFY(pid > 0);
    // Every thread's sets: each thread has its own.
    const QStringList threads =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!threads.isEmpty());
    for (const QString& thread : threads) {
        const QList<QByteArray> status =
            procLines(pid, qPrintable(QStringLiteral("task/") + thread + "/status"));
        for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
            const QByteArray line = QByteArray(set) + ":\t0000000000000000";
            QVERIFY2(status.contains(line), qPrintable(QStringLiteral("thread %1: %2").arg(thread, set)));
        }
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
    file.write(QStringLiteral("#!/bin/sh\nexec '%1/decoder_sandbox_probe' \"$1\" '%2' '%3'\n")
                   .arg(QCoreApplication::applicationDirPath(), QString::fromLatin1(attempt), target)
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
    QCOMPARE(pool.started(), 1);
    QVERIFY(pool.running().isEmpty());
    QVERIFY(noZombieLeft());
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
