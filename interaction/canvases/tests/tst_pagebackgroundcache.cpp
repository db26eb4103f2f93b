#include "PictureFiles.h"
#include "VloAppDir.h"
#include "VloLog.h"
#include "VloPageBackgroundCache.h"
#include "VloPreviewCanvasItem.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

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

// Loads `files` and waits until page `last` (0-based) has taken its picture.
bool loadAndWait(const QStringList& files, int last = 0)
{
    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    VloPreviewCanvasItem::loadBackgrounds(files, kPageSize);
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& signal : loaded)
                if (signal.at(0).toInt() == last)
                    return true;
            return false;
        },
        10000);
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
};

void TestPageBackgroundCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VloAppDir::setOverride(m_dir.path());
    QFile properties(m_dir.filePath(QStringLiteral("log4qt.properties")));
    QVERIFY(properties.open(QIODevice::WriteOnly));
    properties.write("log4j.rootLogger=INFO, file\n"
                     "log4j.appender.file.File=logs/interaction.log\n");
    properties.close();
    QString path = properties.fileName();
    VloLog::instance()->init(path);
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
    QVERIFY(loaded.wait(10000));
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

    // The teacher clears every canvas right after choosing a document.
    QSignalSpy loaded(cache(), &VloPageBackgroundCache::sigPageLoaded);
    VloPreviewCanvasItem::loadBackgrounds({green, green}, kPageSize);
    VloPreviewCanvasItem::clearBackgrounds();
    QTest::qWait(1500);
    QCOMPARE(loaded.count(), 0);
    for (int page = 0; page < 2; ++page) {
        const QPixmap& left = cache()->source(page);
        QVERIFY2(left.isNull() || middleOf(left) == QColor(Qt::white), qPrintable(QString::number(page)));
    }
    QCOMPARE(paintedPage(), QColor(Qt::white));
}

QTEST_MAIN(TestPageBackgroundCache)
#include "tst_pagebackgroundcache.moc"
