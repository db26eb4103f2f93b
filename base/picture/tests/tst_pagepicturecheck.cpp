/*
 * Checks the verdicts on page pictures against one table of files. Each row names a file, written
 * beforehand into a temporary folder that both steps share, and what is expected of it: a format
 * with a range of decoded bytes, or the start of a refusal. Qt Test fills the whole table before
 * the first row is checked, so all the files lie in the folder together and each needs a name of
 * its own.
 */
#include "PictureFiles.h"
#include "VloPagePictureCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// What may be decoded of a page picture is decided from its bytes: its format and what its
// structure costs, whatever its name says and whatever an image reader would report.
class TestPagePictureCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test pairs the two by name: the slot ending in _data supplies the rows, and the other
    // runs once for each.
    void verdict_data();
    void verdict();
};

void TestPagePictureCheck::verdict_data()
{
    // A refused row leaves the format empty and both byte counts 0; an accepted one leaves the
    // refusal empty. Values must have exactly the column's type, hence the LL on plain numbers.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<qint64>("minBytes");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("refusal");

    const QColor grey(120, 120, 120);
    const auto path = [this](const char* name) { return m_dir.filePath(QString::fromLatin1(name)); };
    const qint64 page = 1240 * 1754;

    // QVERIFY returns from this function on failure, so a file that can't be written also drops
    // the rows after it.
    QVERIFY(PictureFiles::writePlain(path("page.jpg"), QSize(1240, 1754), grey));
    QTest::newRow("converter's page, baseline JPEG")
        << path("page.jpg") << QByteArray("jpeg") << page * 4 << page * 4 << QString();
    // Qt writes 10 scans; the coefficients of all three components are kept, the colour ones
    // at half the size each way: 3 bytes a pixel more.
    QVERIFY(PictureFiles::writeProgressiveJpeg(path("progressive.jpg"), QSize(1240, 1754), grey, 0));
    // 1240 x 1754 x 7 is 15,224,720 bytes. The spare 200,000 leave room for coefficients kept in
    // whole blocks: rounded up to 1248 x 1760 pixels, they take 64,560 bytes more.
    QTest::newRow("progressive JPEG")
        << path("progressive.jpg") << QByteArray("jpeg") << page * 7 << page * 7 + 200000 << QString();
    // Qt's 10 scans and 30 empty ones make 40, the most that is accepted; the next file has one
    // more.
    QVERIFY(PictureFiles::writeProgressiveJpeg(path("40scans.jpg"), QSize(640, 480), grey, 30));
    QTest::newRow("progressive JPEG of 40 scans") << path("40scans.jpg") << QByteArray("jpeg")
                                                  << 640 * 480 * 7LL << 640 * 480 * 7LL + 50000 << QString();
    QVERIFY(PictureFiles::writeProgressiveJpeg(path("41scans.jpg"), QSize(640, 480), grey, 31));
    QTest::newRow("progressive JPEG of 41 scans")
        << path("41scans.jpg") << QByteArray() << 0LL << 0LL << "JPEG of more than 40 scans";
    QVERIFY(PictureFiles::writeProgressiveJpeg(path("20000scans.jpg"), QSize(2000, 2000), grey, 20000));
    QTest::newRow("progressive JPEG of 20,000 empty scans")
        << path("20000scans.jpg") << QByteArray() << 0LL << 0LL << "JPEG of more than 40 scans";
    QVERIFY(PictureFiles::writeJpegDeclaring(path("declaring.jpg"), QSize(16000, 16000)));
    QTest::newRow("JPEG declaring 16000 x 16000")
        << path("declaring.jpg") << QByteArray() << 0LL << 0LL << "16000 x 16000 pixels take 1024 MB";
    // 8000 x 8000 x 4 is 256,000,000 bytes, exactly the limit, which is still accepted.
    QVERIFY(PictureFiles::writeJpegDeclaring(path("8000.jpg"), QSize(8000, 8000)));
    QTest::newRow("JPEG declaring 8000 x 8000")
        << path("8000.jpg") << QByteArray("jpeg") << 256000000LL << 256000000LL << QString();

    // Both icons are refused for their format, whatever size the directory declares and whatever
    // the suffix says. At 4 bytes a pixel the PNG inside would take 1.6 GB.
    QVERIFY(PictureFiles::writeIconHoldingPng(path("icon256.jpg"), QSize(256, 256), QSize(20000, 20000)));
    QTest::newRow("icon of 256 x 256 holding a PNG of 20000 x 20000")
        << path("icon256.jpg") << QByteArray() << 0LL << 0LL << "not a JPEG, PNG or BMP picture";
    QVERIFY(PictureFiles::writeIconHoldingPng(path("icon1.png"), QSize(1, 1), QSize(20000, 20000)));
    QTest::newRow("icon of 1 x 1 holding a PNG of 20000 x 20000")
        << path("icon1.png") << QByteArray() << 0LL << 0LL << "not a JPEG, PNG or BMP picture";
    QVERIFY(PictureFiles::writeGifWithScreen(path("screen.jpg"), QSize(16000, 16000), QSize(100, 100)));
    QTest::newRow("GIF of a 16000 x 16000 screen and a 100 x 100 frame")
        << path("screen.jpg") << QByteArray() << 0LL << 0LL << "not a JPEG, PNG or BMP picture";

    // At 16 bytes a pixel this is 1,023,872,000 bytes; the refusal cuts that to 1023 MB instead of
    // rounding it.
    QVERIFY(PictureFiles::writeTransparentPng(path("deep.png"), QSize(7999, 8000), 16));
    QTest::newRow("16-bit PNG of 7999 x 8000")
        << path("deep.png") << QByteArray() << 0LL << 0LL
        << "7999 x 8000 pixels take 1023 MB to decode, more than 256 MB";
    // Decoded into 8 bytes a pixel, and copied once more to be scaled.
    QVERIFY(PictureFiles::writeTransparentPng(path("deep4000.png"), QSize(4000, 4000), 16));
    QTest::newRow("16-bit PNG of 4000 x 4000")
        << path("deep4000.png") << QByteArray("png") << 256000000LL << 256000000LL << QString();
    // One column more than the row before: 256,064,000 bytes, over the limit though the text still
    // reads 256 MB.
    QVERIFY(PictureFiles::writeTransparentPng(path("deep4001.png"), QSize(4001, 4000), 16));
    QTest::newRow("16-bit PNG of 4001 x 4000")
        << path("deep4001.png") << QByteArray() << 0LL << 0LL << "4001 x 4000 pixels take 256 MB to decode";
    QVERIFY(PictureFiles::writeTransparentPng(path("8000.png"), QSize(8000, 8000), 8));
    QTest::newRow("8-bit PNG of 8000 x 8000")
        << path("8000.png") << QByteArray("png") << 256000000LL << 256000000LL << QString();
    QVERIFY(PictureFiles::writeTransparentPng(path("8001.png"), QSize(8001, 8000), 8));
    QTest::newRow("8-bit PNG of 8001 x 8000")
        << path("8001.png") << QByteArray() << 0LL << 0LL << "8001 x 8000 pixels take 256 MB to decode";

    // Sizes whose cost does not fit 64 bits.
    QVERIFY(PictureFiles::writePngHeader(path("huge16.png"), 1u << 30, 1u << 30, 16));
    // 2^30 x 2^30 x 16 is 2^64, which wraps to 0 in 64 bits and would look free of cost. The
    // refusal therefore gives no figure for the cost.
    QTest::newRow("16-bit PNG of 2^30 x 2^30")
        << path("huge16.png") << QByteArray() << 0LL << 0LL
        << "1073741824 x 1073741824 pixels take more than 256 MB to decode";
    QVERIFY(PictureFiles::writeBmpHeader(path("huge.bmp"), 0x7fffffff, 0x7fffffff));
    QTest::newRow("BMP of (2^31 - 1)^2") << path("huge.bmp") << QByteArray() << 0LL << 0LL
                                         << "2147483647 x 2147483647 pixels take more than 256 MB to decode";
    // A negative height marks rows stored from the top down; the refusal must quote it without its
    // sign.
    QVERIFY(PictureFiles::writeBmpHeader(path("hugetopdown.bmp"), 0x7fffffff, -0x7fffffff));
    QTest::newRow("top-down BMP of (2^31 - 1)^2")
        << path("hugetopdown.bmp") << QByteArray() << 0LL << 0LL
        << "2147483647 x 2147483647 pixels take more than 256 MB to decode";

    // The suffix picks the format written, so the file is made as .bmp and renamed afterwards.
    QVERIFY(PictureFiles::writePlain(path("wide.bmp"), QSize(1600, 900), grey));
    QFile::rename(path("wide.bmp"), path("bmp.jpg"));
    QTest::newRow("BMP under a JPEG name")
        << path("bmp.jpg") << QByteArray("bmp") << 1600 * 900 * 4LL << 1600 * 900 * 4LL << QString();
    // The first 20 bytes hold the signature, the header chunk's length and type, and the width,
    // but not the height: enough to be known as a PNG, too little to be measured.
    QFile cut(path("cut.png"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(PictureFiles::transparentPng(QSize(10, 10), 8).left(20));
    cut.close();
    QTest::newRow("PNG cut in its header")
        << path("cut.png") << QByteArray() << 0LL << 0LL << "damaged PNG header";
}

void TestPagePictureCheck::verdict()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, format);
    QFETCH(qint64, minBytes);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, refusal);

    QFile device(file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const VloPagePictureCheck::Verdict verdict = VloPagePictureCheck::check(&device);
    // Every text starts with an empty one, so the prefix alone would let a refusal pass where
    // acceptance is expected; comparing accepted() as well rules that out.
    QVERIFY2(verdict.refusal.startsWith(refusal) && verdict.accepted() == refusal.isEmpty(),
             qPrintable(verdict.refusal));
    // Holds for refused rows too: their verdict must carry no format, even when the file is
    // plainly a JPEG or PNG.
    QCOMPARE(verdict.format, format);
    if (verdict.accepted()) {
        // Where a row gives the same number twice, the cost must match to the byte.
        QVERIFY2(verdict.decodedBytes >= minBytes && verdict.decodedBytes <= maxBytes,
                 qPrintable(QString::number(verdict.decodedBytes)));
        QVERIFY(verdict.decodedBytes <= VloPagePictureCheck::kMaxDecodedBytes);
    }
}

QTEST_GUILESS_MAIN(TestPagePictureCheck)
#include "tst_pagepicturecheck.moc"
