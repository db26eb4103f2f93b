#include "PictureFiles.h"
#include "VloDecoderProcess.h"
#include "VloPictureDecoder.h"
#include "VloPictureFile.h"
#include "VloPictureReply.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>

#include <atomic>
#include <cerrno>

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

// No decoder is left running or unreaped.
bool noChildLeft()
{
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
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
    void cancellingKillsTheDecoder();
    void sizeComesFromTheHeader();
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
    QVERIFY(noChildLeft());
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
    QTest::addColumn<QString>("failure");
    const QString page = m_dir.filePath(QStringLiteral("limits.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    const QString deep = m_dir.filePath(QStringLiteral("deep.png"));
    QVERIFY(PictureFiles::writeTransparentPng(deep, QSize(4000, 4000), 16));
    // No decoder answers within a millisecond: it has not even loaded itself by then.
    QTest::newRow("wall-clock limit")
        << page << 1 << 512LL * 1024 * 1024 << "not decoded: the decoder was killed at its wall-clock limit";
    // A 16-bit picture of 16 megapixels is decoded whole first: 128 MB.
    QTest::newRow("address-space limit") << deep << 20000 << 128LL * 1024 * 1024 << "not ";
    QTest::newRow("within the limits") << deep << 20000 << 512LL * 1024 * 1024 << QString();
}

void TestPictureDecoder::limitsEndTheDecoder()
{
    QFETCH(QString, file);
    QFETCH(int, wallMs);
    QFETCH(qint64, addressSpace);
    QFETCH(QString, failure);
    VloDecoderLimits limits;
    limits.wallMs = wallMs;
    limits.addressSpaceBytes = addressSpace;
    const VloPictureDecoder::Result result = VloPictureDecoder(limits).decode(file, QSize(300, 300));
    qInfo("%s", qPrintable(result.failure));
    QVERIFY2(result.failure.startsWith(failure) && failure.isEmpty() == result.failure.isEmpty(),
             qPrintable(result.failure));
    QCOMPARE(result.image.isNull(), !failure.isEmpty());
    QVERIFY(noChildLeft());
}

void TestPictureDecoder::cancellingKillsTheDecoder()
{
    const QString page = m_dir.filePath(QStringLiteral("cancel.png"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(4000, 4000)));
    std::atomic<int> looks{0};
    // Cancelled at its second look, while the decoder runs.
    const VloPictureDecoder::Result result =
        VloPictureDecoder().decode(page, QSize(300, 300), [&looks] { return ++looks > 1; });
    QVERIFY(result.cancelled);
    QVERIFY(result.image.isNull());
    QVERIFY(noChildLeft());
}

void TestPictureDecoder::sizeComesFromTheHeader()
{
    const QString png = m_dir.filePath(QStringLiteral("size.png"));
    QVERIFY(PictureFiles::writeDocumentPage(png, QSize(321, 123)));
    QString failure;
    QCOMPARE(VloPictureDecoder().size(png, &failure), QSize(321, 123));
    QVERIFY(failure.isEmpty());

    // A JPEG whose frame lies past the first 256 kB: five comment segments first.
    const QString jpeg = m_dir.filePath(QStringLiteral("comments.jpg"));
    QVERIFY(PictureFiles::writeJpegWithComments(jpeg, 5));
    QVERIFY(QFileInfo(jpeg).size() > VloPictureFile::kHeadBytes);
    QCOMPARE(VloPictureDecoder().size(jpeg, &failure), QSize(8, 8));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QString gif = m_dir.filePath(QStringLiteral("screen.png"));
    QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(16000, 16000), QSize(10, 10)));
    QVERIFY(!VloPictureDecoder().size(gif, &failure).isValid());
    QCOMPARE(failure, QStringLiteral("refused: not a JPEG, PNG or BMP picture"));
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
