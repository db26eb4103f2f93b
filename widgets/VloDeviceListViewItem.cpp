#include "VloDeviceListViewItem.h"

#include <QPainter>
#include <QStyleOptionViewItem>

VloDeviceListViewItem::VloDeviceListViewItem(const QString& name)
    : VloListViewBaseItem(nullptr, 0), m_name(name)
{
}

VloDeviceListViewItem::~VloDeviceListViewItem() = default;

void VloDeviceListViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option, int)
{
    // Whatever the mode, a device item draws nothing; it only confines later painting to itself.
    painter->setClipRect(option.rect, Qt::ReplaceClip);
}
