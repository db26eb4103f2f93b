/*
 * Clears the focus flag in a copy of each item's style option, which arrives const, and leaves the
 * rest to the stock painting.
 */
#include "NoFocusFrameDelegate.h"

NoFocusFrameDelegate::NoFocusFrameDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

NoFocusFrameDelegate::~NoFocusFrameDelegate() = default;

void NoFocusFrameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem unfocused(option);
    unfocused.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, unfocused, index);
}
