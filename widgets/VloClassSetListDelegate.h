#pragma once

#include "VloWidgetGlobal.h"

#include <QItemDelegate>

// Paints a class row: the class name, the "look" column and, for stored classes, the "delete"
// column behind a short divider. The class list's click handler hit-tests these same columns.
class VLO_WIDGET_EXPORT VloClassSetListDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
