#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QListWidget>

// The page list: one thumbnail per page, named "<n>page"; a click reports the 1-based page.
class VLO_WIDGETBASE_EXPORT pageListWidget : public QListWidget
{
    Q_OBJECT
public:
    // A page whose picture file is missing shows a placeholder thumbnail.
    pageListWidget(const QList<QString>& pages, int current, QWidget* parent);
    ~pageListWidget() override;

    // The item role that holds the 1-based page number.
    static const int PageRole = Qt::UserRole + 1;

signals:
    void sigClickedItem(int page);
};
