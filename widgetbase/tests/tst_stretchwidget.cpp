// Mouse events go through the window system, as a user's would (grabs included).
#define QTEST_QPA_MOUSE_HANDLING

#include "StretchWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

Q_DECLARE_METATYPE(QMargins)

// The resize band's hit test, the fallback resize and the shadow band's pixels.
class TestStretchWidget : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void hitTest_data();
    void hitTest();
    void resizesFromTheBandByHand();
    void maximizedWindowOffersNoBand();
    void shadowAlphaRamp();
    void shadowDependsOnLayoutMargins_data();
    void shadowDependsOnLayoutMargins();
    void otherModesAndNullPaintNothing();
    void smallWindowsShowCornersOnly();
};

static const int kRamp[10] = {0, 0, 0, 0, 2, 7, 14, 23, 34, 48};

static QImage grabImage(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void TestStretchWidget::construction()
{
    StretchWidget w;
    // Qt adds Qt::Window itself to a widget without parent.
    QCOMPARE(w.windowFlags() & ~Qt::Window, Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(w.hasMouseTracking());
    QCOMPARE(w.windowTitle(), QString("Vello-win-note"));
}

void TestStretchWidget::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("code");
    // A 200 x 100 window, band 3.
    QTest::newRow("1 px from bottom-right") << QPoint(198, 98) << false << 17;
    QTest::newRow("left edge halfway down") << QPoint(1, 50) << false << 10;
    QTest::newRow("x = 3 is client area") << QPoint(3, 50) << false << 0;
    QTest::newRow("x = W - 3 is client area") << QPoint(197, 50) << false << 0;
    QTest::newRow("y = H - 3 is client area") << QPoint(100, 97) << false << 0;
    QTest::newRow("top-left square") << QPoint(2, 2) << false << 13;
    QTest::newRow("top-left origin") << QPoint(0, 0) << false << 13;
    QTest::newRow("top-right") << QPoint(199, 0) << false << 14;
    QTest::newRow("bottom-left") << QPoint(0, 99) << false << 16;
    QTest::newRow("top") << QPoint(100, 1) << false << 12;
    QTest::newRow("right") << QPoint(199, 50) << false << 11;
    QTest::newRow("bottom") << QPoint(100, 99) << false << 15;
    QTest::newRow("centre") << QPoint(100, 50) << false << 0;
    // Outside the window (a captured mouse): corners still win, bottom-right first.
    QTest::newRow("beyond bottom-right") << QPoint(250, 150) << false << 17;
    QTest::newRow("beyond top-left") << QPoint(-5, -5) << false << 13;
    QTest::newRow("maximized corner") << QPoint(198, 98) << true << 0;
    QTest::newRow("maximized left") << QPoint(1, 50) << true << 0;
    QTest::newRow("maximized top-left") << QPoint(0, 0) << true << 0;
}

void TestStretchWidget::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, maximized);
    QFETCH(int, code);
    QCOMPARE(StretchWidget::hitTest(pos, QSize(200, 100), 3, maximized), code);
}

// Presses at a point of the window, moves the mouse by `delta` on the screen and releases it
// there (the window may have moved meanwhile, the mouse has not).
static void drag(QWidget& w, QPoint press, QPoint delta)
{
    const QPoint target = w.mapToGlobal(press) + delta;
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(&w, w.mapFromGlobal(target));
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, w.mapFromGlobal(target));
}

void TestStretchWidget::resizesFromTheBandByHand()
{
    // The offscreen platform cannot resize for us, so the manual fallback does it.
    StretchWidget w;
    w.setGeometry(100, 100, 200, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    drag(w, QPoint(198, 98), QPoint(30, 20));
    QCOMPARE(w.geometry(), QRect(100, 100, 230, 120));

    // The left edge moves the left side and keeps the right one.
    drag(w, QPoint(1, 50), QPoint(20, 0));
    QCOMPARE(w.geometry(), QRect(120, 100, 210, 120));

    // The top-left corner moves both.
    drag(w, QPoint(1, 1), QPoint(-10, -10));
    QCOMPARE(w.geometry(), QRect(110, 90, 220, 130));

    // A press in the client area resizes nothing.
    drag(w, QPoint(50, 50), QPoint(30, 30));
    QCOMPARE(w.geometry(), QRect(110, 90, 220, 130));

    // Never below the minimum size.
    w.setMinimumSize(150, 80);
    drag(w, QPoint(1, 50), QPoint(180, 0));
    QCOMPARE(w.geometry(), QRect(180, 90, 150, 130));
}

void TestStretchWidget::maximizedWindowOffersNoBand()
{
    StretchWidget w;
    w.setGeometry(100, 100, 200, 100);
    w.setProperty("isMaximized", true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    drag(w, QPoint(198, 98), QPoint(30, 20));
    QCOMPARE(w.geometry(), QRect(100, 100, 200, 100));
}

void TestStretchWidget::shadowAlphaRamp()
{
    StretchWidget w;
    w.resize(100, 60);
    const QImage image = grabImage(w);
    QCOMPARE(image.size(), QSize(100, 60));
    for (int d = 0; d < 10; ++d) {
        const QString at = QString("distance %1").arg(d);
        QVERIFY2(qAlpha(image.pixel(d, 30)) == kRamp[d], qPrintable(at + " left"));
        QVERIFY2(qAlpha(image.pixel(99 - d, 30)) == kRamp[d], qPrintable(at + " right"));
        QVERIFY2(qAlpha(image.pixel(50, d)) == kRamp[d], qPrintable(at + " top"));
        QVERIFY2(qAlpha(image.pixel(50, 59 - d)) == kRamp[d], qPrintable(at + " bottom"));
        // The corners continue the ramp along the content's edges.
        QVERIFY2(qAlpha(image.pixel(9, d)) == kRamp[d], qPrintable(at + " top-left corner"));
        QVERIFY2(qAlpha(image.pixel(90, 59 - d)) == kRamp[d], qPrintable(at + " bottom-right corner"));
    }
    // The corners fade towards the outside; the content stays untouched (StretchWidget paints
    // no background of its own).
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(99, 59)), 0);
    QCOMPARE(qAlpha(image.pixel(50, 30)), 0);
    QCOMPARE(qAlpha(image.pixel(10, 10)), 0);
    // The colour is a near-black with a touch of red and blue (#070002).
    const QColor densest = image.pixelColor(9, 30);
    QVERIFY(densest.red() >= densest.green() && densest.blue() <= densest.red() && densest.red() < 16);
}

void TestStretchWidget::shadowDependsOnLayoutMargins_data()
{
    QTest::addColumn<bool>("withLayout");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<bool>("band");
    QTest::newRow("no layout") << false << QMargins() << true;
    QTest::newRow("zero margins") << true << QMargins(0, 0, 0, 0) << false;
    QTest::newRow("one non-zero margin") << true << QMargins(0, 0, 0, 1) << true;
    QTest::newRow("band margins") << true << QMargins(10, 10, 10, 10) << true;
}

void TestStretchWidget::shadowDependsOnLayoutMargins()
{
    QFETCH(bool, withLayout);
    QFETCH(QMargins, margins);
    QFETCH(bool, band);
    StretchWidget w;
    w.resize(80, 80);
    if (withLayout) {
        auto* layout = new QHBoxLayout(&w);
        layout->setContentsMargins(margins);
    }
    const QImage image = grabImage(w);
    QCOMPARE(qAlpha(image.pixel(9, 40)), band ? 48 : 0);
    QCOMPARE(qAlpha(image.pixel(40, 4)), band ? 2 : 0);
}

class ModeProbe : public QWidget
{
public:
    short mode = 0;
    bool nullWidget = false;

protected:
    void paintEvent(QPaintEvent*) override { StretchWidget::drawShadow(nullWidget ? nullptr : this, mode); }
};

void TestStretchWidget::otherModesAndNullPaintNothing()
{
    ModeProbe probe;
    probe.setAttribute(Qt::WA_TranslucentBackground);
    probe.resize(60, 60);
    QCOMPARE(qAlpha(grabImage(probe).pixel(9, 30)), 48);
    probe.mode = 1;
    QCOMPARE(qAlpha(grabImage(probe).pixel(9, 30)), 0);
    probe.mode = 0;
    probe.nullWidget = true;
    QCOMPARE(qAlpha(grabImage(probe).pixel(9, 30)), 0);
}

void TestStretchWidget::smallWindowsShowCornersOnly()
{
    // 20 x 20: the edges have no length, the four corners fill the window exactly.
    StretchWidget w;
    w.resize(20, 20);
    const QImage image = grabImage(w);
    QImage expected(20, 20, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, QImage(":/images/window_shadow_top_left_corner.png"));
        p.drawImage(10, 0, QImage(":/images/window_shadow_top_right_corner.png"));
        p.drawImage(0, 10, QImage(":/images/window_shadow_bottom_left_corner.png"));
        p.drawImage(10, 10, QImage(":/images/window_shadow_bottom_right_corner.png"));
    }
    QCOMPARE(image, expected.convertToFormat(QImage::Format_ARGB32));

    // Smaller still: corners overlap, and no edge is drawn mirrored.
    StretchWidget tiny;
    tiny.resize(12, 12);
    const QImage small = grabImage(tiny);
    QCOMPARE(small.size(), QSize(12, 12));
}

QTEST_MAIN(TestStretchWidget)
#include "tst_stretchwidget.moc"
