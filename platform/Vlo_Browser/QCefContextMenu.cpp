/*
 * Collects menu entries in the order they are added and holds the facts about the clicked spot.
 */
#include "QCefContextMenu.h"

void QCefContextMenu::addItem(int id, const QString& text, bool enabled, Action action)
{
    m_items.append(Item{id, text, enabled, std::move(action)});
}

void QCefContextMenu::addSeparator()
{
    // A default Item has id 0, which marks a separator.
    m_items.append(Item());
}

QCefContextMenuParams::QCefContextMenuParams(bool editable, int editStateFlags, int typeFlags,
                                             const QUrl& linkUrl)
    : m_editable(editable), m_editStateFlags(editStateFlags), m_typeFlags(typeFlags), m_linkUrl(linkUrl)
{
}
