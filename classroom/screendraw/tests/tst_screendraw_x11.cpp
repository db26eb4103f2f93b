// Drives the overlay on a real X server with xdotool, once without a compositing manager and
// once under "xcompmgr -c": a window below counts the clicks that reach it.
#include "ScreenDrawControlWidget.h"
#include "ScreenDrawRegion.h"
#include "ScreenDrawWidget.h"
#include "VloCompositingManager.h"
#include "VloWait.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QX11Info>
#include <QtTest>

namespace {

const QColor kDesktop(30, 90, 200);
const QColor kBoard(40, 150, 70);

// A plain coloured window that counts the mouse presses it receives.
class ColourWindow : public QWidget
{
public:
    explicit ColourWindow(const QColor& colour) : m_colour(colour)
    {
        setWindowFlags(Qt::FramelessWindowHint);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    QColor m_colour;
};

// Stands in for the lesson window: the board hides while the overlay is open and shows again
// on the back button; the overlay is deleted once control has left its signal.
class LessonStandIn : public QObject
{
public:
    explicit LessonStandIn(QWidget* board) : m_board(board) {}
    QPointer<ScreenDrawWidget> overlay;

    void minimise()
    {
        m_board->hide();
        if (overlay) {
            return;
        }
        overlay = new ScreenDrawWidget();
        connect(overlay, &ScreenDrawWidget::sigClickedMaxBtn, this, [this] {
            m_board->show();
            overlay->close();
            overlay->deleteLater();
            overlay = nullptr;
        });
        overlay->showOnPrimaryScreen();
    }

private:
    QWidget* m_board;
};

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickAt(const QPoint& p)
{
    return xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

QPoint centreOf(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

QColor screenPixel(const QPoint& p)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

void saveScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("VLO_SHOTS_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
}

// Lets the X server, the compositing manager and the windows below settle after a change.
void settle()
{
    QTest::qWait(400);
}

} // namespace

class TestScreenDrawX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clicksThroughTheDrawing_data();
    void clicksThroughTheDrawing();
    void largeDrawingKeepsEveryStroke();
};

void TestScreenDrawX11::initTestCase()
{
    if (!QX11Info::isPlatformX11()) {
        QSKIP("needs an X server");
    }
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
        QSKIP("xdotool is not installed");
    }
}

void TestScreenDrawX11::clicksThroughTheDrawing_data()
{
    QTest::addColumn<bool>("composited");
    QTest::newRow("no compositor") << false;
    QTest::newRow("xcompmgr") << true;
}

void TestScreenDrawX11::clicksThroughTheDrawing()
{
    QFETCH(bool, composited);
    const QString tag = composited ? "composited" : "plain";

    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed");
    VloCompositingManager compositor;
    QVERIFY(compositor.setRunning(composited, VloWait::kChildWaitMs));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ColourWindow desktop(kDesktop);
    desktop.setGeometry(screen);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    ColourWindow board(kBoard);
    board.setGeometry(screen);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));

    LessonStandIn lesson(&board);
    lesson.minimise();
    QPointer<ScreenDrawWidget> overlay = lesson.overlay;
    QVERIFY(QTest::qWaitForWindowExposed(overlay));
    settle();
    ScreenDrawControlWidget* bar = overlay->controlBar();
    auto buttonCentre = [bar](const char* name) {
        return centreOf(bar->findChild<QWidget*>(QString::fromLatin1(name)));
    };

    const QPoint blank(200, 200);
    const QPoint dot(700, 200);
    const QPoint a(300, 300), b(400, 350), c(500, 400);

    // Pointer mode at start: a blank spot shows and reaches the window below.
    VLO_TRY_VERIFY_WITH_TIMEOUT(near(screenPixel(blank), kDesktop, 2), VloWait::kWaitMs);
    QVERIFY(clickAt(blank));
    VLO_TRY_COMPARE(desktop.presses, 1);

    // The pen: the whole screen takes the mouse under the veil, and a drag draws.
    QVERIFY(clickAt(buttonCentre("m_pDrawPenBtn")));
    VLO_TRY_COMPARE(overlay->tool(), PEN_MODE_PEN);
    settle();
    QVERIFY(
        xdotool({"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"}));
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(b.x()), QString::number(b.y())}));
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(c.x()), QString::number(c.y()), "mouseup", "1"}));
    VLO_TRY_COMPARE(QColor(overlay->image().pixel(c)), QColor(Qt::red));
    QCOMPARE(QColor(overlay->image().pixel(a)), QColor(Qt::red));
    QCOMPARE(QColor(overlay->image().pixel(b)), QColor(Qt::red));
    // A click with the pen leaves a dot and nothing else.
    QVERIFY(clickAt(dot));
    VLO_TRY_COMPARE(QColor(overlay->image().pixel(dot)), QColor(Qt::red));
    settle();
    QCOMPARE(desktop.presses, 1);
    VLO_TRY_VERIFY_WITH_TIMEOUT(near(screenPixel(b), Qt::red, 2), VloWait::kWaitMs);
    saveScreen("screendraw-pen-" + tag);
    // Under the veil the desktop still shows, barely lightened.
    QVERIFY2(near(screenPixel(blank), kDesktop, 12), qPrintable(screenPixel(blank).name()));

    // Back to the pointer: the stroke and the bar keep the mouse, blank spots let it through.
    QVERIFY(clickAt(buttonCentre("m_pCursorBtn")));
    VLO_TRY_COMPARE(overlay->tool(), PEN_MODE_SELECT);
    settle();
    VLO_TRY_VERIFY2_WITH_TIMEOUT(near(screenPixel(blank), kDesktop, 2), qPrintable(screenPixel(blank).name()),
                                 VloWait::kWaitMs);
    saveScreen("screendraw-pointer-" + tag);
    QVERIFY(near(screenPixel(b), Qt::red, 2));
    QVERIFY(clickAt(b));
    QVERIFY(clickAt(dot));
    QVERIFY(clickAt(buttonCentre("m_pWindowDragBtn")));
    const QPoint gap =
        bar->mapToGlobal(QPoint(bar->findChild<QWidget*>("m_pCursorBtn")->geometry().right() + 3, 50));
    QVERIFY(clickAt(gap));
    settle();
    QCOMPARE(desktop.presses, 1);
    QVERIFY(clickAt(blank));
    VLO_TRY_COMPARE(desktop.presses, 2);

    // Dragging the bar away frees the spot where it was.
    const QPoint oldHandle = buttonCentre("m_pWindowDragBtn");
    const QPoint newHandle = oldHandle - QPoint(600, 300);
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(oldHandle.x()), QString::number(oldHandle.y()),
                     "mousedown", "1"}));
    QVERIFY(xdotool(
        {"mousemove", "--sync", QString::number(oldHandle.x() - 300), QString::number(oldHandle.y() - 150)}));
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(newHandle.x()), QString::number(newHandle.y()),
                     "mouseup", "1"}));
    VLO_TRY_COMPARE(buttonCentre("m_pWindowDragBtn"), newHandle);
    settle();
    QVERIFY(clickAt(oldHandle));
    VLO_TRY_COMPARE(desktop.presses, 3);
    QVERIFY(clickAt(newHandle));
    settle();
    QCOMPARE(desktop.presses, 3);

    // The eraser takes the whole screen too and clears the stroke.
    QVERIFY(clickAt(buttonCentre("m_pEraserBtn")));
    VLO_TRY_COMPARE(overlay->tool(), PEN_MODE_ERASER);
    settle();
    QVERIFY(
        xdotool({"mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mousedown", "1"}));
    QVERIFY(
        xdotool({"mousemove", "--sync", QString::number(b.x() + 1), QString::number(b.y()), "mouseup", "1"}));
    VLO_TRY_COMPARE(qAlpha(overlay->image().pixel(b)), 0);
    QCOMPARE(desktop.presses, 3);

    // Back: the board shows again and the overlay is gone.
    QVERIFY(clickAt(buttonCentre("m_pMaxBtn")));
    VLO_TRY_VERIFY(!overlay);
    QVERIFY(board.isVisible());
    settle();
    VLO_TRY_VERIFY2_WITH_TIMEOUT(near(screenPixel(b), kBoard, 2), qPrintable(screenPixel(b).name()),
                                 VloWait::kWaitMs);
    saveScreen("screendraw-back-" + tag);
    QCOMPARE(desktop.presses, 3);
}

void TestScreenDrawX11::largeDrawingKeepsEveryStroke()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ColourWindow desktop(kDesktop);
    desktop.setGeometry(screen);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    ScreenDrawWidget overlay;
    overlay.showOnPrimaryScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QVERIFY(clickAt(centreOf(overlay.controlBar()->findChild<QWidget*>("m_pDrawPenBtn"))));
    VLO_TRY_COMPARE(overlay.tool(), PEN_MODE_PEN);
    settle();

    // A hundred long slanted strokes: some 80,000 rectangles, more than one request holds.
    for (int i = 0; i < 100; ++i) {
        const QPoint from(10 + 8 * i, 0);
        const QPoint to = from + QPoint(700, 1000);
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&overlay, &press);
        QApplication::sendEvent(&overlay, &move);
        QApplication::sendEvent(&overlay, &release);
    }
    QVERIFY(ScreenDrawRegion::drawnRects(overlay.image(), overlay.rect()).size() > 70000);
    QVERIFY(clickAt(centreOf(overlay.controlBar()->findChild<QWidget*>("m_pCursorBtn"))));
    VLO_TRY_COMPARE(overlay.tool(), PEN_MODE_SELECT);
    settle();

    const QPoint top(45, 50), bottom(675, 950), blank(1700, 100);
    QCOMPARE(QColor(overlay.image().pixel(top)), QColor(Qt::red));
    QCOMPARE(QColor(overlay.image().pixel(bottom)), QColor(Qt::red));
    QVERIFY(clickAt(top));
    QVERIFY(clickAt(bottom));
    settle();
    QCOMPARE(desktop.presses, 0);
    QVERIFY(clickAt(blank));
    VLO_TRY_COMPARE(desktop.presses, 1);
}

QTEST_MAIN(TestScreenDrawX11)
#include "tst_screendraw_x11.moc"
