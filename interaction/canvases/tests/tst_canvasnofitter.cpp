// A canvas whose curve fitter could not be made: this executable defines the fitter library's
// two entry points itself, so every canvas item gets no fitter.
#include "HandWriteDataAsyncSave.h"
#include "VloAppDir.h"
#include "VloPreviewCanvasItem.h"
#include "VloRezier.h"

#include <QDir>
#include <QDirIterator>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

// Takes the place of the library's function at link time, so the signature has to stay the same as
// in its header. Null stands for a fitter that could not be made.
BezierFitter* getBezier()
{
    return nullptr;
}

// Nothing was created, so there is nothing to release.
void destroyBezier(BezierFitter*) {}

namespace {

QRect inkBounds(const QImage& layer)
{
    QRect bounds;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(layer.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Sends the event straight to the item, without a view. Item and scene position get the same
// value, which holds only while the item sits untransformed at the scene's origin. A move names no
// causing button, and a release no held one.
void sendMouse(QGraphicsScene& scene, VloPreviewCanvasItem* item, QEvent::Type type, const QPointF& pos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setPos(pos);
    event.setScenePos(pos);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    scene.sendEvent(item, &event);
}

} // namespace

class TestCanvasNoFitter : public QObject
{
    Q_OBJECT

private slots:
    void penIgnoredMarksAndEraserWork()
    {
        QTemporaryDir app;
        VloAppDir::setOverride(app.path());
        const QRectF page(0, 0, 342, 464);
        VloPreviewCanvasItem item(3, 2);
        item.setBoundingRect(page);
        item.setPageRect(page);
        QGraphicsScene scene;
        scene.addItem(&item);

        // Pen strokes need the fitter, so these points must leave no ink and must not crash.
        for (int y = 2000; y <= 12000; y += 400)
            item.addPenPoint(11000, quint16(y), 600);
        item.addPenPoint(11000, 12000, 0);
        QVERIFY(inkBounds(item.strokeLayer()).isNull());

        // The tool mode is static and applies to all canvases, which is why it is put back to the
        // hand after the eraser.
        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_PEN);
        sendMouse(scene, &item, QEvent::GraphicsSceneMousePress, QPointF(40, 100));
        for (int x = 50; x <= 300; x += 10)
            sendMouse(scene, &item, QEvent::GraphicsSceneMouseMove, QPointF(x, 100));
        sendMouse(scene, &item, QEvent::GraphicsSceneMouseRelease, QPointF(300, 100));
        const QRect mark = inkBounds(item.strokeLayer());
        // The mouse went from x 40 to 300; 5 pixels of slack at each end allow for the shape of
        // the line.
        QVERIFY(mark.left() <= 45 && mark.right() >= 295);

        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_ERASER);
        sendMouse(scene, &item, QEvent::GraphicsSceneMousePress, QPointF(170, 100));
        sendMouse(scene, &item, QEvent::GraphicsSceneMouseMove, QPointF(170, 100));
        // Erasing is local: the ink under the eraser is gone, while 70 pixels to the left the same
        // line remains.
        QCOMPARE(qAlpha(item.strokeLayer().pixel(170, 100)), 0);
        QVERIFY(qAlpha(item.strokeLayer().pixel(100, 100)) > 0);
        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_HAND);

        // Nothing of the pen to save; marks are never saved.
        item.saveHandwriting(12);
        HandWriteDataAsyncSave::instance()->uninit();
        QDirIterator files(app.path(), {QStringLiteral("*.tmp")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
        // The scene is declared after the item and so destroyed first, and it deletes the items it
        // still holds. Without this line it would delete an object on the stack.
        scene.removeItem(&item);
        VloAppDir::setOverride(QString());
    }
};

QTEST_MAIN(TestCanvasNoFitter)
#include "tst_canvasnofitter.moc"
