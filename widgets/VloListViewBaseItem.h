#pragma once

#include "VloDeviceListGlobal.h"

#include <QListWidgetItem>
#include <QObject>

class QPainter;
class QStyleOptionViewItem;

// The base of list items that paint themselves (through VloStyle and their view's drawItem).
class VLO_DEVICELIST_EXPORT VloListViewBaseItem : public QObject, public QListWidgetItem
{
    Q_OBJECT
public:
    // Not yet in any list.
    VloListViewBaseItem(QObject* parent, int type);
    ~VloListViewBaseItem() override;

    // `mode` is the view's item mode.
    virtual void paint(QPainter* painter, const QStyleOptionViewItem& option, int mode) = 0;
};
