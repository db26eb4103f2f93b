/*
 * Fills an icon-mode list with one numbered item per page picture and reports the page number
 * stored in the item that is clicked.
 */
#include "pageListWidget.h"

#include "VloUtility.h"

#include <QFileInfo>

pageListWidget::pageListWidget(const QList<QString>& pages, int current, QWidget* parent)
    : QListWidget(parent)
{
    setStyleSheet(ReadAllText(":/qss/pagelistaction.qss"));
    setViewMode(QListView::IconMode);
    setDragEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setMovement(QListView::Static);
    setIconSize(QSize(140, 100));
    setSpacing(30);

    int n = 1;
    for (const QString& path : pages) {
        const QString picture = QFileInfo(path).isFile() ? path : QStringLiteral(":/images/thumb.jpg");
        auto* item = new QListWidgetItem(QIcon(picture), QString("%1%2").arg(n).arg(tr("page")));
        // The number counts from 1: the item in row 0 carries page 1.
        item->setData(PageRole, n);
        addItem(item);
        ++n;
    }
    // This is a row counted from 0, unlike the reported page: current 2 selects the item of page
    // 3. On an empty list nothing is selected.
    setCurrentRow(current);

    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit sigClickedItem(item->data(PageRole).toInt()); });
}

pageListWidget::~pageListWidget() = default;
