#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

class BezierFitter;

// One student's live canvas: the pen's samples go through the item's own curve fitter, and the
// fitted strokes are kept page by page (a pen holds up to 10 pages) until they are saved as the
// pen's handwriting files. The controller owns 60 of these, one per pen node.
//
// This item keeps the strokes, pages, answer letters and page pictures, and paints the page with
// its picture and the pen strokes of the page shown as plain lines; its operations are those the
// controller calls.
class VloPreviewCanvasItem : public QGraphicsItem
{
public:
    static constexpr int kMaxPages = 10;
    // Pen units: x along the paper's long side, y along its short side.
    static constexpr int kPenMaxX = 22600;
    static constexpr int kPenMaxY = 16650;

    VloPreviewCanvasItem(int deviceNumber, int index);
    ~VloPreviewCanvasItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // One pen sample; pressure 0 means the pen is lifted.
    void addPenPoint(quint16 x, quint16 y, int pressure);
    void setBoundingRect(const QRectF& rect);
    void setPageRect(const QRectF& rect);
    // The pen's page report: page count and current page, each at most 10.
    void setPageInfo(int count, int current);
    void prevPage();
    void nextPage();
    // Empties the canvas: strokes of its pages, answer letters, background, page counters.
    void reset();
    void refresh();
    void showBackground();
    void setVoteText(const QString& text, bool drawNow);
    void clearVoteText();
    // Queues each page that holds pen strokes as a handwriting file of the knowledge point.
    void saveHandwriting(int knowledgeId);

    // Page pictures for all canvases, one per page from page 1.
    static void loadBackgrounds(const QStringList& files);
    static void clearBackgrounds();

private:
    static void fitCallback(float x, float y, float width, int32_t index, int32_t state, void* user);
    void onFitPoint(int x, int y, bool down);
    // Page number 1..10 for a reported page; a report of 0 files as page 1.
    static int pageSlot(int page);
    QPointF mapFromPen(int packed) const;

    int m_index;
    int m_deviceNumber;
    QRectF m_boundingRect;
    QRectF m_pageRect;
    QVector<QList<int>> m_penPages[kMaxPages];
    QList<int> m_currentStroke;
    bool m_penIsDown = false;
    int m_fitStrokeOpen = 0;
    QString m_voteText;
    bool m_backgroundShown = true;
    BezierFitter* m_fitter = nullptr;
    int m_shownPage = 1;
    int m_penPage = 1;
    int m_pageCount = 1;
};
