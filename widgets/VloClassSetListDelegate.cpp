/*
 * Draws a class row at fixed offsets from its left edge and gives it a fixed size. The background
 * comes first, since it would cover texts drawn before it. Painter changes are kept between save()
 * and restore(), except the text pen, which is set outside so that the text steps inherit it.
 */
#include "VloClassSetListDelegate.h"

#include "VloClassSetListModel.h"

#include <QPainter>

namespace {
const QColor kSelected(0x33, 0x85, 0xff);
const QColor kSeparator(0xee, 0xee, 0xee);
} // namespace

void VloClassSetListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QRect r = option.rect;
    QColor textColor;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->setBrush(kSelected);
        painter->setPen(kSeparator);
        // An outlined rectangle is drawn one pixel larger than its size, so it is shrunk by one to
        // stay inside the row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        textColor = Qt::white;
    } else {
        painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        painter->setPen(Qt::transparent);
        painter->drawRect(r);
        textColor = Qt::black;
    }
    painter->restore();
    painter->setPen(textColor);

    const QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(10);
    font.setWeight(QFont::Normal);

    painter->save();
    painter->setFont(font);
    // Shortened to the 200 pixels of the rectangle below, so a long name ends in an ellipsis
    // instead of being cut.
    const QString name = painter->fontMetrics().elidedText(
        index.data(VloClassSetListModel::ClassNameRole).toString(), Qt::ElideRight, 200);
    painter->drawText(QRectF(r.left() + 21, r.top() + 10, 200, 20), name, textOption);
    painter->restore();

    painter->save();
    painter->setFont(font);
    painter->drawText(QRectF(r.left() + 298, r.top() + 10, 38, 20), QObject::tr("look"), textOption);
    painter->restore();

    if (!index.data(VloClassSetListModel::TempClassRole).toBool()) {
        painter->save();
        painter->setFont(font);
        painter->drawText(QRectF(r.left() + 377, r.top() + 10, 43, 20), QObject::tr("delete"), textOption);
        // Copying the current pen gives the divider the text colour, white on a selected row and
        // black otherwise.
        QPen divider = painter->pen();
        divider.setWidth(2);
        painter->setPen(divider);
        painter->drawLine(r.left() + 350, r.top() + 15, r.left() + 350, r.top() + 25);
        painter->restore();
    }

    painter->save();
    painter->setPen(kSeparator);
    // The last pixel line of the row: top 40 and height 40 give 79.
    const int bottom = r.top() + r.height() - 1;
    painter->drawLine(0, bottom, r.width(), bottom);
    painter->restore();
}

QSize VloClassSetListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    size.setWidth(460);
    size.setHeight(40);
    return size;
}
