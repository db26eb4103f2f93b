/*
 * Answers each request by passing the row to the node status store as a position in the class.
 */
#include "VloDeviceNodeModel.h"

#include "VloDeviceNodeStatusDS.h"

VloDeviceNodeModel::VloDeviceNodeModel(QObject* parent) : QAbstractListModel(parent) {}

VloDeviceNodeModel::~VloDeviceNodeModel() = default;

int VloDeviceNodeModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children.
    if (parent.isValid())
        return 0;
    return VloDeviceNodeStatusDS::instance()->nodeDeviceCount();
}

QVariant VloDeviceNodeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    VloDeviceNodeStatusDS* store = VloDeviceNodeStatusDS::instance();
    const int row = index.row();
    switch (role) {
    case Qt::ToolTipRole:
    case NodeNameRole:
        return store->nodeDeviceName(row, true);
    case NodeOnlineRole:
        return store->nodeDeviceStatus(row, true);
    case NodeNumberRole:
        return store->nodeDeviceNum(row, true);
    // Qt::DisplayRole lands here as well; the name comes only through its own role and the
    // tooltip.
    default:
        return QVariant();
    }
}

void VloDeviceNodeModel::refresh()
{
    // No row changes in between; the reset alone makes the views read again.
    beginResetModel();
    endResetModel();
}
