#pragma once

#include "VloItemDrawingView.h"

#include <QListWidget>

class QAction;
class QScrollBar;

// The icon list of the preview window. Its items paint themselves through the shared VloStyle;
// a right click on an item offers Delete.
class VloPreviewListView : public QListWidget, public VloItemDrawingView
{
    Q_OBJECT
public:
    explicit VloPreviewListView(QWidget* parent);
    ~VloPreviewListView() override;

    void drawItem(QPainter* painter, const QStyleOptionViewItem& option) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_itemMode = 1;
    QScrollBar* m_scrollBar = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_deleteAction = nullptr;
};
