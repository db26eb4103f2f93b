#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPen>
#include <QVector>

class BezierFitter;

// Tool of the teacher's mouse on the students' canvases, shared by all canvases.
enum PreviewToolMode
{
    PREVIEW_TOOL_HAND = 0,
    PREVIEW_TOOL_PEN = 1,
    PREVIEW_TOOL_ERASER = 2,
};

// One student's live canvas: the pen's samples go through the item's own curve fitter and are
// drawn on a transparent stroke layer over the page picture. Strokes are kept per pen page (up
// to 10) as packed points, (x << 15) | y in pen units (x 0..22600 along the paper's long side,
// y 0..16650 along the short side); the page is shown upright. The teacher adds red marks with
// the pen tool and erases with the eraser tool. Everything runs on the GUI thread.
class VloPreviewCanvasItem : public QGraphicsItem
{
public:
    static constexpr int kMaxPages = 10;
    static constexpr int kPenWidthUnits = 16650;  // pen y range: the page's width
    static constexpr int kPenHeightUnits = 22600; // pen x range: the page's height

    VloPreviewCanvasItem(int deviceNumber, int index);
    ~VloPreviewCanvasItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void addPenPoint(quint16 x, quint16 y, int pressure);
    void setBoundingRect(const QRectF& rect);
    void setPageRect(const QRectF& rect);
    // The pen's page report; values above 10 count as 10. A report of 0 hides the page counter
    // and files the strokes on page 1. The count is raised to the current page and to the
    // highest page holding strokes.
    void setPageInfo(int count, int current);
    void prevPage();
    void nextPage();
    void reset();
    void refresh();
    void showBackground();
    void setVoteText(const QString& text, bool drawNow);
    void clearVoteText();
    // Queues the pen strokes of pages 1 to the page count with the handwriting writer.
    void saveHandwriting(int knowledgeId);

    static void setToolMode(int mode);
    static int toolMode();
    static void setZoomIconHidden(bool hidden);
    // Starts reading the page pictures, scaled to pageSize, behind every canvas; each page's
    // picture takes its place when read (VloPageBackgroundCache::sigPageLoaded).
    static void loadBackgrounds(const QStringList& files, const QSize& pageSize);
    static void clearBackgrounds();

    int index() const { return m_index; }
    int deviceNumber() const { return m_deviceNumber; }
    int shownPage() const { return m_shownPage; }
    int penPage() const { return m_penPage; }
    int pageCount() const { return m_pageCount; }
    const QImage& strokeLayer() const { return m_strokeLayer; }
    QRectF pageRect() const { return m_pageRect; }

    // Packs a point in pen units, clamped to the pen area so it never spills into the other
    // coordinate's bits.
    static int packPoint(int x, int y);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    static void fitCallback(float x, float y, float width, int32_t index, int32_t state, void* user);
    void onFitPoint(int x, int y, bool down);
    void penDown(int x, int y);
    void penMove(int x, int y);
    void penUp();

    QPointF toItem(int packed) const;
    QPointF toItem(int x, int y) const;
    void fromItem(int px, int py, int* x, int* y) const;

    void drawSmoothSegment(const QPointF& p);
    void finishStroke();
    void drawLine(const QPointF& a, const QPointF& b);
    void drawCurve(const QPointF& a, const QPointF& c, const QPointF& b);
    void drawDot(const QPointF& a);
    void drawMarkSegment(const QPointF& p);
    void eraseAt(const QPoint& p);
    void drawVoteText(int side);
    void redrawPage(const QSize& size, bool onlyWhenResized);
    // The highest page holding pen strokes or marks; 1 when none does.
    int highestUsedPage() const;
    void updateAround(const QPointF& a, const QPointF& b, int margin);

    int m_index;
    int m_deviceNumber;
    QImage m_strokeLayer;
    QPointF m_anchorPoint;
    QPointF m_lastMarkPoint;
    QPointF m_prevRawPoint;
    bool m_penIsDown = false;
    double m_scaleX = 0;
    double m_scaleY = 0;
    QRectF m_boundingRect;
    QRectF m_pageRect;
    QPen m_strokePen;
    QPen m_markPen;
    QVector<QList<int>> m_penPages[kMaxPages];
    QVector<QList<int>> m_markPages[kMaxPages];
    QList<int> m_currentStroke;
    QList<int> m_currentMark;
    QList<int> m_eraserPoints;
    bool m_markDrawing = false;
    int m_fitStrokeOpen = 0;
    QString m_voteText;
    bool m_firstSegment = false;
    bool m_backgroundShown = true;
    BezierFitter* m_fitter = nullptr;
    int m_shownPage = 1;
    int m_penPage = 1;
    int m_pageCount = 1;
    bool m_counterShown = true;
};
