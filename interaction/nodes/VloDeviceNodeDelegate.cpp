/*
 * Draws a whole row itself from the model's online and name roles. The background and the check
 * disc go down first, then the separator line along the bottom edge, and the name last, in a
 * rectangle that leaves room for the disc. Both passes sit between save() and restore(), so the
 * painter's pen and font go back to the view as they came.
 */
#include "VloDeviceNodeDelegate.h"

#include "VloDeviceNodeModel.h"

#include <QPainter>
#include <QPixmap>

VloDeviceNodeDelegate::VloDeviceNodeDelegate(QObject* parent) : QItemDelegate(parent) {}

VloDeviceNodeDelegate::~VloDeviceNodeDelegate() = default;

void VloDeviceNodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const QRect rect = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool online = index.data(VloDeviceNodeModel::NodeOnlineRole).toBool();
    const QString name = index.data(VloDeviceNodeModel::NodeNameRole).toString();

    painter->save();
    if (!online)
        painter->fillRect(rect, QColor(QStringLiteral("#e6e6e6")));
    else if (selected)
        painter->drawPixmap(rect, QPixmap(QStringLiteral(":/images/select.png")));
    // An offline row gets no disc even when it is selected, and its text keeps the narrower
    // indent.
    if (m_checkMode && online) {
        const QString disc = selected ? QStringLiteral(":/images/icon_selected.png")
                                      : QStringLiteral(":/images/icon_select.png");
        painter->drawPixmap(QRect(rect.x() + 10, rect.y() + 15, 20, 20), QPixmap(disc));
    }
    painter->setPen(QColor(QStringLiteral("#cccccc")));
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();

    // For a 200-pixel row at x = 0 the text runs from 32 to 149, or from 42 beside a disc: 118 or
    // 108 pixels.
    QRect textRect = rect;
    textRect.setLeft(rect.left() + (m_checkMode && online ? 42 : 32));
    textRect.setRight(rect.right() - 50);

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    QColor colour(QStringLiteral("#cccccc"));
    if (online)
        colour = QColor(selected ? QStringLiteral("#ffffff") : QStringLiteral("#4A4A4A"));

    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    // Measured with the font that is drawn, so the ellipsis falls where the rectangle ends.
    const QString shown = QFontMetrics(font).elidedText(name, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

QSize VloDeviceNodeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(kRowWidth, kRowHeight);
}
