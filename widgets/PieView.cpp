/*
 * Paints a model's counts as a ring with an optional legend and maps points back to cells. The
 * counts are summed into m_totalCount and m_positiveRows, which the model-change slots adjust and
 * which painting and hit testing use to turn a count into an angle. resizeEvent() derives the
 * ring's geometry and then the scroll ranges. cellRect() and cellRegion() work in content
 * coordinates, and the scroll bar values convert between those and the viewport.
 */
#include "PieView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QtMath>

namespace {
// Degrees per radian, as the hit test has always used it.
constexpr double kDegreesPerRadian = 57.29577951308232;

QFont chartFont(int pointSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    // A very small chart would ask for 0 points, which QFont refuses.
    font.setPointSize(qMax(1, pointSize));
    font.setWeight(QFont::Normal);
    return font;
}
} // namespace

PieView::PieView(QWidget* parent) : QAbstractItemView(parent) {}

PieView::~PieView() = default;

void PieView::setShowOption(bool show)
{
    m_showOption = show;
    viewport()->update();
}

double PieView::countOf(int row) const
{
    return model()->index(row, 1, rootIndex()).data(Qt::DisplayRole).toDouble();
}

void PieView::recountTotals()
{
    // Reset before the model check, so that a view without a model ends with zero totals.
    m_positiveRows = 0;
    m_totalCount = 0.0;
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
        const double count = countOf(row);
        if (count > 0) {
            m_totalCount += count;
            ++m_positiveRows;
        }
    }
}

// Counts 5, 0, 3 give ranks 0, -1, 1, so rows without a slice take up no line in cellRect().
int PieView::positiveRank(int row) const
{
    if (countOf(row) <= 0)
        return -1;
    int rank = 0;
    for (int r = 0; r < row; ++r) {
        if (countOf(r) > 0)
            ++rank;
    }
    return rank;
}

void PieView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QVector<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // The old values are already gone from the model, so the totals can't be corrected by a
    // difference and are added up afresh.
    recountTotals();
    viewport()->update();
}

void PieView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        const double count = model()->index(row, 1, rootIndex()).data().toDouble();
        if (count > 0) {
            m_totalCount += count;
            ++m_positiveRows;
        }
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void PieView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // This runs while the rows still exist, the last moment at which their counts can be read and
    // taken off the totals.
    for (int row = start; row <= end; ++row) {
        const double count = model()->index(row, 1, rootIndex()).data().toDouble();
        if (count > 0) {
            m_totalCount -= count;
            --m_positiveRows;
        }
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void PieView::mousePressEvent(QMouseEvent* event)
{
    QAbstractItemView::mousePressEvent(event);
}

void PieView::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractItemView::mouseReleaseEvent(event);
}

void PieView::mouseMoveEvent(QMouseEvent*)
{
    // No drag selection: the current slice only changes on a press.
}

void PieView::paintEvent(QPaintEvent* event)
{
    const QStyleOptionViewItem option = viewOptions();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), option.palette.base());
    painter.setPen(QPen(option.palette.color(QPalette::WindowText)));

    // With no positive count there is no total to divide the angles by, so painting ends here.
    if (m_positiveRows <= 0) {
        drawElidedText(painter, QRect(m_ringSize / 2 - 70, m_ringSize / 2 - 40, m_ringSize, m_ringSize),
                       tr("No Data"), QColor(QStringLiteral("#000000")), chartFont(40));
        return;
    }

    painter.save();
    // From here on 0,0 is the top left of the ring's square; the centre text and the legend rely
    // on this.
    painter.translate(m_pieLeft - horizontalScrollBar()->value(), m_margin - verticalScrollBar()->value());

    int hole = m_ringSize / 6;
    int selected = 0;
    const int rows = model()->rowCount(rootIndex());
    int positives = 0;
    for (int row = 0; row < rows; ++row) {
        if (countOf(row) > 0)
            ++positives;
    }

    double start = 0.0;
    for (int row = 0; row < rows; ++row) {
        const double count = countOf(row);
        if (count <= 0)
            continue;
        // Slices share what the gaps leave. Counts 1 and 3 share 358 degrees: the first slice
        // takes 89.5, the second starts at 90.5 and takes 268.5, and its gap ends at 360.
        const double angle = (360 - positives) * count / m_totalCount;
        const QModelIndex labelCell = model()->index(row, 0, rootIndex());
        painter.setBrush(QBrush(QColor(labelCell.data(Qt::DecorationRole).toString())));
        // The current slice is recognised by its column 1 cell, the one indexAt() returns for a
        // point in the ring.
        if (currentIndex() == model()->index(row, 1, rootIndex())) {
            selected = static_cast<int>(angle);
            painter.setPen(QPen(QBrush(Qt::black), 2));
        } else {
            painter.setPen(QColor(QStringLiteral("#ffffff")));
        }
        // drawPie() takes sixteenths of a degree, counter-clockwise from three o'clock: 89.5
        // degrees become 1432.
        const int startAngle = static_cast<int>(start * 16);
        const int spanAngle = static_cast<int>(angle * 16);
        painter.drawPie(0, 0, m_ringSize, m_ringSize, startAngle, spanAngle);
        painter.setBrush(QBrush(Qt::white));
        painter.drawPie(hole, hole, m_ringSize - 2 * hole, m_ringSize - 2 * hole, startAngle, spanAngle);
        start += angle + 1.0;
    }

    // One unit further in than the white wedges, the disc covers their straight edges but leaves
    // the arcs around the hole.
    hole += 1;
    const QColor white(QStringLiteral("#ffffff"));
    painter.setPen(white);
    painter.setBrush(QBrush(white));
    painter.drawEllipse(hole, hole, m_ringSize - 2 * hole, m_ringSize - 2 * hole);

    if (m_showOption) {
        drawCentreShare(painter, selected);
        drawLegend(painter);
    }
    painter.restore();
}

// selected is the current slice's angle in whole degrees; 0 means no current slice, or one
// narrower than a degree, and draws nothing.
void PieView::drawCentreShare(QPainter& painter, int selected) const
{
    if (selected <= 0)
        return;
    int x = m_ringSize / 2 - 55;
    int percent = static_cast<int>(selected / 3.6);
    // Below 36 degrees the share has one digit (35 / 3.6 gives 9), so the text starts further
    // right.
    if (selected < 36) {
        x = m_ringSize / 2 - 40;
    } else if (selected >= 359) {
        // A lone slice spans 359 degrees because of its gap, which would show as 99, so the share
        // is set to 100.
        x = m_ringSize / 2 - 70;
        percent = 100;
    }
    drawElidedText(painter, QRect(x, m_ringSize / 2 - 40, m_ringSize, m_ringSize),
                   QStringLiteral("%1%").arg(percent), QColor(QStringLiteral("#000000")), chartFont(40));
}

void PieView::drawLegend(QPainter& painter) const
{
    const int rows = model()->rowCount(rootIndex());
    const int q = m_margin / 4;
    // The two extra steps leave space above and below and keep the divisor above 0. A ring of 220
    // with 3 rows gives entries at 44, 88 and 132.
    const int step = m_ringSize / (rows + 2);
    const QFont font = chartFont(q / 2);
    const QColor black(QStringLiteral("#000000"));
    for (int row = 0; row < rows; ++row) {
        const int y = step * (row + 1);
        const QModelIndex labelCell = model()->index(row, 0, rootIndex());
        const QModelIndex countCell = model()->index(row, 1, rootIndex());

        painter.setBrush(QBrush(QColor(labelCell.data(Qt::DecorationRole).toString())));
        painter.setPen(QColor(QStringLiteral("#f3f3f3")));
        painter.drawRoundedRect(QRect(m_ringSize + q + 20, y, q, q), 25, 25, Qt::RelativeSize);

        painter.setPen(Qt::black);
        drawElidedText(painter, QRect(m_ringSize + m_margin - 40, y, q, q), labelCell.data().toString(),
                       black, font);
        drawElidedText(painter, QRect(m_ringSize + m_margin + q - 40, y, m_margin, q),
                       QStringLiteral("%1%2").arg(countCell.data().toString(), tr("P")), black, font);
    }
}

void PieView::drawElidedText(QPainter& painter, const QRect& rect, const QString& text, const QColor& colour,
                             const QFont& font)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    // Measured after setFont(), so the width is that of the font used for drawing.
    const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, elided, QTextOption());
    painter.restore();
}

void PieView::resizeEvent(QResizeEvent*)
{
    // A widget 800 wide and 400 high gets a margin of 80, a box of 380, a ring of 220 and a left
    // edge at 235. Each value builds on earlier ones, and the scroll ranges need the new box.
    m_margin = height() / 5;
    m_boxSize = static_cast<int>(height() * 0.95);
    m_ringSize = m_boxSize - 2 * m_margin;
    m_pieLeft = (width() - (m_ringSize / 2) * 3) / 2;
    updateGeometries();
}

void PieView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

// The result is in content coordinates, and empty for a row without a slice. Label lines use the
// same height and rank as indexAt(), so change both together.
QRect PieView::cellRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return QRect();
    const int rank = positiveRank(index.row());
    if (rank < 0)
        return QRect();
    if (index.column() == 0) {
        const int line = QFontMetrics(viewOptions().font).height();
        return QRect(m_boxSize, m_margin + rank * line, m_boxSize - m_margin, line);
    }
    return viewport()->rect();
}

QRegion PieView::cellRegion(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != 1 || countOf(index.row()) <= 0)
        return QRegion(cellRect(index));

    // start adds up the slices before this row, and sweep ends as the row's own. Counts 1, 0, 3
    // give row 2 a start of 90 and a sweep of 270.
    double start = 0.0;
    double sweep = 0.0;
    for (int row = 0; row <= index.row(); ++row) {
        const double count = countOf(row);
        if (count <= 0)
            continue;
        sweep = 360.0 * count / m_totalCount;
        if (row < index.row())
            start += sweep;
    }
    QPainterPath wedge;
    wedge.moveTo(m_boxSize / 2, m_boxSize / 2);
    wedge.arcTo(QRectF(m_pieLeft, m_margin, m_pieLeft + m_ringSize, m_margin + m_ringSize), start, sweep);
    wedge.closeSubpath();
    return QRegion(wedge.toFillPolygon().toPolygon());
}

QRect PieView::visualRect(const QModelIndex& index) const
{
    const QRect rect = cellRect(index);
    if (rect.isEmpty())
        return rect;
    return rect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void PieView::scrollTo(const QModelIndex& index, ScrollHint)
{
    const QRect area = viewport()->rect();
    const QRect rect = visualRect(index);
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    // The left or top edge wins when a cell is larger than the viewport. For an area from 0 to 299
    // and a cell from 50 to 449, the smaller of 50 and 150 is added.
    if (rect.left() < area.left())
        horizontal->setValue(horizontal->value() + rect.left() - area.left());
    else if (rect.right() > area.right())
        horizontal->setValue(horizontal->value() +
                             qMin(rect.left() - area.left(), rect.right() - area.right()));
    if (rect.top() < area.top())
        vertical->setValue(vertical->value() + rect.top() - area.top());
    else if (rect.bottom() > area.bottom())
        vertical->setValue(vertical->value() + qMin(rect.top() - area.top(), rect.bottom() - area.bottom()));
    update();
}

QModelIndex PieView::indexAt(const QPoint& point) const
{
    if (m_positiveRows == 0 || !model())
        return QModelIndex();

    // Shifts the ring so that its centre falls on half the box: with a margin of 80 and a ring of
    // 220, 80 + 110 equals 380 / 2.
    const int wx = point.x() + horizontalScrollBar()->value() + m_margin - m_pieLeft;
    const int wy = point.y() + verticalScrollBar()->value();
    const int rows = model()->rowCount(rootIndex());

    if (wx < m_boxSize) {
        const double cx = wx - m_boxSize / 2;
        const double cy = m_boxSize / 2 - wy;
        const double d = std::sqrt(cx * cx + cy * cy);
        // The exact centre has no angle and would divide by 0. The white hole is not excluded, so
        // a point there picks the slice in its direction.
        if (d == 0 || d > m_ringSize / 2)
            return QModelIndex();
        // acos() only covers 0 to 180 degrees, so the lower half is mirrored. Straight below the
        // centre cx is 0, and 90 becomes 270, counter-clockwise as in drawPie().
        double angle = std::acos(cx / d) * kDegreesPerRadian;
        if (cy < 0)
            angle = 360 - angle;
        double start = 0.0;
        for (int row = 0; row < rows; ++row) {
            const double count = countOf(row);
            if (count <= 0)
                continue;
            const double slice = 360 * count / m_totalCount;
            // The end is exclusive, so an angle on a border belongs to the next slice alone.
            if (start <= angle && angle < start + slice)
                return model()->index(row, 1, rootIndex());
            start += slice;
        }
        return QModelIndex();
    }

    const int line = QFontMetrics(viewOptions().font).height();
    // With a line of 16 and a margin of 80, wy 115 gives 35 / 16 = 2, the third row with a count
    // above 0.
    const int wanted = (wy - m_margin) / line;
    int rank = 0;
    for (int row = 0; row < rows; ++row) {
        if (countOf(row) <= 0)
            continue;
        if (rank == wanted)
            return model()->index(row, 0, rootIndex());
        ++rank;
    }
    return QModelIndex();
}

bool PieView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.column() == 0)
        return QAbstractItemView::edit(index, trigger, event);
    return false;
}

void PieView::updateGeometries()
{
    horizontalScrollBar()->setPageStep(viewport()->width());
    // The contents are two boxes wide and one high. A box of 380 in a viewport 600 wide can scroll
    // by 160.
    horizontalScrollBar()->setRange(0, qMax(0, 2 * m_boxSize - viewport()->width()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, m_boxSize - viewport()->height()));
}

QModelIndex PieView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    QModelIndex current = currentIndex();
    if (!current.isValid())
        return current;
    const int rows = model()->rowCount(current.parent());
    switch (cursorAction) {
    case MoveDown:
    case MoveRight:
        if (current.row() < rows - 1)
            current = model()->index(current.row() + 1, current.column(), current.parent());
        break;
    case MoveUp:
    case MoveLeft:
        if (current.row() > 0)
            current = model()->index(current.row() - 1, current.column(), current.parent());
        break;
    default:
        break;
    }
    // This only schedules the repaint, which runs after the base class has made the returned index
    // current, so the outline follows.
    viewport()->update();
    return current;
}

int PieView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int PieView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool PieView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void PieView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // The rect arrives in viewport coordinates, while cellRegion() takes no account of scrolling.
    const QRect contentsRect =
        rect.translated(horizontalScrollBar()->value(), verticalScrollBar()->value()).normalized();
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    int firstRow = rows, lastRow = -1, firstColumn = columns, lastColumn = -1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            if (cellRegion(index).intersects(contentsRect)) {
                firstRow = qMin(firstRow, row);
                lastRow = qMax(lastRow, row);
                firstColumn = qMin(firstColumn, column);
                lastColumn = qMax(lastColumn, column);
            }
        }
    }
    if (lastRow >= 0) {
        // One block from the first to the last hit is selected, so hits in rows 0 and 2 take row 1
        // along.
        const QItemSelection selection(model()->index(firstRow, firstColumn, rootIndex()),
                                       model()->index(lastRow, lastColumn, rootIndex()));
        selectionModel()->select(selection, command);
    } else {
        // The empty selection still carries the command, so a command with the clear flag removes
        // the old selection.
        selectionModel()->select(QItemSelection(), command);
    }
    update();
}

QRegion PieView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column)
                region += visualRect(model()->index(row, column, rootIndex()));
        }
    }
    return region;
}
