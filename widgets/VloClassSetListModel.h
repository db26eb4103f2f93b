#pragma once

#include "VloWidgetGlobal.h"

#include <QAbstractListModel>

// The process-wide class list (VloClass) as a list model: one row per class, the temporary
// class first. Its users reset it after every change of the class list.
class VLO_WIDGET_EXPORT VloClassSetListModel : public QAbstractListModel
{
public:
    enum Role
    {
        ClassIdRole = 257,
        ClassNameRole = 258,
        TempClassRole = 259,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Only the three roles above carry data.
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows the class list as it is now.
    void reset();
};
