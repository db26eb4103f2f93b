/*
 * Turns presses into lists of device numbers and left-button drags into scrolling. A press first
 * notes its position, then goes to the base class, which updates the selection and emits pressed;
 * onItemPressed() therefore reads the selection as it stands after the press.
 */
#include "VloDeviceNodeListView.h"

#include "VloDeviceNodeModel.h"

#include <QMouseEvent>
#include <QScrollBar>

VloDeviceNodeListView::VloDeviceNodeListView(QWidget* parent) : QListView(parent)
{
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 10px; border: none; background: #f3f3f3; margin: 1px 0 1px 0; }"
        "QScrollBar::handle:vertical { width: 10px; background: rgba(0,0,0,25%); border-radius: 4px; }"
        "QScrollBar::handle:vertical:hover { width: 8px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; }"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { height: 0px; width: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // A drag scrolls by pixels, not by whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QAbstractItemView::pressed, this, &VloDeviceNodeListView::onItemPressed);
}

VloDeviceNodeListView::~VloDeviceNodeListView() = default;

void VloDeviceNodeListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_held = true;
        m_lastPos = event->pos();
    }
    QListView::mousePressEvent(event);
}

void VloDeviceNodeListView::mouseMoveEvent(QMouseEvent* event)
{
    // Half the distance, truncated: a slow drag in one-pixel steps does not scroll. The base
    // handling is left out so that a drag never extends the selection.
    if (m_held) {
        QScrollBar* bar = verticalScrollBar();
        // From y = 100 to 90 the bar moves by 5, from 90 to 87 by 1, from 87 to 86 not at all; the
        // lost half is not carried over.
        bar->setValue(bar->value() + (m_lastPos.y() - event->pos().y()) / 2);
    }
    // Kept up to date without a button held too, so each step is measured from the previous event.
    m_lastPos = event->pos();
}

void VloDeviceNodeListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_held = false;
}

void VloDeviceNodeListView::onItemPressed(const QModelIndex&)
{
    QList<int> numbers;
    // The whole selection is reported, not just the pressed row, in the selection model's order.
    // With no online row left in it, no signal is sent.
    for (const QModelIndex& selected : selectionModel()->selectedIndexes()) {
        if (selected.data(VloDeviceNodeModel::NodeOnlineRole).toBool())
            numbers << selected.data(VloDeviceNodeModel::NodeNumberRole).toInt();
    }
    if (!numbers.isEmpty())
        emit sigClickDeviceNodeList(numbers);
}
