#pragma once

#include "VloWidgetGlobal.h"

#include <QAbstractItemView>

class QPainter;

// Draws the chart's model as a ring: one slice per option with a count above 0 and a one-degree
// gap after each, the current slice outlined, and optionally its share in the centre and a
// legend of every option. Column 0 holds label and colour, column 1 the count.
class VLO_WIDGET_EXPORT PieView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit PieView(QWidget* parent = nullptr);
    ~PieView() override;

    void setShowOption(bool show);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    double countOf(int row) const;
    void recountTotals();
    // Position of `row` among the rows with a count above 0; -1 when its count is not above 0.
    int positiveRank(int row) const;
    QRect cellRect(const QModelIndex& index) const;
    QRegion cellRegion(const QModelIndex& index) const;
    void drawCentreShare(QPainter& painter, int selected) const;
    void drawLegend(QPainter& painter) const;
    static void drawElidedText(QPainter& painter, const QRect& rect, const QString& text,
                               const QColor& colour, const QFont& font);

    int m_margin = 8;
    int m_pieLeft = 8;
    int m_boxSize = 300;
    int m_ringSize = 284;
    int m_positiveRows = 0;
    double m_totalCount = 0.0;
    bool m_showOption = false;
};
