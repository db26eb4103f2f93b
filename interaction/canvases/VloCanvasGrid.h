#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>

class QGraphicsScene;
class StuDevicePreviewWidget;
class VloPreviewCanvasItem;

// The grid of students' canvases: the 60 canvas items, built once, and which of them stand in
// the scene, how large and where. One row while the canvases fit in it, else two rows per
// screen, screens one under the other; 2 columns on an upright area, else 4.
class VloCanvasGrid
{
public:
    static constexpr int kCanvasCount = 60;
    static constexpr double kPageRatio = 22600.0 / 16650.0; // height to width of a page

    struct Layout
    {
        int cellWidth = 0;
        int cellHeight = 0;
        QList<QPointF> positions; // one per shown canvas, in grid order
        QRectF sceneRect;
    };

    // Where n canvases stand in an area of width x height pixels enlarged by scale.
    static Layout compute(double width, double height, float scale, int n);

    explicit VloCanvasGrid(StuDevicePreviewWidget* frame);
    ~VloCanvasGrid();

    // The frame whose view shows the grid (its scroll bars follow each layout).
    void setFrame(StuDevicePreviewWidget* frame) { m_pStuDevicePreview = frame; }

    // The scene and the 60 items; none is in the scene until it is shown.
    void createCanvasItems();
    // Sizes and places the shown canvases for an area of the given size.
    void layoutCanvases(float scale, const QSize& area);
    // The grid holds exactly these canvases, in this order; indexes outside 0..59 and repeats
    // are skipped. Canvases taken out keep their strokes.
    void showCanvases(const QList<int>& indexes, const QSize& area);

    QGraphicsScene* scene() const { return m_pScene; }
    VloPreviewCanvasItem* item(int index) const { return m_canvasItems.value(index); }
    const QHash<int, VloPreviewCanvasItem*>& items() const { return m_canvasItems; }
    const QList<int>& shownIndexes() const { return m_shownIndexes; }

private:
    StuDevicePreviewWidget* m_pStuDevicePreview;
    QGraphicsScene* m_pScene = nullptr;
    QHash<int, VloPreviewCanvasItem*> m_canvasItems;
    QList<int> m_shownIndexes;
};
