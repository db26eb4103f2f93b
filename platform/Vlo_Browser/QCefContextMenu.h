#pragma once

#include "VloBrowserExport.h"

#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>

class QCefWebPage;

// The entries a delegate puts into a page's context menu; the browser shows them afterwards.
class VLO_BROWSER_EXPORT QCefContextMenu
{
public:
    using Action = std::function<void(QCefWebPage*)>;

    struct Item
    {
        int id = 0; // 0 marks a separator
        QString text;
        bool enabled = false;
        Action action;
    };

    void addItem(int id, const QString& text, bool enabled, Action action);
    void addSeparator();

    const QVector<Item>& items() const { return m_items; }

private:
    QVector<Item> m_items;
};

// What lies under the pointer of a context menu. Flag values are Chromium's.
class VLO_BROWSER_EXPORT QCefContextMenuParams
{
public:
    enum TypeFlag
    {
        TypePage = 1,
        TypeFrame = 2,
        TypeLink = 4,
        TypeMedia = 8,
        TypeSelection = 16,
        TypeEditable = 32
    };
    enum EditStateFlag
    {
        CanUndo = 1,
        CanRedo = 2,
        CanCut = 4,
        CanCopy = 8,
        CanPaste = 16,
        CanDelete = 32,
        CanSelectAll = 64
    };

    QCefContextMenuParams(bool editable, int editStateFlags, int typeFlags, const QUrl& linkUrl);

    bool isEditable() const { return m_editable; }
    int getEditStateFlags() const { return m_editStateFlags; }
    int getTypeFlags() const { return m_typeFlags; }
    QUrl getLinkUrl() const { return m_linkUrl; }

private:
    bool m_editable;
    int m_editStateFlags;
    int m_typeFlags;
    QUrl m_linkUrl;
};
