/*
 * Answers the view straight from VloClass and keeps no rows of its own, so a row number is a
 * position in that list at the time of the call.
 */
#include "VloClassSetListModel.h"

#include "VloClass.h"

int VloClassSetListModel::rowCount(const QModelIndex&) const
{
    return VloClass::instance()->classCount();
}

QVariant VloClassSetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    VloClass* classes = VloClass::instance();
    const int row = index.row();
    switch (role) {
    case ClassIdRole:
        return classes->classID(row);
    case ClassNameRole:
        return classes->className(row);
    case TempClassRole:
        return classes->isTempClass(row);
    default:
        return QVariant();
    }
}

void VloClassSetListModel::reset()
{
    // Nothing is refilled between the two calls; they make attached views drop their indexes and
    // read the rows again.
    beginResetModel();
    endResetModel();
}
