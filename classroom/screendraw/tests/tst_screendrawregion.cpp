/*
 * Checks that ScreenDrawRegion::drawnRects() splits the drawn pixels inside a clip into rectangles
 * without gaps or overlaps. shapes() builds small images from the rows of shapes_data() and also
 * compares the number of rectangles. randomStrokes() paints tangles of lines for which no number
 * is given, so there the cover alone is judged. Both pass the image, the clip and the result to
 * verifyExactCover(), which counts pixel by pixel.
 */
#include "ScreenDrawRegion.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QRegion>
#include <QtTest>

namespace {

// Every pixel of the clip is covered by exactly one rectangle when it is drawn and by none when
// it is not; no rectangle reaches outside the clip.
void verifyExactCover(const QImage& image, const QRect& clip, const QVector<QRect>& rects)
{
    // One counter per pixel, row after row: in an image 64 wide, pixel (5, 7) has index 7 * 64 + 5
    // = 453. A count instead of a flag shows an overlap as 2.
    QVector<int> cover(image.width() * image.height(), 0);
    for (const QRect& r : rects) {
        QVERIFY2(clip.contains(r), "a rectangle reaches outside the clip");
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++cover[y * image.width() + x];
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool drawn = clip.contains(x, y) && qAlpha(image.pixel(x, y)) > 0;
            const int times = cover[y * image.width() + x];
            if (times != (drawn ? 1 : 0)) {
                QFAIL(qPrintable(QString("pixel (%1, %2) covered %3 times, drawn %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(times)
                                     .arg(drawn)));
            }
        }
    }
}

} // namespace

class TestScreenDrawRegion : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void randomStrokes();
};

void TestScreenDrawRegion::shapes_data()
{
    QTest::addColumn<QVector<QRect>>("filled");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<int>("count");

    const QRgb red = qRgba(255, 0, 0, 255);
    const QRect all(0, 0, 64, 48);
    QTest::newRow("nothing drawn") << QVector<QRect>{} << red << all << 0;
    QTest::newRow("one pixel") << QVector<QRect>{QRect(5, 7, 1, 1)} << red << all << 1;
    QTest::newRow("solid block") << QVector<QRect>{QRect(3, 4, 20, 10)} << red << all << 1;
    QTest::newRow("block on the edges") << QVector<QRect>{QRect(0, 0, 64, 48)} << red << all << 1;
    QTest::newRow("two blocks side by side")
        << QVector<QRect>{QRect(2, 2, 10, 10), QRect(20, 2, 10, 10)} << red << all << 2;
    // The two blocks share the pixels (2, 18) to (5, 21), so handing them back as they are would
    // cover those twice; two disjoint rectangles still suffice.
    QTest::newRow("L shape") << QVector<QRect>{QRect(2, 2, 4, 20), QRect(2, 18, 20, 4)} << red << all << 2;
    QTest::newRow("block cut by the clip")
        << QVector<QRect>{QRect(30, 20, 30, 20)} << red << QRect(0, 0, 40, 30) << 1;
    QTest::newRow("clip misses the drawing")
        << QVector<QRect>{QRect(30, 20, 10, 10)} << red << QRect(0, 0, 20, 20) << 0;
    QTest::newRow("faintest alpha counts")
        << QVector<QRect>{QRect(1, 1, 3, 3)} << qRgba(0, 0, 0, 1) << all << 1;
    QTest::newRow("transparent colour does not count")
        << QVector<QRect>{QRect(1, 1, 3, 3)} << qRgba(255, 0, 0, 0) << all << 0;
}

void TestScreenDrawRegion::shapes()
{
    QFETCH(QVector<QRect>, filled);
    QFETCH(QRgb, colour);
    QFETCH(QRect, clip);
    QFETCH(int, count);

    // Not premultiplied, so setPixel() keeps the red of a colour whose alpha is 0: the last row
    // then tests that alpha alone decides.
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const QRect& r : filled)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                image.setPixel(x, y, colour);

    const QVector<QRect> rects = ScreenDrawRegion::drawnRects(image, clip);
    // The cover check alone would also accept 200 single pixels for the 20 x 10 block; the count
    // rules that out.
    QCOMPARE(rects.size(), count);
    verifyExactCover(image, clip, rects);
}

void TestScreenDrawRegion::randomStrokes()
{
    for (quint32 seed : {1u, 7u, 42u}) {
        QRandomGenerator random(seed);
        QImage image(160, 120, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::red, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            for (int i = 0; i < 40; ++i) {
                // Ends lie from -5 to 164 across and from -5 to 124 down, so strokes can leave the
                // 160 x 120 image.
                painter.drawLine(random.bounded(170) - 5, random.bounded(130) - 5, random.bounded(170) - 5,
                                 random.bounded(130) - 5);
            }
        }
        const QRect clip(0, 0, 150, 110);
        verifyExactCover(image, clip, ScreenDrawRegion::drawnRects(image, clip));
        // A failure inside verifyExactCover() returns from that function only, so the loop has to
        // stop itself; the warning names the seed to repeat.
        if (QTest::currentTestFailed()) {
            qWarning("seed %u", seed);
            return;
        }
    }
}

QTEST_GUILESS_MAIN(TestScreenDrawRegion)
#include "tst_screendrawregion.moc"
