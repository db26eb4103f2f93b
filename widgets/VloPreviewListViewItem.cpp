/*
 * Gives each preview item an upright 270 by 360 cell, a ratio of 3 to 4, and confines painting to
 * it.
 */
#include "VloPreviewListViewItem.h"

#include <QPainter>
#include <QStyleOptionViewItem>

VloPreviewListViewItem::VloPreviewListViewItem(const QString& text)
    : VloListViewBaseItem(nullptr, 0), m_text(text)
{
    setSizeHint(QSize(270, 360));
}

VloPreviewListViewItem::~VloPreviewListViewItem() = default;

void VloPreviewListViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option, int)
{
    // Lasts until drawItem restores the painter.
    painter->setClipRect(option.rect, Qt::ReplaceClip);
}
