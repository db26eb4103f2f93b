#include "PictureFiles.h"
#include "VloDecoderPool.h"
#include "VloPictureDecoder.h"
#include "VloPictureTrim.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A picture with something on every row, so that pixels lost or moved show.
QImage sample()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(8, 8, 30, 20), QColor(240, 200, 20));
    painter.drawLine(0, 47, 63, 0);
    return image;
}

QByteArray written(const QImage& image, const char* format, const QList<QPair<QString, QString>>& texts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    for (const auto& text : texts)
        writer.setText(text.first, text.second);
    writer.write(image);
    return bytes;
}

QImage readBytes(const QByteArray& bytes, const char* format, QStringList* keys = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QImage image = reader.read();
    if (keys)
        *keys = image.textKeys();
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray segment(uchar marker, const QByteArray& payload)
{
    QByteArray bytes("\xff", 1);
    bytes.append(char(marker));
    const int length = payload.size() + 2;
    bytes.append(char(length >> 8)).append(char(length & 0xff));
    return bytes + payload;
}

// `bytes` of a JPEG with `extra` put right after its start of image, and before its last scan.
QByteArray withSegments(QByteArray bytes, const QByteArray& extra)
{
    bytes.insert(bytes.lastIndexOf("\xff\xda"), extra);
    bytes.insert(2, extra);
    return bytes;
}

} // namespace

class TestPictureTrim : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Trimmed, a picture reads as the same pixels without its texts; what is left out is no
    // more than the text and metadata.
    void samePixelsWithoutTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("removed");
        const QList<QPair<QString, QString>> texts{
            {QStringLiteral("Title"), QStringLiteral("short")},
            {QStringLiteral("Comment"), QString(3000, QLatin1Char('x'))},
            {QStringLiteral("Author"), QStringLiteral("老师的图片")}};
        const QByteArray plainPng = written(sample(), "png", {});
        const QByteArray png = written(sample(), "png", texts);
        QTest::newRow("PNG with tEXt, zTXt and iTXt")
            << png << QByteArray("png") << png.size() - plainPng.size();

        // Progressive: segments also between scans, behind entropy-coded data.
        QByteArray progressive;
        {
            QBuffer buffer(&progressive);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            writer.write(sample());
        }
        const QByteArray extra = segment(0xfe, QByteArray(2000, 'c')) +
                                 segment(0xe1, QByteArray("Exif\0\0", 6) + QByteArray(500, '\0')) +
                                 segment(0xe2, QByteArray("ICC_PROFILE\0", 12) + QByteArray(300, 'i')) +
                                 segment(0xed, QByteArray(100, 'p'));
        const QByteArray jpeg = withSegments(progressive, extra);
        QTest::newRow("progressive JPEG with comments and application segments")
            << jpeg << QByteArray("jpeg") << 2 * extra.size();
        // Adobe's segment names the colour transform: kept, as JFIF's.
        const QByteArray adobe = segment(0xee, QByteArray("Adobe\0\x64\0\0\0\0\x01", 12));
        QTest::newRow("JPEG keeps Adobe's segment")
            << withSegments(written(sample(), "jpeg", {}), adobe) << QByteArray("jpeg") << 0;
        QTest::newRow("JPEG with a comment from its writer")
            << written(sample(), "jpeg", {{QStringLiteral("Description"), QString(5000, QLatin1Char('d'))}})
            << QByteArray("jpeg") << 5000 + 4 + int(qstrlen("Description: "));
    }
    void samePixelsWithoutTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(int, removed);
        QByteArray trimmed = bytes;
        VloPictureTrim::trim(trimmed, format);
        QCOMPARE(bytes.size() - trimmed.size(), removed);
        QStringList keys;
        const QImage image = readBytes(trimmed, format, &keys);
        QVERIFY(!image.isNull());
        QCOMPARE(image, readBytes(bytes, format));
        QCOMPARE(keys, QStringList());
    }

    // What does not parse is left for the reader to refuse, not cut into something else.
    void brokenStreamsAreLeftWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        const QString declaring = m_dir.filePath(QStringLiteral("declaring.png"));
        QVERIFY(PictureFiles::writePngDeclaringText(declaring, 0x7fffffff));
        QFile file(declaring);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow("PNG whose text runs past its end") << file.readAll() << QByteArray("png");
        QTest::newRow("PNG signature alone") << QByteArray("\x89PNG\r\n\x1a\n", 8) << QByteArray("png");
        QTest::newRow("JPEG comment longer than the file")
            << QByteArray("\xff\xd8\xff\xfe\xff\xf0", 6) + QByteArray(30, 'c') << QByteArray("jpeg");
        QTest::newRow("BMP") << QByteArray("BM") + QByteArray(60, 'b') << QByteArray("bmp");
    }
    void brokenStreamsAreLeftWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QByteArray trimmed = bytes;
        VloPictureTrim::trim(trimmed, format);
        QCOMPARE(trimmed, bytes);
    }

    // A picture whose text chunks took its decoder to its CPU limit (the reader inflated each
    // to 8 MB) decodes within one CPU second, as any picture of its size. A JPEG's comments are
    // left out as well (above), but a file of 64 MB of them costs its decoder, for the bytes
    // alone, too close to such a bound on a busy machine.
    void textsCostTheDecoderNothing()
    {
        const QString texts = m_dir.filePath(QStringLiteral("texts.png"));
        QVERIFY(PictureFiles::writePngWithTexts(texts, 999, 8000000));
        VloDecoderPool pool(1);
        VloDecoderLimits limits;
        limits.cpuSeconds = 1;
        const VloPictureDecoder::Result result =
            VloPictureDecoder(pool, limits).decode(texts, QSize(100, 100));
        QVERIFY2(!result.image.isNull(), qPrintable(result.failure));
        QCOMPARE(result.image.size(), QSize(100, 100));
        QCOMPARE(result.original, QSize(100, 100));
    }
};

QTEST_GUILESS_MAIN(TestPictureTrim)
#include "tst_picturetrim.moc"
