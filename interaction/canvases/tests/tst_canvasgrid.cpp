/*
 * Tests the grid of canvases and the view that scrolls, zooms and rotates it, along with the
 * button states of two tool bars. The layout is checked as plain arithmetic; the other tests build
 * real widgets, send them events and read back signals, scroll bar values, the view's transform or
 * the ink in a canvas's stroke layer. Tests that depend on real viewport sizes show the widget and
 * wait for its exposure first, then fill or centre the scene, and only then take the positions
 * they click or drag at.
 */
#include "CanvasToolBar.h"
#include "InteractiveView.h"
#include "StuDevicePreviewWidget.h"
#include "ViewToolBar.h"
#include "VloCanvasGrid.h"
#include "VloPreviewCanvasItem.h"

#include <QGraphicsScene>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTouchDevice>
#include <QtTest>

Q_DECLARE_METATYPE(QList<QPointF>)

namespace {

// Smallest rectangle around the pixels that are not fully transparent. It grows by uniting
// one-pixel rectangles, and a null rectangle adds nothing to a union, so a layer without ink gives
// a null result, which the tests use as "nothing drawn".
QRect inkBounds(const QImage& layer)
{
    QRect bounds;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(layer.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// QTest's mouseMove only moves the cursor, which the offscreen platform never reports.
void dragTo(QWidget* widget, const QPoint& pos)
{
    // A move is caused by no button, so the first button argument is NoButton, while the second
    // says that the left one is still held. Without the held button this would be a hover and not
    // a drag.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Feeds 21 pen points in a straight run, y from 2000 to 12000 in steps of 500, then repeats the
// last position with 0 in place of 600 to end the stroke. The points go straight to the item, so
// neither a view nor a tool mode is involved.
void writeStroke(VloPreviewCanvasItem* item)
{
    for (int y = 2000; y <= 12000; y += 500)
        item->addPenPoint(11000, quint16(y), 600);
    item->addPenPoint(11000, 12000, 0);
}

} // namespace

// The slots run in the order they are declared and share no fixture, so each one builds the
// widgets it needs. A slot with a _data partner runs once for each row of that partner.
class TestCanvasGrid : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input of the layout, the expected cell size, and the position of one
    // canvas, `probe`, chosen late in the grid so that errors in columns or rows add up there.
    void layout_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("n");
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<int>("probe");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QRectF>("sceneRect");

        // A single canvas is centred: x = (1600 - 632) / 2 = 484, and its height is the area less
        // 20 above and below, 900 - 40 = 860. The scene is 2 smaller than the area each way.
        QTest::newRow("one canvas") << QSizeF(1600, 900) << 1.0f << 1 << QSize(632, 860) << 0
                                    << QPointF(484, 20) << QRectF(0, 0, 1598, 898);
        QTest::newRow("twelve canvases") << QSizeF(1600, 900) << 1.0f << 12 << QSize(308, 420) << 8
                                         << QPointF(73, 890) << QRectF(0, 0, 1580, 1778);
        // Four cells of 374 leave 1600 - 1496 = 104 for five gaps, 20 each after truncation, so
        // the last one starts at 3 * 374 + 4 * 20 = 1202. The row is centred vertically: (900 -
        // 506) / 2 = 197.
        QTest::newRow("one row, width decides") << QSizeF(1600, 900) << 1.0f << 4 << QSize(374, 506) << 3
                                                << QPointF(1202, 197) << QRectF(0, 0, 1598, 898);
        QTest::newRow("upright, two columns") << QSizeF(900, 1600) << 1.0f << 2 << QSize(420, 570) << 1
                                              << QPointF(460, 515) << QRectF(0, 0, 898, 1598);
        QTest::newRow("upright, rows") << QSizeF(900, 1600) << 1.0f << 3 << QSize(566, 770) << 2
                                       << QPointF(-77, 800) << QRectF(0, 0, 880, 20 + 790 * 2 - 2);
        // The scale enlarges the area to 3200 x 1800 but not the margin of 20: the height is 1800
        // - 40 = 1760 and x is (3200 - 1296) / 2 = 952.
        QTest::newRow("zoomed") << QSizeF(1600, 900) << 2.0f << 1 << QSize(1296, 1760) << 0
                                << QPointF(952, 20) << QRectF(0, 0, 3198, 1798);
    }
    void layout()
    {
        QFETCH(QSizeF, area);
        QFETCH(float, scale);
        QFETCH(int, n);
        QFETCH(QSize, cell);
        QFETCH(int, probe);
        QFETCH(QPointF, at);
        QFETCH(QRectF, sceneRect);
        const VloCanvasGrid::Layout layout = VloCanvasGrid::compute(area.width(), area.height(), scale, n);
        QCOMPARE(QSize(layout.cellWidth, layout.cellHeight), cell);
        // Comes before the lookup below, as at() needs `probe` to lie within the list.
        QCOMPARE(layout.positions.size(), n);
        QCOMPARE(layout.positions.at(probe), at);
        QCOMPARE(layout.sceneRect, sceneRect);
    }

    // Canvases are created once and only moved in and out of the scene, so a canvas that leaves
    // the grid must come back with its ink.
    void showCanvasesReplacesTheGridAndKeepsStrokes()
    {
        StuDevicePreviewWidget frame;
        VloCanvasGrid grid(&frame);
        grid.createCanvasItems();
        // Creating the items does not put them in the scene; showCanvases does.
        QCOMPARE(grid.scene()->items().size(), 0);

        grid.showCanvases({4}, QSize(1600, 900));
        writeStroke(grid.item(4));
        const QRect before = inkBounds(grid.item(4)->strokeLayer());
        QVERIFY(!before.isNull());

        grid.showCanvases({6}, QSize(1600, 900));
        QCOMPARE(grid.shownIndexes(), QList<int>{6});
        QCOMPARE(grid.scene()->items().size(), 1);
        // A canvas that is not shown belongs to no scene and has an empty bounding rectangle, yet
        // the item itself lives on and can still be asked for.
        QCOMPARE(grid.item(4)->scene(), nullptr);
        QCOMPARE(grid.item(4)->boundingRect(), QRectF());

        // The list is filtered but its order is kept: the second 4 is dropped as a duplicate, and
        // 99 and -1 because no canvas has these numbers. What remains is 6, 4.
        grid.showCanvases({6, 4, 4, 99, -1}, QSize(1600, 900));
        QCOMPARE(grid.shownIndexes(), (QList<int>{6, 4}));
        QVERIFY(!inkBounds(grid.item(4)->strokeLayer()).isNull());
    }

    void iconClicksHitTheCanvasUnderTheMouseAfterScrolling()
    {
        StuDevicePreviewWidget frame;
        frame.resize(1600, 900);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        VloCanvasGrid grid(&frame);
        grid.createCanvasItems();
        frame.view()->setScene(grid.scene());
        QList<int> twelve;
        for (int i = 20; i < 32; ++i)
            twelve << i;
        // Done after the exposure, because the layout is computed from the viewport's size at this
        // moment.
        grid.showCanvases(twelve, frame.view()->viewport()->size());
        QScrollBar* bar = frame.view()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(bar->value() > 0);

        QSignalSpy left(&frame, &StuDevicePreviewWidget::sigLeft);
        QSignalSpy right(&frame, &StuDevicePreviewWidget::sigRight);
        QSignalSpy zoom(&frame, &StuDevicePreviewWidget::sigClickItem);
        // Canvas 29 is the tenth in the list, which starts at 20. The signals have to carry the
        // canvas number 29 and not its place in the grid, 9.
        VloPreviewCanvasItem* target = grid.item(29); // second screen, first row
        const QRectF r = target->sceneBoundingRect();
        // mapFromScene takes the scrolling into account and gives viewport coordinates, so the
        // click has to go to the viewport and not to the view.
        auto click = [&](const QPointF& scenePoint) {
            QTest::mouseClick(frame.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              frame.view()->mapFromScene(scenePoint));
        };
        // Each of the three clicks lands 30 pixels inside its icon's corner. The left icon starts
        // 80 left of the middle, so -80 + 30 = -50; the right one 20 right of it, so 20 + 30 = 50;
        // the zoom icon 60 before the right edge.
        click(QPointF(r.left() + r.width() / 2 - 50, r.bottom() - 30));
        click(QPointF(r.left() + r.width() / 2 + 50, r.bottom() - 30));
        click(QPointF(r.right() - 30, r.bottom() - 30));
        click(QPointF(r.center())); // on the page, off the icons
        // Exactly one signal of each kind also proves that the fourth click, on the page, sent
        // none.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().first().toInt(), 29);
        QCOMPARE(right.size(), 1);
        QCOMPARE(right.first().first().toInt(), 29);
        QCOMPARE(zoom.size(), 1);
        QCOMPARE(zoom.first().first().toInt(), 29);
    }

    // The tools exclude each other, and closing goes back to the hand. The buttons are found by
    // their object names, so renaming one breaks this test at the check for null.
    void viewToolBarKeepsOneToolChecked()
    {
        ViewToolBar bar;
        auto* hand = bar.findChild<QPushButton*>("pushButtonHand");
        auto* pen = bar.findChild<QPushButton*>("pushButtonPen");
        auto* erase = bar.findChild<QPushButton*>("pushButtonErase");
        auto* close = bar.findChild<QPushButton*>("pushButtonClose");
        QVERIFY(hand && pen && erase && close);
        QVERIFY(hand->isChecked());
        QSignalSpy handClicks(&bar, &ViewToolBar::sigClickedHand);
        QSignalSpy closes(&bar, &ViewToolBar::sigClickedClose);

        pen->click();
        erase->click();
        QVERIFY(erase->isChecked() && !pen->isChecked() && !hand->isChecked());
        close->click();
        QVERIFY(hand->isChecked() && !erase->isChecked());
        // Closing checks the hand button without reporting it as a click; a listener gets the
        // close signal only.
        QCOMPARE(handClicks.size(), 0);
        QCOMPARE(closes.size(), 1);
        // The sizes are read after the bar is shown, since the layout has then been applied.
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(hand->size(), QSize(70, 70));
        QCOMPARE(bar.height(), 72);
    }

    // The bar remembers the state itself: the same button reports true on the first click and
    // false on the second.
    void canvasToolBarFullScreenToggles()
    {
        CanvasToolBar bar;
        QSignalSpy spy(&bar, &CanvasToolBar::sigClickedFullScreen);
        auto* full = bar.findChild<QPushButton*>("pushButtonFullScreen");
        full->click();
        full->click();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).first().toBool(), true);
        QCOMPARE(spy.at(1).first().toBool(), false);
        QCOMPARE(bar.findChild<QPushButton*>("pushButtonPen")->isChecked(), false);
    }

    // Plus multiplies the scale by 1.1 and minus by 0.9. From 1.0 a minus is already refused, as
    // 0.9 itself is not reached; 1.1 * 0.9 = 0.99 is accepted, and 0.99 * 0.9 = 0.891 is refused
    // again.
    void keysZoomWithinLimits()
    {
        InteractiveView view;
        QTest::keyClick(&view, Qt::Key_Minus);
        QCOMPARE(view.transform().m11(), 1.0);
        QTest::keyClick(&view, Qt::Key_Plus);
        QVERIFY(qAbs(view.transform().m11() - 1.1) < 1e-6);
        QTest::keyClick(&view, Qt::Key_Minus);
        QVERIFY(qAbs(view.transform().m11() - 0.99) < 1e-6);
        QTest::keyClick(&view, Qt::Key_Minus); // would fall below 0.9
        QVERIFY(qAbs(view.transform().m11() - 0.99) < 1e-6);
    }

    void keysPanAndRotate_data()
    {
        QTest::addColumn<int>("zoomSteps");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("scrolled"); // change of the scroll bars' values
        QTest::addColumn<double>("degrees");
        QTest::newRow("up") << 0 << int(Qt::Key_Up) << QPoint(0, 2) << 0.0;
        QTest::newRow("down") << 0 << int(Qt::Key_Down) << QPoint(0, -2) << 0.0;
        QTest::newRow("left") << 0 << int(Qt::Key_Left) << QPoint(2, 0) << 0.0;
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << QPoint(-2, 0) << 0.0;
        // Scale 1.1^5 = 1.61: a step of 2 becomes 3.2 view pixels, truncated to 3.
        QTest::newRow("up, zoomed") << 5 << int(Qt::Key_Up) << QPoint(0, 3) << 0.0;
        // The empty point is not compared: rows that rotate check the angle only.
        QTest::newRow("space") << 0 << int(Qt::Key_Space) << QPoint() << -5.0;
        QTest::newRow("return") << 0 << int(Qt::Key_Return) << QPoint() << 5.0;
        QTest::newRow("enter") << 0 << int(Qt::Key_Enter) << QPoint() << 5.0;
    }
    void keysPanAndRotate()
    {
        QFETCH(int, zoomSteps);
        QFETCH(int, key);
        QFETCH(QPoint, scrolled);
        QFETCH(double, degrees);
        InteractiveView view;
        QGraphicsScene scene(0, 0, 4000, 4000);
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < zoomSteps; ++i)
            view.zoomIn();
        // Centring follows the zoom, which changes the range of the scroll bars. In the middle of
        // the scene both bars have room either way, so no step is cut off at an end.
        view.centerOn(2000, 2000);
        const QPoint before(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
        QTest::keyClick(&view, Qt::Key(key));
        const QPoint after(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
        if (degrees == 0.0) {
            // The axis that pans moves by the step; the other may round by a pixel when zoomed.
            const QPoint moved = after - before;
            // The tolerance for the other axis is the number of zoom steps, so at scale 1 it must
            // not move at all.
            QVERIFY2(scrolled.x() ? moved.x() == scrolled.x() : qAbs(moved.x()) <= zoomSteps,
                     qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
            QVERIFY2(scrolled.y() ? moved.y() == scrolled.y() : qAbs(moved.y()) <= zoomSteps,
                     qPrintable(QStringLiteral("%1,%2").arg(moved.x()).arg(moved.y())));
        }
        // For a rotation with uniform scale s, m11 is s * cos and m12 is s * sin, so the quotient
        // frees the angle from the zoom. Positive degrees turn clockwise on the screen.
        const double angle = qRadiansToDegrees(std::atan2(view.transform().m12(), view.transform().m11()));
        QVERIFY2(qAbs(angle - degrees) < 1e-6, qPrintable(QString::number(angle)));
    }

    void dragPansByTheMouseDistanceAtAnyScale_data()
    {
        QTest::addColumn<int>("zoomSteps");
        QTest::newRow("scale 1") << 0;
        QTest::newRow("scale 1.61") << 5;
        QTest::newRow("scale 2.59") << 10;
    }
    void dragPansByTheMouseDistanceAtAnyScale()
    {
        QFETCH(int, zoomSteps);
        InteractiveView view;
        QGraphicsScene scene(0, 0, 4000, 4000);
        // The hand pans only where the press hits an item, so the scene needs one under the mouse;
        // an empty scene would not move.
        scene.addRect(0, 0, 4000, 4000, Qt::NoPen, Qt::white);
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < zoomSteps; ++i)
            view.zoomIn();
        view.centerOn(2000, 2000);
        QWidget* port = view.viewport();
        const QPoint from(200, 150);
        // Taken before the press, this scene point is the reference. At scale 2.59 a drag of 10
        // view pixels is about 3.9 scene units, and the pixel of tolerance below allows for
        // rounding to whole positions.
        const QPointF under = view.mapToScene(from);

        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
        dragTo(port, from + QPoint(10, 0));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, from + QPoint(10, 0));
        // The scene point that was under the mouse has moved 10 view pixels right with it.
        const QPoint now = view.mapFromScene(under);
        QVERIFY2(qAbs(now.x() - (from.x() + 10)) <= 1 && qAbs(now.y() - from.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
    }

    // No tool is chosen here; the test relies on the hand being the mode that views and canvases
    // start in.
    void handModePansOnlyOnACanvas()
    {
        StuDevicePreviewWidget frame;
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        VloCanvasGrid grid(&frame);
        grid.createCanvasItems();
        frame.view()->setScene(grid.scene());
        grid.showCanvases({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, frame.view()->viewport()->size());
        InteractiveView* view = frame.view();
        QWidget* port = view->viewport();
        view->verticalScrollBar()->setValue(100);
        // Read back instead of assumed to be 100, since a scroll bar limits values to its range.
        // The drag further down needs at least 40 of room above.
        const int start = view->verticalScrollBar()->value();

        // On the gap between the two rows: no pan.
        const QPoint gap = view->mapFromScene(QPointF(100, grid.item(0)->sceneBoundingRect().bottom() + 10));
        QVERIFY(!view->itemAt(gap));
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, gap);
        dragTo(port, gap + QPoint(0, 40));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, gap + QPoint(0, 40));
        QCOMPARE(view->verticalScrollBar()->value(), start);

        // On a canvas: the picture follows the mouse and the canvas takes no mark.
        VloPreviewCanvasItem* item = grid.item(1);
        const QPoint on = view->mapFromScene(item->sceneBoundingRect().center());
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, on);
        dragTo(port, on + QPoint(0, 40));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, on + QPoint(0, 40));
        // Dragging down by 40 shows what lies higher up, so the value falls by 40.
        QCOMPARE(view->verticalScrollBar()->value(), start - 40);
        QVERIFY(inkBounds(item->strokeLayer()).isNull());
    }

    void wheelAndTouch()
    {
        InteractiveView view;
        QGraphicsScene scene(0, 0, 3000, 3000);
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy zooms(&view, &InteractiveView::sigZoom);
        const int start = view.verticalScrollBar()->value();
        // One wheel notch towards the user. With touch off it neither scrolls nor zooms; the same
        // event sent again with touch on must ask for a zoom out, reported as false.
        QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        QCOMPARE(view.verticalScrollBar()->value(), start);
        QCOMPARE(zooms.size(), 0);

        view.setTouchEnabled(true);
        QApplication::sendEvent(view.viewport(), &wheel);
        QCOMPARE(zooms.size(), 1);
        QCOMPARE(zooms.takeFirst().first().toBool(), false);

        QTouchDevice* device = QTest::createTouchDevice();
        QWidget* port = view.viewport();
        // Each statement sends one event holding both fingers, when the temporary sequence is
        // destroyed at its end. The distance grows from 20 to 60 to 100, which must report zooming
        // in.
        QTest::touchEvent(port, device).press(0, QPoint(150, 150), port).press(1, QPoint(170, 150), port);
        QTest::touchEvent(port, device).move(0, QPoint(130, 150), port).move(1, QPoint(190, 150), port);
        QTest::touchEvent(port, device).move(0, QPoint(110, 150), port).move(1, QPoint(210, 150), port);
        QTest::touchEvent(port, device).release(0, QPoint(110, 150), port).release(1, QPoint(210, 150), port);
        QVERIFY(zooms.size() >= 2);
        QVERIFY(zooms.first().first().toBool());

        zooms.clear();
        // The fingers close from 150 to 90 apart, so the first report must be a zoom out. The spy
        // was cleared to keep the earlier pinch out of this check.
        QTest::touchEvent(port, device).press(0, QPoint(100, 150), port).press(1, QPoint(250, 150), port);
        QTest::touchEvent(port, device).move(0, QPoint(130, 150), port).move(1, QPoint(220, 150), port);
        QTest::touchEvent(port, device).release(0, QPoint(130, 150), port).release(1, QPoint(220, 150), port);
        QVERIFY(zooms.size() >= 1);
        QCOMPARE(zooms.first().first().toBool(), false);
    }
};

QTEST_MAIN(TestCanvasGrid)
#include "tst_canvasgrid.moc"
