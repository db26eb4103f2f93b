#pragma once

#include "VloWidgetGlobal.h"

#include <QStyledItemDelegate>

// Paints list rows without the dotted focus frame.
class VLO_WIDGET_EXPORT NoFocusFrameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit NoFocusFrameDelegate(QObject* parent);
    ~NoFocusFrameDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
