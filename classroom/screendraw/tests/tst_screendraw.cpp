/*
 * Tests of the drawing overlay through its public face: synthetic mouse events go to the overlay
 * or to the buttons of its bar, and the checks read back the tool, the image, the cursor, the bar
 * position and the repainted rectangles. Events are handed straight to a chosen widget, so neither
 * the real pointer nor the bar lying over part of the drawing decides who gets them. A tool change
 * asks for a full repaint of its own, so tests that count repaints show the overlay, click the
 * tool, let the pending events run, clear the record and only then draw. Tests share no overlay;
 * each makes its own.
 */
#include "ScreenDrawControlWidget.h"
#include "ScreenDrawRegion.h"
#include "ScreenDrawWidget.h"
#include "VloDragButton.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Compared with image pixels for exact equality. That works because the pen is opaque and the
// painter draws without antialiasing, so a pixel is either this value or untouched.
const QRgb kRed = qRgba(255, 0, 0, 255);

// The overlay, recording the rectangles it is asked to repaint.
class RecordingOverlay : public ScreenDrawWidget
{
public:
    // One entry per paint event, in order. Tests clear it once the events they don't want to count
    // have been processed.
    QVector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // rect() is the bounding rectangle of the dirty region, so updates merged into one paint
        // event show up here as a single rectangle.
        painted.append(event->rect());
        ScreenDrawWidget::paintEvent(event);
    }
};

// Mouse events as the application delivers them, so that ignored events reach the parent.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local position is worked out at the moment of sending. A caller that drags the bar can
    // therefore keep giving screen positions while the target widget itself moves. The global
    // position is passed too, for handlers that read it.
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void press(QWidget* w, const QPoint& pos)
{
    sendMouse(w, QEvent::MouseButtonPress, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton);
}

// A move carries no button of its own; the held one is only in buttons(), which is what
// ScreenDrawWidget::mouseMoveEvent tests.
void moveHeld(QWidget* w, const QPoint& pos)
{
    sendMouse(w, QEvent::MouseMove, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton);
}

// On release the button is named in button() but is already gone from buttons(), so the overlay's
// release handler has to look at button().
void release(QWidget* w, const QPoint& pos)
{
    sendMouse(w, QEvent::MouseButtonRelease, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton);
}

// Looks a button up by its object name, so renaming one in the bar means changing the strings in
// these tests. The assertion stops a wrong name here rather than at a later null pointer.
QPushButton* button(ScreenDrawWidget& overlay, const char* name)
{
    auto* b = overlay.controlBar()->findChild<QPushButton*>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

// Selects a tool the way a user does: the click makes the bar emit its signal, and the overlay's
// connection to it calls setTool, which is private.
void clickButton(ScreenDrawWidget& overlay, const char* name)
{
    QTest::mouseClick(button(overlay, name), Qt::LeftButton);
}

// The resize comes before show() so that the first image size follows from the given size alone,
// for example 800 x 600 gives 928 x 728. The closing processEvents() delivers the first paints, so
// they don't turn up in a later record. It returns void because QVERIFY leaves the function with a
// plain return.
void showOverlay(ScreenDrawWidget& overlay, const QSize& size)
{
    overlay.resize(size);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCoreApplication::processEvents();
}

// Fills the square (0, 0)-(size-1, size-1) of the drawing with pen strokes, as a teacher would.
void paintBlock(ScreenDrawWidget& overlay, int size)
{
    clickButton(overlay, "m_pDrawPenBtn");
    // A stroke of width 4 reaches about two pixels to either side of its line, so lines two pixels
    // apart overlap and leave no gaps. Each stroke needs no move, since the release draws the line
    // from the press point.
    for (int y = 0; y <= size; y += 2) {
        press(&overlay, QPoint(0, y));
        release(&overlay, QPoint(size, y));
    }
    // The eraser test takes every transparent pixel in the block as erased, so a gap in the block
    // would give a false result there.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            QVERIFY2(overlay.image().pixel(x, y) == kRed, "the block is not solid");
}

// Stands in for the lesson window: opens one overlay at a time, and on the back button shows
// the board again and deletes the overlay once control has left its signal.
class LessonStandIn : public QObject
{
public:
    // A QPointer turns null by itself when the overlay is destroyed, so the check in openOverlay()
    // never sees a dangling pointer.
    QPointer<ScreenDrawWidget> overlay;
    int restored = 0;

    void openOverlay()
    {
        if (overlay) {
            return;
        }
        // The overlay has no parent, so nothing deletes it along with this object: either the back
        // button or the test has to.
        overlay = new ScreenDrawWidget();
        connect(overlay, &ScreenDrawWidget::sigClickedMaxBtn, this, [this] {
            // This runs inside the overlay's own signal, with the button's click handling still on
            // the stack, so a direct delete would destroy objects in use. close() hides the
            // overlay at once, deleteLater() leaves the deletion to the event loop, and the
            // pointer is cleared last because both calls need it. From then on a new overlay may
            // be opened.
            ++restored;
            overlay->close();
            overlay->deleteLater();
            overlay = nullptr;
        });
        overlay->showOnPrimaryScreen();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the test of the same name. A test with rows starts afresh, with a new overlay, for each
// row.
class TestScreenDraw : public QObject
{
    Q_OBJECT
private slots:
    void resourcesLoad_data();
    void resourcesLoad();
    void startState();
    void imageGrowsAndNeverShrinks_data();
    void imageGrowsAndNeverShrinks();
    void segmentRepaintsItsRectangle_data();
    void segmentRepaintsItsRectangle();
    void eraserClearsSquares_data();
    void eraserClearsSquares();
    void pointerModeIgnoresMoves();
    void toolButtonsSetToolAndCursor_data();
    void toolButtonsSetToolAndCursor();
    void barPlacedFromBottomRight_data();
    void barPlacedFromBottomRight();
    void barDragClamps_data();
    void barDragClamps();
    void pressOutsideHandleNeverMovesBar_data();
    void pressOutsideHandleNeverMovesBar();
    void backDeletesLaterAndNextOverlayIsEmpty();
};

void TestScreenDraw::resourcesLoad_data()
{
    QTest::addColumn<QString>("path");
    for (const char* name :
         {"mouse_normal", "mouse_hover", "mouse_selected", "pen_normal", "pen_hover", "pen_selected",
          "eraser_normal", "eraser_hover", "eraser_selected", "back_normal", "back_hover", "windows_normal",
          "windows_hover", "eraser_cursor"}) {
        // A missing picture raises no error when loaded; it only gives a null pixmap, so each path
        // gets its own row and its own message.
        QTest::newRow(name) << QString(":/images/%1.png").arg(name);
    }
}

void TestScreenDraw::resourcesLoad()
{
    QFETCH(QString, path);
    ScreenDrawWidget overlay; // registers the library's resources
    QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
}

void TestScreenDraw::startState()
{
    ScreenDrawWidget overlay;
    // The constructor sets the tool without going through setTool(), so the member's default and
    // the button checked in the bar are two separate starting values that have to agree.
    QCOMPARE(overlay.tool(), PEN_MODE_SELECT);
    QVERIFY(overlay.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(overlay.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(button(overlay, "m_pCursorBtn")->isChecked());
    QVERIFY(!button(overlay, "m_pDrawPenBtn")->isChecked());
    QVERIFY(!button(overlay, "m_pEraserBtn")->isChecked());
    QVERIFY(!button(overlay, "m_pMaxBtn")->isCheckable());
    // The bar has to be a child and not a window of its own: the overlay uses its geometry, in
    // overlay coordinates, as part of the window shape.
    QCOMPARE(overlay.controlBar()->parentWidget(), &overlay);
    QVERIFY(!overlay.controlBar()->isWindow());

    // The style sheet gives the bar and its buttons their sizes.
    overlay.controlBar()->ensurePolished();
    QCOMPARE(overlay.controlBar()->height(), 102);
    QVERIFY(overlay.controlBar()->width() >= 430);
    QCOMPARE(button(overlay, "m_pDrawPenBtn")->sizeHint().height(), 72);
    QCOMPARE(overlay.controlBar()->findChild<VloDragButton*>("m_pWindowDragBtn")->sizeHint(),
             QSize(102, 102));
}

void TestScreenDraw::imageGrowsAndNeverShrinks_data()
{
    QTest::addColumn<QVector<QSize>>("sizes");
    QTest::addColumn<QSize>("image");
    // Each row ends with the image size after the last resize. A resize touches the image only if
    // the window outgrows it, and then each side becomes the larger of window + 128 and the old
    // image side.
    QTest::newRow("first size") << QVector<QSize>{{800, 600}} << QSize(928, 728);
    QTest::newRow("smaller later") << QVector<QSize>{{800, 600}, {400, 300}} << QSize(928, 728);
    QTest::newRow("larger within the slack") << QVector<QSize>{{800, 600}, {900, 700}} << QSize(928, 728);
    // 1000 exceeds 928, so the width becomes 1000 + 128 = 1128. The height is recomputed as well,
    // but 600 + 128 = 728 equals the old one.
    QTest::newRow("wider only") << QVector<QSize>{{800, 600}, {1000, 600}} << QSize(1128, 728);
    // Only the height is too small here: it becomes 800 + 128 = 928, while the width keeps 928
    // because 700 + 128 = 828 is less.
    QTest::newRow("taller only") << QVector<QSize>{{800, 600}, {700, 800}} << QSize(928, 928);
    QTest::newRow("shrink then grow")
        << QVector<QSize>{{800, 600}, {300, 200}, {1000, 900}} << QSize(1128, 1028);
}

void TestScreenDraw::imageGrowsAndNeverShrinks()
{
    QFETCH(QVector<QSize>, sizes);
    QFETCH(QSize, image);

    ScreenDrawWidget overlay;
    showOverlay(overlay, sizes.first());
    QCOMPARE(overlay.image().format(), QImage::Format_ARGB32);
    clickButton(overlay, "m_pDrawPenBtn");
    // A press and release on one spot leaves a dot, which serves as the mark that must still be
    // there after the resizes.
    press(&overlay, QPoint(10, 10));
    release(&overlay, QPoint(10, 10));
    for (const QSize& size : sizes.mid(1)) {
        overlay.resize(size);
        QCoreApplication::processEvents();
    }
    QCOMPARE(overlay.image().size(), image);
    QCOMPARE(overlay.image().pixel(10, 10), kRed); // the drawing survives each growth
    // The far corner lies in the part added by growth, which must be filled with transparency and
    // not left with undefined pixels.
    QCOMPARE(qAlpha(overlay.image().pixel(image.width() - 1, image.height() - 1)), 0);
}

void TestScreenDraw::segmentRepaintsItsRectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("repaint");
    // Pen width 4: the rectangle spanned by the ends, grown by 4 / 2 + 2 on every side.
    QTest::newRow("down right") << QPoint(100, 100) << QPoint(200, 150)
                                << QRect(QPoint(96, 96), QPoint(204, 154));
    // The same segment drawn backwards must give the same rectangle, which is why the overlay
    // normalizes it before growing it.
    QTest::newRow("up left") << QPoint(200, 150) << QPoint(100, 100)
                             << QRect(QPoint(96, 96), QPoint(204, 154));
    QTest::newRow("vertical") << QPoint(50, 80) << QPoint(50, 20) << QRect(QPoint(46, 16), QPoint(54, 84));
    QTest::newRow("zero length") << QPoint(60, 60) << QPoint(60, 60) << QRect(QPoint(56, 56), QPoint(64, 64));
}

void TestScreenDraw::segmentRepaintsItsRectangle()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, repaint);

    RecordingOverlay overlay;
    showOverlay(overlay, QSize(400, 300));
    clickButton(overlay, "m_pDrawPenBtn");
    // Lets the full repaint asked for by the tool change happen now. Left pending, it would merge
    // with the segment's update and hide the small rectangle.
    QCoreApplication::processEvents();
    overlay.painted.clear();

    // Press and release without a move: the release draws the segment from the press point.
    press(&overlay, from);
    release(&overlay, to);
    QCoreApplication::processEvents();

    // Exactly one paint event is expected, covering just the segment. A larger rectangle would
    // mean needless repainting, a smaller one stale pixels on screen.
    QCOMPARE(overlay.painted, QVector<QRect>{repaint});
    QCOMPARE(overlay.image().pixel(from), kRed);
    QCOMPARE(overlay.image().pixel(to), kRed);
    QCOMPARE(overlay.image().pixel((from + to) / 2), kRed);
    // Everything drawn lies inside the repainted rectangle.
    for (const QRect& r : ScreenDrawRegion::drawnRects(overlay.image(), overlay.image().rect()))
        QVERIFY(repaint.contains(r));
}

void TestScreenDraw::eraserClearsSquares_data()
{
    QTest::addColumn<QVector<QPoint>>("positions");
    QTest::addColumn<QVector<QPoint>>("corners");
    QTest::newRow("inside") << QVector<QPoint>{{100, 100}} << QVector<QPoint>{{80, 80}};
    // The corner steps back by 20 only if the coordinate is greater than 20, so 20 stays 20 while
    // 21 becomes 1. Each axis decides for itself, as the two edge rows show.
    QTest::newRow("x and y at 20 keep the point") << QVector<QPoint>{{20, 20}} << QVector<QPoint>{{20, 20}};
    QTest::newRow("x and y at 21 step back") << QVector<QPoint>{{21, 21}} << QVector<QPoint>{{1, 1}};
    QTest::newRow("near the left edge") << QVector<QPoint>{{5, 100}} << QVector<QPoint>{{5, 80}};
    QTest::newRow("near the top edge") << QVector<QPoint>{{100, 12}} << QVector<QPoint>{{80, 12}};
    // The squares cover columns 40 to 80 and 140 to 180; columns 81 to 139 between them must stay
    // red.
    QTest::newRow("moves are not joined")
        << QVector<QPoint>{{60, 100}, {160, 100}} << QVector<QPoint>{{40, 80}, {140, 80}};
}

void TestScreenDraw::eraserClearsSquares()
{
    QFETCH(QVector<QPoint>, positions);
    QFETCH(QVector<QPoint>, corners);

    RecordingOverlay overlay;
    showOverlay(overlay, QSize(400, 300));
    // Large enough to hold every expected square with a red margin around it: the farthest one
    // ends at 140 + 40 = 180.
    const int block = 220;
    paintBlock(overlay, block);
    clickButton(overlay, "m_pEraserBtn");
    QCoreApplication::processEvents();
    overlay.painted.clear();

    // The press only records the point and erases nothing, so the first position is sent again as
    // a move. The release erases nothing either.
    press(&overlay, positions.first());
    for (const QPoint& p : positions)
        moveHeld(&overlay, p);
    release(&overlay, positions.last());
    QCoreApplication::processEvents();
    // Needed because the loop below would also pass on an empty list. The eraser updates the whole
    // overlay, hence the comparison with its full rectangle.
    QVERIFY(!overlay.painted.isEmpty());
    for (const QRect& r : overlay.painted)
        QCOMPARE(r, overlay.rect());

    // Squares of 41 x 41 pixels: both corners belong to them.
    QRegion erased;
    for (const QPoint& c : corners)
        erased += QRect(c, c + QPoint(40, 40));
    for (int y = 0; y < block; ++y) {
        for (int x = 0; x < block; ++x) {
            const bool cleared = qAlpha(overlay.image().pixel(x, y)) == 0;
            // Checks both directions at once: a pixel left red inside a square fails just like one
            // cleared outside.
            if (cleared != erased.contains(QPoint(x, y)))
                QFAIL(qPrintable(QString("pixel (%1, %2) cleared: %3").arg(x).arg(y).arg(cleared)));
        }
    }
}

void TestScreenDraw::pointerModeIgnoresMoves()
{
    ScreenDrawWidget overlay;
    showOverlay(overlay, QSize(400, 300));
    clickButton(overlay, "m_pDrawPenBtn");
    press(&overlay, QPoint(50, 50));
    release(&overlay, QPoint(150, 50));
    // A copy of the QImage keeps these pixels: if the overlay painted again, its own image would
    // detach from the shared data.
    const QImage drawn = overlay.image();

    clickButton(overlay, "m_pCursorBtn");
    press(&overlay, QPoint(40, 40));
    // The moves run along the existing stroke with the button held, and the press did set the
    // drawing flag, so the tool alone keeps the image unchanged.
    for (int x = 40; x < 200; x += 10)
        moveHeld(&overlay, QPoint(x, 50));
    release(&overlay, QPoint(200, 50));
    QCOMPARE(overlay.image(), drawn);
}

void TestScreenDraw::toolButtonsSetToolAndCursor_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("cursorShape");
    // The tool numbers are the values of penMode: 0 for the pen, 1 for the eraser and 2 for the
    // pointer.
    QTest::newRow("pen") << QStringList{"m_pDrawPenBtn"} << 0 << int(Qt::ArrowCursor);
    QTest::newRow("eraser") << QStringList{"m_pEraserBtn"} << 1 << int(Qt::BitmapCursor);
    QTest::newRow("eraser then pointer")
        << QStringList{"m_pEraserBtn", "m_pCursorBtn"} << 2 << int(Qt::ArrowCursor);
    QTest::newRow("eraser then pen") << QStringList{"m_pEraserBtn", "m_pDrawPenBtn"} << 0
                                     << int(Qt::ArrowCursor);
}

void TestScreenDraw::toolButtonsSetToolAndCursor()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, tool);
    QFETCH(int, cursorShape);

    RecordingOverlay overlay;
    showOverlay(overlay, QSize(400, 300));
    for (const QString& name : clicks)
        clickButton(overlay, qPrintable(name));
    // Cleared after the clicks but before the events run, so the update requested by setTool() is
    // still to come. With two clicks the requests merge into one repaint.
    overlay.painted.clear();
    QCoreApplication::processEvents();

    QCOMPARE(int(overlay.tool()), tool);
    QCOMPARE(int(overlay.cursor().shape()), cursorShape);
    if (cursorShape == Qt::BitmapCursor) {
        const QPixmap picture = overlay.cursor().pixmap();
        QCOMPARE(picture.size(), QSize(41, 41));
        // The hot spot is half of 41, rounded down, which puts the mouse point in the middle of
        // the square that the eraser clears away from the top and left edges.
        QCOMPARE(overlay.cursor().hotSpot(), QPoint(20, 20));
    }
    // Exactly the button of the tool is checked.
    const char* names[] = {"m_pDrawPenBtn", "m_pEraserBtn", "m_pCursorBtn"};
    // The names are listed in the order of the tool numbers, so the index can be compared with the
    // tool directly.
    for (int t = 0; t < 3; ++t)
        QCOMPARE(button(overlay, names[t])->isChecked(), t == tool);
    // The whole overlay repaints with the new tool: the veil comes or goes.
    QCOMPARE(overlay.painted, QVector<QRect>{overlay.rect()});
    // Taken after the repaint check because grab() itself causes a paint event, which would be
    // recorded. Pixel (5, 5) is clear of the bar, which sits at (-100, 100) in a 400 x 300
    // overlay, so only the veil can give it any alpha.
    const QImage shown = overlay.grab(QRect(5, 5, 1, 1)).toImage();
    QCOMPARE(qAlpha(shown.pixel(0, 0)) > 0, tool != 2);
}

void TestScreenDraw::barPlacedFromBottomRight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("bar");
    // The bar goes 500 left of and 200 above the bottom-right corner: 1920 - 500 = 1420 and 1080 -
    // 200 = 880.
    QTest::newRow("full hd") << QSize(1920, 1080) << QPoint(1420, 880);
    QTest::newRow("small") << QSize(800, 600) << QPoint(300, 400);
}

void TestScreenDraw::barPlacedFromBottomRight()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, bar);
    ScreenDrawWidget overlay;
    // Starts at another size so that the later resize has to move the bar, here from (140, 280).
    showOverlay(overlay, QSize(640, 480));
    overlay.resize(size);
    QCoreApplication::processEvents();
    QCOMPARE(overlay.controlBar()->pos(), bar);
}

void TestScreenDraw::barDragClamps_data()
{
    QTest::addColumn<QVector<QPoint>>("targets");
    QTest::addColumn<QVector<QPoint>>("expected");

    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // Made only to read the size of a bar, because the rows are built before the test has an
    // overlay.
    ScreenDrawControlWidget probe;
    // bottomRight() is the last pixel inside the area. With an area 1920 wide starting at 0 and a
    // bar 430 wide, limitX is 1919 - 430 = 1489.
    const int limitX = a.bottomRight().x() - probe.width();
    const int limitY = a.bottomRight().y() - probe.height();
    const QPoint mid(a.left() + 100, a.top() + 150);

    QTest::newRow("inside") << QVector<QPoint>{mid} << QVector<QPoint>{mid};
    // At the left and top a single move is already held at the margin of 10.
    QTest::newRow("left edge") << QVector<QPoint>{{-40, mid.y()}} << QVector<QPoint>{{10, mid.y()}};
    QTest::newRow("at the left margin") << QVector<QPoint>{{10, mid.y()}} << QVector<QPoint>{{10, mid.y()}};
    QTest::newRow("top edge") << QVector<QPoint>{{mid.x(), 3}} << QVector<QPoint>{{mid.x(), 10}};
    QTest::newRow("top left corner") << QVector<QPoint>{{-5, -5}} << QVector<QPoint>{{10, 10}};
    // At the bottom and right the first move past the limit is expected to stand, here at limitY +
    // 30, and the next one past it to put the bar on the limit. The steps of a row therefore
    // depend on each other and on their order.
    QTest::newRow("bottom in two steps")
        << QVector<QPoint>{mid, {mid.x(), limitY + 30}, {mid.x(), limitY + 40}}
        << QVector<QPoint>{mid, {mid.x(), limitY + 30}, {mid.x(), limitY}};
    QTest::newRow("right in two steps")
        << QVector<QPoint>{mid, {limitX + 25, mid.y()}, {limitX + 35, mid.y()}}
        << QVector<QPoint>{mid, {limitX + 25, mid.y()}, {limitX, mid.y()}};
    QTest::newRow("on the bottom limit stays")
        << QVector<QPoint>{mid, {mid.x(), limitY + 5}, {mid.x(), limitY}}
        << QVector<QPoint>{mid, {mid.x(), limitY + 5}, {mid.x(), limitY}};
}

void TestScreenDraw::barDragClamps()
{
    QFETCH(QVector<QPoint>, targets);
    QFETCH(QVector<QPoint>, expected);

    ScreenDrawWidget overlay;
    overlay.setGeometry(QGuiApplication::primaryScreen()->geometry());
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    ScreenDrawControlWidget* bar = overlay.controlBar();
    auto* handle = bar->findChild<VloDragButton*>("m_pWindowDragBtn");

    const QPoint grip = handle->mapToGlobal(QPoint(30, 40));
    // The distance from the bar's corner to the grip. Adding it to a target gives the mouse
    // position that would bring the corner exactly there.
    const QPoint offset = grip - bar->mapToGlobal(QPoint(0, 0));
    sendMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < targets.size(); ++i) {
        sendMouse(handle, QEvent::MouseMove, targets[i] + offset, Qt::NoButton, Qt::LeftButton);
        // Checked after every step, not just at the end, since the result of a step may depend on
        // where the last one left the bar.
        QCOMPARE(bar->mapToGlobal(QPoint(0, 0)), expected[i]);
    }
    sendMouse(handle, QEvent::MouseButtonRelease, targets.last() + offset, Qt::LeftButton, Qt::NoButton);
    // After the release moves no longer drag.
    sendMouse(handle, QEvent::MouseMove, QPoint(200, 200) + offset, Qt::NoButton, Qt::NoButton);
    QCOMPARE(bar->mapToGlobal(QPoint(0, 0)), expected.last());
}

void TestScreenDraw::pressOutsideHandleNeverMovesBar_data()
{
    QTest::addColumn<QString>("child");
    QTest::newRow("pen button") << "m_pDrawPenBtn";
    QTest::newRow("back button") << "m_pMaxBtn";
    QTest::newRow("bar between the buttons") << "";
}

void TestScreenDraw::pressOutsideHandleNeverMovesBar()
{
    QFETCH(QString, child);
    ScreenDrawWidget overlay;
    overlay.setGeometry(QGuiApplication::primaryScreen()->geometry());
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    ScreenDrawControlWidget* bar = overlay.controlBar();
    QWidget* target = bar;
    QPoint local;
    if (child.isEmpty()) {
        // A spot of the bar that no button covers.
        const QRect pen = button(overlay, "m_pDrawPenBtn")->geometry();
        // right() is the last column of the button, so + 2 lands one pixel beyond its edge. The
        // next check confirms that no child lies there.
        local = QPoint(pen.right() + 2, pen.center().y());
        QCOMPARE(bar->childAt(local), nullptr);
    } else {
        target = bar->findChild<QWidget*>(child);
        local = target->rect().center();
    }
    const QPoint before = bar->pos();
    const QPoint global = target->mapToGlobal(local);
    sendMouse(target, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, global + QPoint(-120, -90), Qt::NoButton, Qt::LeftButton);
    // Sent to the bar directly, as if the move had reached it from a child: without a press on the
    // handle it must not start a drag.
    sendMouse(bar, QEvent::MouseMove, global + QPoint(-150, -100), Qt::NoButton, Qt::LeftButton);
    // The release falls far from the press point and off the button, so the back button does not
    // count it as a click.
    sendMouse(target, QEvent::MouseButtonRelease, global + QPoint(-150, -100), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(bar->pos(), before);
}

void TestScreenDraw::backDeletesLaterAndNextOverlayIsEmpty()
{
    LessonStandIn lesson;
    lesson.openOverlay();
    QPointer<ScreenDrawWidget> first = lesson.overlay;
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(first->geometry(), QGuiApplication::primaryScreen()->geometry());
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);

    clickButton(*first, "m_pDrawPenBtn");
    // Leaves a stroke in the first overlay, so that the empty image of the next one shows that no
    // drawing is carried over.
    press(first, QPoint(30, 30));
    release(first, QPoint(90, 60));
    QVERIFY(!ScreenDrawRegion::drawnRects(first->image(), first->rect()).isEmpty());
    lesson.openOverlay(); // a second request while one is open changes nothing
    QCOMPARE(lesson.overlay, first);

    clickButton(*first, "m_pMaxBtn");
    QCOMPARE(lesson.restored, 1);
    QVERIFY(first); // still alive: deleted once control is back in the event loop
    QVERIFY(!first->isVisible());
    // Delivers just the pending deletions, without running any other events; the QPointer then
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    lesson.openOverlay();
    QVERIFY(lesson.overlay);
    QCOMPARE(lesson.overlay->tool(), PEN_MODE_SELECT);
    QVERIFY(button(*lesson.overlay, "m_pCursorBtn")->isChecked());
    // Searches the whole image, including the spare part beyond the window, not just what is
    // visible.
    QVERIFY(ScreenDrawRegion::drawnRects(lesson.overlay->image(), lesson.overlay->image().rect()).isEmpty());
    delete lesson.overlay;
}

// Supplies main() with the application object the widgets need. The moc output has to be included
// below it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestScreenDraw)
#include "tst_screendraw.moc"
