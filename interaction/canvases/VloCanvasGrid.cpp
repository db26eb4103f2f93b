/*
 * Computes cell sizes and positions and applies them to the canvas items. showCanvases filters the
 * requested indexes, takes dropped canvases out of the scene and calls layoutCanvases, which gets
 * the geometry from compute and adds the items not yet in the scene. createCanvasItems must run
 * first, since the others work on the scene and items it makes. The grid owns both.
 */
#include "VloCanvasGrid.h"

#include "InteractiveView.h"
#include "StuDevicePreviewWidget.h"
#include "VloPreviewCanvasItem.h"

#include <QGraphicsScene>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kGap = 20;
constexpr int kScrollBarAllowance = 18;

// Takes an odd size down by one: 613 becomes 612.
int even(int v)
{
    return v % 2 != 0 ? v - 1 : v;
}

int toInt(double v)
{
    return static_cast<int>(v);
}

} // namespace

VloCanvasGrid::Layout VloCanvasGrid::compute(double width, double height, float scale, int n)
{
    Layout layout;
    if (n <= 0)
        return layout;
    const double w = width * scale;
    const double h = height * scale;
    // A square area counts as upright and gets 2 columns.
    const int cols = height / width >= 1.0 ? 2 : 4;

    if (n <= cols) {
        int cellH = even(toInt(h - 40));
        int cellW = even(toInt(cellH / kPageRatio));
        int gapX = kGap;
        // At 1920 x 1080, two cells 766 wide fit and the rest is split into gaps of 129. Three
        // would need 2298, so the width decides instead: cells of 612 x 830 with gaps of 20.
        if (w >= double(cellW) * n) {
            gapX = toInt((w - double(cellW) * n) / (n + 1));
        } else {
            cellW = even(toInt((w - (n + 1) * kGap) / n));
            cellH = even(toInt(cellW * kPageRatio));
        }
        for (int i = 0; i < n; ++i)
            layout.positions << QPointF(gapX + (gapX + cellW) * i, (h - cellH) / 2);
        layout.cellWidth = cellW;
        layout.cellHeight = cellH;
        layout.sceneRect = QRectF(0, 0, w - 2, h - 2);
        return layout;
    }

    const int cellH = even(toInt((h - 60) / 2));
    const int cellW = even(toInt(cellH / kPageRatio));
    const int gapX = toInt((w - double(cellW) * cols) / (cols + 1));
    const int perScreen = 2 * cols;
    // Rounds up: ten canvases at eight per screen need two screens. At 1920 x 1080 the tenth (k =
    // 9) gets s 1, r 0, c 1 and stands at (542, 1070).
    const int screens = (n + perScreen - 1) / perScreen;
    for (int k = 0; k < n; ++k) {
        const int s = k / perScreen;
        const int r = (k % perScreen) / cols;
        const int c = k % cols;
        layout.positions << QPointF(gapX + (gapX + cellW) * c, kGap + (kGap + cellH) * (2 * s + r) - 10);
    }
    layout.cellWidth = cellW;
    layout.cellHeight = cellH;
    // Narrower than the one-row scene by the allowance, which leaves room for a vertical scroll
    // bar.
    layout.sceneRect = QRectF(0, 0, w - 2 - kScrollBarAllowance, kGap + (kGap + cellH) * 2 * screens - 2);
    return layout;
}

VloCanvasGrid::VloCanvasGrid(StuDevicePreviewWidget* frame) : m_pStuDevicePreview(frame) {}

VloCanvasGrid::~VloCanvasGrid()
{
    // Items outside the scene belong to nobody else; an item's destructor leaves its scene.
    qDeleteAll(m_canvasItems);
    // This must come after the items: a scene deletes the items it still holds, so the reverse
    // order would free the shown canvases twice.
    delete m_pScene;
}

void VloCanvasGrid::createCanvasItems()
{
    m_pScene = new QGraphicsScene;
    m_pScene->setStickyFocus(true);
    for (int index = 0; index < kCanvasCount; ++index) {
        auto* item = new VloPreviewCanvasItem(index + 1, index);
        m_canvasItems.insert(index, item);
        item->setPos(0, 0);
        item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        item->setPageRect(QRectF(0, 0, 342, 464));
    }
}

void VloCanvasGrid::layoutCanvases(float scale, const QSize& area)
{
    if (!m_pScene)
        return;
    if (m_shownIndexes.isEmpty()) {
        m_pScene->update();
        return;
    }
    const Layout layout = compute(area.width(), area.height(), scale, m_shownIndexes.size());
    const QRectF cell(0, 0, layout.cellWidth, layout.cellHeight);
    for (int i = 0; i < m_shownIndexes.size(); ++i) {
        VloPreviewCanvasItem* item = m_canvasItems.value(m_shownIndexes.at(i));
        item->setBoundingRect(cell);
        item->setPageRect(cell);
        item->setPos(layout.positions.at(i));
        if (item->scene() != m_pScene)
            m_pScene->addItem(item);
    }
    m_pScene->setSceneRect(layout.sceneRect);

    if (!m_pStuDevicePreview)
        return;
    m_pStuDevicePreview->setScrollBarsHidden(false);
    InteractiveView* view = m_pStuDevicePreview->view();
    // An enlarged grid is scrolled to half of each bar's maximum; otherwise the view goes to the
    // right end and its vertical position is left alone.
    if (scale > 1.0f) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    } else {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    }
}

// A request for 3, 60, 3, 1 gives the grid 3, 1.
void VloCanvasGrid::showCanvases(const QList<int>& indexes, const QSize& area)
{
    QList<int> wanted;
    for (int index : indexes) {
        if (index >= 0 && index < kCanvasCount && !wanted.contains(index))
            wanted << index;
    }
    for (int index : qAsConst(m_shownIndexes)) {
        if (wanted.contains(index))
            continue;
        VloPreviewCanvasItem* item = m_canvasItems.value(index);
        // removeItem hands ownership back to the caller, and the item stays in m_canvasItems to be
        // shown again later.
        if (m_pScene && item->scene() == m_pScene)
            m_pScene->removeItem(item);
        item->setBoundingRect(QRectF(0, 0, 0, 0));
    }
    m_shownIndexes = wanted;
    // A new selection is laid out unscaled, whatever scale was used before.
    layoutCanvases(1.0f, area);
}
