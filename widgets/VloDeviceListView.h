#pragma once

#include "VloItemDrawingView.h"

#include <QListWidget>

class QAction;
class QScrollBar;
class VloDeviceListViewItem;

// An icon-mode list of device items. Its items paint themselves with the view's item mode;
// a right click on an item offers Rename.
class VLO_DEVICELIST_EXPORT VloDeviceListView : public QListWidget, public VloItemDrawingView
{
    Q_OBJECT
public:
    explicit VloDeviceListView(QWidget* parent);
    ~VloDeviceListView() override;

    void drawItem(QPainter* painter, const QStyleOptionViewItem& option) override;
    int itemMode() const { return m_itemMode; }
    void setItemMode(int mode);

signals:
    // Rename was chosen for the current device item.
    void sigRenameItem(VloDeviceListViewItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void renameCurrent();
    void deleteCurrent();

    int m_itemMode;
    QScrollBar* m_pVScrollBar;
    QAction* m_pRenameAction;
    QAction* m_pDeleteAction;
};
