#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloAppDir.h"
#include "VloLog.h"
#include "VloPageBackgroundCache.h"
#include "VloPreviewCanvasItem.h"
#include "VloProcStat.h"
#include "VloResidentMemory.h"
#include "VloScopedEnv.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

const QSize kPageSize(316, 430);
const QColor kGreen(30, 150, 60);
const QColor kBlue(40, 70, 200);

VloPageBackgroundCache* cache()
{
    return VloPageBackgroundCache::instance();
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

QColor middleOf(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The middle of page 1 as a canvas with the backgrounds on paints it.
QColor paintedPage()
{
    VloPreviewCanvasItem item(1, 0);
    item.setPageRect(QRectF(0, 0, 270, 366));
    item.showBackground();
    QImage image(270, 366, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    return image.pixelColor(135, 183);
}

// The most memory the process has held so far, in kB.
long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Loads `files` and waits until pages 0 to `last` have taken their pictures (pages are read
// side by side, so they may arrive in any order). The wait outlasts a decoder's wall-clock limit
// (20 s): a hostile page that a busy machine decodes slowly still ends, white, before it.
bool loadAndWait(const QStringList& files, int last = 0)
{
    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    VloPreviewCanvasItem::loadBackgrounds(files, kPageSize);
    // Twice the wait for a started program: the decoders are programs of their own.
    return QTest::qWaitFor(
        [&] {
            QSet<int> pages;
            for (const QList<QVariant>& signal : loaded)
                pages.insert(signal.at(0).toInt());
            for (int page = 0; page <= last; ++page) {
                if (!pages.contains(page))
                    return false;
            }
            return true;
        },
        2 * VloWait::kChildWaitMs);
}

// The largest resident size any decoder reached, in kB: the finished ones, and those that still
// run (their peak so far).
long childrenPeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    long peak = usage.ru_maxrss;
    for (int decoder : DecoderProcesses::running())
        peak = std::max(peak, long(VloProcStat::statusKb(VloProcStat::path(decoder, "status"), "VmHWM")));
    return peak;
}

// The picture as an image reader in this process reads it scaled to the page, and as a page
// holds it.
QImage readHere(const QString& file, const QByteArray& format)
{
    QImageReader reader(file, format);
    reader.setScaledSize(kPageSize);
    return QPixmap::fromImage(reader.read()).toImage();
}

} // namespace

class TestPageBackgroundCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Lines of the log that name `file`.
    int logLinesAbout(const QString& file)
    {
        QFile log(m_dir.filePath(QStringLiteral("logs/interaction.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(file).size());
    }

    // The lines of the log that name `file`.
    QString logLines(const QString& file)
    {
        QFile log(m_dir.filePath(QStringLiteral("logs/interaction.log")));
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(file).join(QLatin1Char('\n'));
    }

    // Lines of the log that name `file` and say `text`.
    int logLinesAbout(const QString& file, const QString& text)
    {
        QFile log(m_dir.filePath(QStringLiteral("logs/interaction.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(
            QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(file).filter(text).size());
    }

private slots:
    void initTestCase();
    // First: it measures the process's peak memory, which later tests raise.
    void hostilePicturesAreRefusedWhileLaterPagesLoad();
    void normalPictureIsScaledToThePage_data();
    void normalPictureIsScaledToThePage();
    void badPictureLeavesThePageWhite_data();
    void badPictureLeavesThePageWhite();
    void sizeLimitIsSixtyFourMegapixels_data();
    void sizeLimitIsSixtyFourMegapixels();
    void laterLoadWinsOverEarlierPictures();
    void clearingDropsPicturesStillBeingRead();
    void hostileFileIsRefusedOrBoundedAndLaterPagesAreExact_data();
    void hostileFileIsRefusedOrBoundedAndLaterPagesAreExact();
    void fifoSwappedInNeverHoldsTheReader();
    void headerRewrittenAfterTheCheckIsNotDecoded();
    void killedDecoderLeavesThePageWhiteWithOneLogLine();
};

void TestPageBackgroundCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VloAppDir::setOverride(m_dir.path());
    QVERIFY(VloTestLog::intoFile(m_dir.path(), QStringLiteral("logs/interaction.log")));
}

void TestPageBackgroundCache::hostilePicturesAreRefusedWhileLaterPagesLoad()
{
    // Small files that the image readers would decode into gigabytes, or for minutes, under the
    // names the converter gives its pages; the last page is an ordinary one.
    QTemporaryDir folder;
    const auto page = [&folder](int number) { return folder.filePath(QStringLiteral("%1.jpg").arg(number)); };
    QVERIFY(PictureFiles::writeIconHoldingPng(page(1), QSize(256, 256), QSize(20000, 20000)));
    QVERIFY(PictureFiles::writeIconHoldingPng(page(2), QSize(1, 1), QSize(20000, 20000)));
    QVERIFY(PictureFiles::writeGifWithScreen(page(3), QSize(16000, 16000), QSize(100, 100)));
    QVERIFY(PictureFiles::writeTransparentPng(page(4), QSize(7999, 8000), 16));
    QVERIFY(PictureFiles::writeProgressiveJpeg(page(5), QSize(2000, 2000), kBlue, 20000));
    QVERIFY(PictureFiles::writePlain(page(6), QSize(1240, 1754), kGreen));
    const QStringList pages{page(1), page(2), page(3), page(4), page(5), page(6)};

    // Refused before anything is decoded: the pages cost no more memory than the ordinary one.
    constexpr long kBoundKb = 64 * 1024;
    const long peakBefore = peakResidentKb();
    QVERIFY(loadAndWait(pages, 5));
    const long grown = peakResidentKb() - peakBefore;
    qInfo("peak resident memory grew by %ld kB", grown);
    QVERIFY2(grown < kBoundKb, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    QVERIFY(near(middleOf(cache()->source(5)), kGreen));
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(cache()->source(i).isNull(), qPrintable(pages.at(i)));
        QCOMPARE(logLinesAbout(pages.at(i) + QStringLiteral(" refused")), 1);
    }

    // A new document while the hostile one is still being looked at: its page arrives, and
    // nothing of the earlier load does.
    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    VloPreviewCanvasItem::loadBackgrounds(pages, kPageSize);
    QVERIFY(loadAndWait({page(6)}));
    QVERIFY(near(middleOf(cache()->source(0)), kGreen));
    QCOMPARE(loaded.count(), 1);
}

void TestPageBackgroundCache::normalPictureIsScaledToThePage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("document page, JPEG") << "1.jpg" << QSize(2480, 3508);
    QTest::newRow("smaller than the page, PNG") << "small.png" << QSize(120, 90);
    QTest::newRow("landscape, BMP") << "wide.bmp" << QSize(1600, 900);
}

void TestPageBackgroundCache::normalPictureIsScaledToThePage()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QTemporaryDir folder;
    const QString file = folder.filePath(name);
    QVERIFY(PictureFiles::writePlain(file, size, kGreen));

    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    VloPreviewCanvasItem::loadBackgrounds({file}, kPageSize);
    // Read in the background: the page takes its picture only through the event loop.
    QVERIFY(cache()->source(0).isNull() || !near(middleOf(cache()->source(0)), kGreen));
    QVERIFY(loaded.wait(VloWait::kChildWaitMs));
    QCOMPARE(loaded.first().at(0).toInt(), 0);

    QCOMPARE(cache()->source(0).size(), kPageSize);
    QVERIFY(near(middleOf(cache()->source(0)), kGreen));
    QVERIFY(near(paintedPage(), kGreen));
    QCOMPARE(logLinesAbout(file), 0);
}

void TestPageBackgroundCache::badPictureLeavesThePageWhite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("declared");
    QTest::newRow("declares 16000 x 16000") << "jpeg" << QSize(16000, 16000);
    QTest::newRow("corrupt bytes") << "garbage" << QSize();
    QTest::newRow("empty file") << "empty" << QSize();
    QTest::newRow("missing file") << "missing" << QSize();
    QTest::newRow("pipe") << "pipe" << QSize();
}

void TestPageBackgroundCache::badPictureLeavesThePageWhite()
{
    QFETCH(QString, kind);
    QFETCH(QSize, declared);
    QTemporaryDir folder;
    // A picture behind page 1 first, which the bad one must not leave showing.
    const QString good = folder.filePath(QStringLiteral("good.png"));
    QVERIFY(PictureFiles::writePlain(good, QSize(400, 560), kGreen));
    QVERIFY(loadAndWait({good}));
    QVERIFY(near(paintedPage(), kGreen));

    const QString bad = folder.filePath(QStringLiteral("1.jpg"));
    if (kind == QLatin1String("jpeg")) {
        QVERIFY(PictureFiles::writeJpegDeclaring(bad, declared));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (kind != QLatin1String("missing")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            file.write(QByteArray("\xff\xd8\xff\xe0 not a picture at all ") + QByteArray(200, '\x5a'));
    }
    QVERIFY(loadAndWait({bad}));

    QVERIFY(cache()->source(0).isNull());
    QCOMPARE(paintedPage(), QColor(Qt::white));
    QCOMPARE(logLinesAbout(bad), 1);
}

void TestPageBackgroundCache::sizeLimitIsSixtyFourMegapixels_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("read");
    QTest::newRow("8000 x 8000") << QSize(8000, 8000) << true;
    QTest::newRow("8001 x 8000") << QSize(8001, 8000) << false;
    // Its pixel count does not fit 32 bits.
    QTest::newRow("65535 x 65535") << QSize(65535, 65535) << false;
}

void TestPageBackgroundCache::sizeLimitIsSixtyFourMegapixels()
{
    QFETCH(QSize, declared);
    QFETCH(bool, read);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("1.jpg"));
    QVERIFY(PictureFiles::writeJpegDeclaring(file, declared));
    QVERIFY(loadAndWait({file}));
    if (read)
        QCOMPARE(cache()->source(0).size(), kPageSize);
    else
        QVERIFY(cache()->source(0).isNull());
    QCOMPARE(logLinesAbout(file), read ? 0 : 1);
}

void TestPageBackgroundCache::laterLoadWinsOverEarlierPictures()
{
    QTemporaryDir folder;
    const QString green = folder.filePath(QStringLiteral("green.jpg"));
    const QString blue = folder.filePath(QStringLiteral("blue.jpg"));
    QVERIFY(PictureFiles::writePlain(green, QSize(2480, 3508), kGreen));
    QVERIFY(PictureFiles::writePlain(blue, QSize(200, 280), kBlue));

    // A second document while the first is still being read: only its page remains. Pictures
    // of the first that are still on the way when it has arrived are dropped.
    VloPreviewCanvasItem::loadBackgrounds({green, green, green}, kPageSize);
    QVERIFY(loadAndWait({blue}));
    QVERIFY(near(middleOf(cache()->source(0)), kBlue));
    for (int page = 1; page < 3; ++page) {
        const QPixmap& left = cache()->source(page);
        QVERIFY2(left.isNull() || middleOf(left) == QColor(Qt::white), qPrintable(QString::number(page)));
    }
}

void TestPageBackgroundCache::clearingDropsPicturesStillBeingRead()
{
    QTemporaryDir folder;
    const QString green = folder.filePath(QStringLiteral("green.jpg"));
    QVERIFY(PictureFiles::writePlain(green, QSize(2480, 3508), kGreen));
    QVERIFY(loadAndWait({green}));

    // The teacher clears every canvas while the pictures of the document just chosen are on
    // their way: read, and queued for the GUI thread, which has not turned its event loop since.
    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    std::atomic<int> picturesRead{0};
    const QMetaObject::Connection counting = connect(
        cache(), &VloPageBackgroundCache::sigPictureRead, cache(), [&picturesRead] { ++picturesRead; },
        Qt::DirectConnection);
    VloPreviewCanvasItem::loadBackgrounds({green, green}, kPageSize);
    const QDeadlineTimer deadline(2 * VloWait::kChildWaitMs);
    while (picturesRead < 2 && !deadline.hasExpired())
        QThread::msleep(VloWait::kStepMs);
    disconnect(counting);
    QCOMPARE(picturesRead.load(), 2);
    VloPreviewCanvasItem::clearBackgrounds();
    // The pictures reach the GUI thread after the clearing.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loaded.count(), 0);
    for (int page = 0; page < 2; ++page) {
        const QPixmap& left = cache()->source(page);
        QVERIFY2(left.isNull() || middleOf(left) == QColor(Qt::white), qPrintable(QString::number(page)));
    }
    QCOMPARE(paintedPage(), QColor(Qt::white));
}

using Writer = std::function<bool(const QString&)>;
Q_DECLARE_METATYPE(Writer)

void TestPageBackgroundCache::hostileFileIsRefusedOrBoundedAndLaterPagesAreExact_data()
{
    QTest::addColumn<Writer>("write");
    // What the log line must say when the page is refused; empty when it may also be decoded
    // (within the decoder's limits).
    QTest::addColumn<QString>("reason");

    QTest::newRow("PNG of 55 bytes declaring a 2 GB zTXt")
        << Writer([](const QString& f) { return PictureFiles::writePngDeclaringText(f, 0x7fffffff); })
        << QString();
    QTest::newRow("PNG of 100 zTXt chunks of 8 MB")
        << Writer([](const QString& f) { return PictureFiles::writePngWithTexts(f, 100, 8000000); })
        << QString();
    QTest::newRow("interlaced 8-bit PNG of 7999 x 8000")
        << Writer([](const QString& f) { return PictureFiles::writeInterlacedPng(f, QSize(7999, 8000)); })
        << QString();
    QTest::newRow("baseline JPEG of 7999 x 8000 in three scans")
        << Writer([](const QString& f) { return PictureFiles::writeMultiScanJpeg(f, QSize(7999, 8000)); })
        << QString();
    QTest::newRow("RLE8 BMP of 7999 x 8000")
        << Writer([](const QString& f) { return PictureFiles::writeRle8Bmp(f, QSize(7999, 8000)); })
        << QString();
    QTest::newRow("32-bit BMP with alpha of 7999 x 8000")
        << Writer([](const QString& f) { return PictureFiles::writeAlphaBmp(f, QSize(7999, 8000), 16); })
        << QString();
    QTest::newRow("JPEG of 900 comment segments (59 MB)")
        << Writer([](const QString& f) { return PictureFiles::writeJpegWithComments(f, 900); }) << QString();
    QTest::newRow("JPEG of 1,500 comment segments (98 MB)")
        << Writer([](const QString& f) { return PictureFiles::writeJpegWithComments(f, 1500); })
        << "refused: a file of more than 64 MB";
    QTest::newRow("sparse JPEG of 4 GB")
        << Writer([](const QString& f) { return PictureFiles::writeSparseJpeg(f, 4LL << 30); })
        << "refused: a file of more than 64 MB";
    QTest::newRow("16-bit PNG of 2^30 x 2^30")
        << Writer([](const QString& f) { return PictureFiles::writePngHeader(f, 1u << 30, 1u << 30, 16); })
        << "refused: 1073741824 x 1073741824 pixels take more than 256 MB to decode";
    QTest::newRow("BMP of (2^31 - 1)^2")
        << Writer([](const QString& f) { return PictureFiles::writeBmpHeader(f, 0x7fffffff, 0x7fffffff); })
        << "refused: 2147483647 x 2147483647 pixels take more than 256 MB to decode";
}

void TestPageBackgroundCache::hostileFileIsRefusedOrBoundedAndLaterPagesAreExact()
{
    QFETCH(Writer, write);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString hostile = folder.filePath(QStringLiteral("1.jpg"));
    const QString jpeg = folder.filePath(QStringLiteral("2.jpg"));
    const QString png = folder.filePath(QStringLiteral("3.png"));
    const QString bmp = folder.filePath(QStringLiteral("4.bmp"));
    QVERIFY(write(hostile));
    QVERIFY(PictureFiles::writeDocumentPage(jpeg, QSize(1240, 1754)));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(900, 1200)));
    QVERIFY(PictureFiles::writeDocumentPage(bmp, QSize(800, 600)));

    // What this process holds may not depend on the file: whatever the decode takes happens in
    // a decoder of its own, bounded there.
    constexpr long kBoundKb = 48 * 1024;
    VloResidentMemory memory;
    if (!memory.start())
        QSKIP(VloResidentMemory::kNoPeakReset);
    QVERIFY(loadAndWait({hostile, jpeg, png, bmp}, 3));
    const long grown = memory.peakGrowthKb();
    qInfo("peak resident memory grew by %ld kB; decoders peaked at %ld kB", grown, childrenPeakKb());
    QVERIFY2(grown < kBoundKb, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    QVERIFY2(childrenPeakKb() <= 512 * 1024,
             qPrintable(QStringLiteral("a decoder held %1 kB").arg(childrenPeakKb())));

    const QPixmap& first = cache()->source(0);
    if (first.isNull()) {
        QCOMPARE(logLinesAbout(hostile), 1);
        // Bounded by its limits, never by a system call that decoding needs and the sandbox lacks.
        QCOMPARE(logLinesAbout(hostile, QStringLiteral("sandbox")), 0);
        if (!reason.isEmpty())
            QCOMPARE(logLinesAbout(hostile, reason), 1);
    } else {
        QVERIFY2(reason.isEmpty(), "decoded a picture that must be refused");
        QCOMPARE(first.size(), kPageSize);
        QCOMPARE(logLinesAbout(hostile), 0);
    }

    // The ordinary pages show exactly what an image reader in this process makes of them.
    for (const QString& page : {jpeg, png, bmp})
        QVERIFY2(logLinesAbout(page) == 0, qPrintable(logLines(page)));
    QCOMPARE(cache()->source(1).toImage(), readHere(jpeg, "jpeg"));
    QCOMPARE(cache()->source(2).toImage(), readHere(png, "png"));
    QCOMPARE(cache()->source(3).toImage(), readHere(bmp, "bmp"));
}

void TestPageBackgroundCache::fifoSwappedInNeverHoldsTheReader()
{
    // A page name that is a regular picture one moment and a FIFO the next: no opening of it
    // may wait for a writer, or no page would ever load again.
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("1.jpg"));
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    QVERIFY(PictureFiles::writePlain(picture, QSize(200, 280), kGreen));
    const QByteArray pictureName = QFile::encodeName(picture);
    const QByteArray fifoName = QFile::encodeName(fifo);
    const QByteArray pageName = QFile::encodeName(page);

    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        // Each round puts a new regular file, then a new FIFO, under the page's name.
        while (swapping.load()) {
            QFile::copy(picture, picture + QStringLiteral(".new"));
            ::rename((pictureName + ".new").constData(), pageName.constData());
            ::mkfifo(fifoName.constData(), 0600);
            ::rename(fifoName.constData(), pageName.constData());
        }
    });
    bool allLoaded = true;
    int round = 0;
    for (; round < 30 && allLoaded; ++round)
        allLoaded = loadAndWait({page});
    swapping = false;
    swapper.join();
    // A reader that did wait in open() is let go, so that the test can end.
    ::unlink(pageName.constData());
    QCOMPARE(::mkfifo(pageName.constData(), 0600), 0);
    const int writer = ::open(pageName.constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    QVERIFY2(allLoaded, qPrintable(QStringLiteral("round %1 never ended").arg(round)));

    // Pages still load afterwards.
    const QString later = folder.filePath(QStringLiteral("later.png"));
    QVERIFY(PictureFiles::writePlain(later, QSize(200, 280), kBlue));
    QVERIFY(loadAndWait({later}));
    QVERIFY(near(middleOf(cache()->source(0)), kBlue));
}

void TestPageBackgroundCache::headerRewrittenAfterTheCheckIsNotDecoded()
{
    // A 16-bit PNG of 12000 x 12000 whose header keeps being rewritten to say 100 x 100: what is
    // decoded is what was checked, so this process never holds the large picture.
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("1.png"));
    QVERIFY(PictureFiles::writeTransparentPng(page, QSize(12000, 12000), 16));
    const QString small = folder.filePath(QStringLiteral("small.png"));
    QVERIFY(PictureFiles::writeTransparentPng(small, QSize(100, 100), 16));
    QFile smallFile(small);
    QVERIFY(smallFile.open(QIODevice::ReadOnly));
    // Bytes 16 to 32: width, height, depth and the rest of the header, and its checksum.
    const QByteArray smallHeader = smallFile.readAll().mid(16, 17);
    QFile largeFile(page);
    QVERIFY(largeFile.open(QIODevice::ReadOnly));
    const QByteArray largeHeader = largeFile.readAll().mid(16, 17);
    largeFile.close();

    VloResidentMemory memory;
    if (!memory.start())
        QSKIP(VloResidentMemory::kNoPeakReset);
    const int fd = ::open(QFile::encodeName(page).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    std::atomic<bool> rewriting{true};
    std::thread rewriter([&] {
        while (rewriting.load()) {
            (void)!::pwrite(fd, smallHeader.constData(), size_t(smallHeader.size()), 16);
            (void)!::pwrite(fd, largeHeader.constData(), size_t(largeHeader.size()), 16);
        }
    });
    bool allLoaded = true;
    int round = 0;
    for (; round < 20 && allLoaded; ++round)
        allLoaded = loadAndWait({page});
    rewriting = false;
    rewriter.join();
    ::close(fd);
    const long grown = memory.peakGrowthKb();
    qInfo("peak resident memory grew by %ld kB over %d loads", grown, round);
    QVERIFY2(allLoaded, qPrintable(QStringLiteral("round %1 never ended").arg(round)));
    QVERIFY2(grown < 48 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    QVERIFY2(childrenPeakKb() <= 512 * 1024,
             qPrintable(QStringLiteral("a decoder held %1 kB").arg(childrenPeakKb())));
    // Every page that was shown is the small picture scaled to the page.
    const QPixmap& shown = cache()->source(0);
    QVERIFY(shown.isNull() || shown.size() == kPageSize);
}

void TestPageBackgroundCache::killedDecoderLeavesThePageWhiteWithOneLogLine()
{
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("good.png"));
    QVERIFY(PictureFiles::writePlain(good, QSize(400, 560), kGreen));
    QVERIFY(loadAndWait({good}));
    QVERIFY(near(paintedPage(), kGreen));

    // No decoder gets through a document page within a millisecond: each is killed.
    const QString page = folder.filePath(QStringLiteral("1.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(1240, 1754)));
    {
        const VloScopedEnv oneMillisecond("VLO_DECODER_WALL_MS", "1");
        QVERIFY(loadAndWait({page}));
    }
    QVERIFY(cache()->source(0).isNull());
    QCOMPARE(paintedPage(), QColor(Qt::white));
    QCOMPARE(logLinesAbout(page), 1);
    QCOMPARE(
        logLinesAbout(page, QStringLiteral("not decoded: the decoder was killed at its wall-clock limit")),
        1);
    // Killed and reaped: no decoder is left behind.
    QVERIFY(VloProcStat::noZombieLeft());

    // With its limits back the same page shows.
    QVERIFY(loadAndWait({page}));
    QCOMPARE(cache()->source(0).toImage(), readHere(page, "jpeg"));
}

QTEST_MAIN(TestPageBackgroundCache)
#include "tst_pagebackgroundcache.moc"
