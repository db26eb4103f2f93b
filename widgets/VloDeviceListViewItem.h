#pragma once

#include "VloListViewBaseItem.h"

// A device of a device list, known by its name. It paints nothing of its own.
class VLO_DEVICELIST_EXPORT VloDeviceListViewItem : public VloListViewBaseItem
{
    Q_OBJECT
public:
    explicit VloDeviceListViewItem(const QString& name);
    ~VloDeviceListViewItem() override;

    QString name() const { return m_name; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, int mode) override;

private:
    QString m_name;
};
