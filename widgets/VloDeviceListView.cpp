/*
 * Shows device items as icons and lets each one draw itself. The shared VloStyle hands painting to
 * drawItem, which finds the item behind the index and passes it the view's current item mode. A
 * right click on an item opens a menu whose Rename action leads to renameCurrent, and that only
 * emits a signal, so the renaming itself is left to the receiver.
 */
#include "VloDeviceListView.h"

#include "VloDeviceListViewItem.h"
#include "VloStyle.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

// The 4px radius is half of the 8px width, which rounds both ends of the handle into half circles.
const char* const kScrollBarSheet = R"(
QScrollBar:vertical {
    border: none;
    width: 8px;
    background: #f3f3f3;
    margin: 0px;
    padding-top: 1px;
    padding-bottom: 1px;
}
QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {
    border: none;
    width: 0px;
    height: 0px;
    background: white;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: none;
}
QScrollBar::handle:vertical, QScrollBar::handle:vertical:hover {
    width: 8px;
    background: rgba(0, 0, 0, 25%);
    border-radius: 4px;
}
QScrollBar::add-line:vertical {
    border: none;
    background: #32CC99;
    height: 0px;
    subcontrol-position: bottom;
    subcontrol-origin: margin;
}
QScrollBar::sub-line:vertical {
    border: none;
    background: #32CC99;
    height: 0px;
    subcontrol-position: top;
    subcontrol-origin: margin;
}
)";

} // namespace

VloDeviceListView::VloDeviceListView(QWidget* parent)
    : QListWidget(parent), m_itemMode(1), m_pVScrollBar(verticalScrollBar()),
      m_pRenameAction(new QAction(tr("Rename"), this)), m_pDeleteAction(new QAction(tr("Delete"), this))
{
    setFrameStyle(0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCursor(Qt::ArrowCursor);
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setDragEnabled(false);
    m_pVScrollBar->setStyleSheet(kScrollBarSheet);
    // setStyle does not take ownership, so one style instance can serve several views.
    setStyle(VloStyle::instance(QString()));

    connect(m_pRenameAction, &QAction::triggered, this, &VloDeviceListView::renameCurrent);
    connect(m_pDeleteAction, &QAction::triggered, this, &VloDeviceListView::deleteCurrent);
}

VloDeviceListView::~VloDeviceListView() = default;

// In the kit revision this only stores the mode; neither a layout nor a repaint is requested here.
void VloDeviceListView::setItemMode(int mode)
{
    m_itemMode = mode;
#if !defined(VLO_DEVICELIST_KIT_REVISION)
    // Setting each size hint again makes the view lay the items out for the new mode.
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        it->setSizeHint(it->sizeHint());
    }
#endif
}

void VloDeviceListView::drawItem(QPainter* painter, const QStyleOptionViewItem& option)
{
    // The cast gives null for a missing item or one of another class, and then nothing is drawn.
    auto* self = dynamic_cast<VloListViewBaseItem*>(itemFromIndex(option.index));
    if (!self)
        return;
    // An item may replace the clip region, as VloDeviceListViewItem does. Without the restore,
    // whatever is painted next would stay confined to this item's rectangle.
    painter->save();
    self->paint(painter, option, m_itemMode);
    painter->restore();
}

void VloDeviceListView::renameCurrent()
{
    // The action carries no item, so the list's current item is the target.
    if (auto* device = dynamic_cast<VloDeviceListViewItem*>(currentItem()))
        emit sigRenameItem(device);
}

void VloDeviceListView::deleteCurrent()
{
    QListWidgetItem* current = currentItem();
    if (!current)
        return;
    removeItemWidget(current);
    delete current;
}

void VloDeviceListView::resizeEvent(QResizeEvent*)
{
    // Setting the spacing schedules a new layout even if the value is still 20, which makes the
    // icons flow into the new width.
    setSpacing(20);
}

void VloDeviceListView::contextMenuEvent(QContextMenuEvent*)
{
    // Only an item under the cursor gets a menu; Delete is not offered.
    if (!itemAt(viewport()->mapFromGlobal(QCursor::pos())))
        return;
    // exec() returns only once the menu has closed, so the menu can live on the stack. The action
    // belongs to the view and outlives it.
    QMenu menu;
    menu.addAction(m_pRenameAction);
    menu.exec(QCursor::pos());
}
