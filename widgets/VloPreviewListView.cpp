/*
 * Shows preview items as icons that draw themselves. The shared VloStyle passes painting to
 * drawItem, which forwards it to the item together with the fixed item mode. The context menu is
 * built anew for each request.
 */
#include "VloPreviewListView.h"

#include "VloListViewBaseItem.h"
#include "VloStyle.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {
// The 4px radius is half of the 8px bar width, so the handle has round ends.
const char* const kScrollBarStyle =
    "QScrollBar:vertical { border: none; width: 8px; background: #f2f2f2; }"
    "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 23%); border-radius: 4px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
    " { border: none; height: 0px; }"
    "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical"
    " { border: none; width: 0px; height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
    " { background: none; }";
} // namespace

VloPreviewListView::VloPreviewListView(QWidget* parent) : QListWidget(parent)
{
    m_scrollBar = verticalScrollBar();
    m_renameAction = new QAction(tr("Rename"), this);
    m_deleteAction = new QAction(tr("Delete"), this);

    setFrameStyle(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCursor(Qt::ArrowCursor);
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setDragEnabled(false);
    m_scrollBar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    // Rename and Delete have no handler: the list holds no student's page to act on yet.
    setStyle(VloStyle::instance(QString()));
}

VloPreviewListView::~VloPreviewListView() = default;

void VloPreviewListView::drawItem(QPainter* painter, const QStyleOptionViewItem& option)
{
    // Null for a missing item or one of another class; such an entry stays unpainted.
    auto* item = dynamic_cast<VloListViewBaseItem*>(itemFromIndex(option.index));
    if (!item)
        return;
    // Items may replace the clip region, and the restore keeps that from reaching the painting
    // that follows.
    painter->save();
    item->paint(painter, option, m_itemMode);
    painter->restore();
}

void VloPreviewListView::resizeEvent(QResizeEvent* event)
{
    setSpacing(1);
    QListWidget::resizeEvent(event);
}

void VloPreviewListView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    // itemAt expects viewport coordinates, hence the mapping from the global position.
    if (itemAt(viewport()->mapFromGlobal(event->globalPos())))
        menu->addAction(m_deleteAction);
    menu->exec(event->globalPos());
    // exec() has returned, so the menu is closed. Its action is owned by the view and is not
    // deleted with it.
    delete menu;
}
