/*
 * Lets the program's delegate see key presses before the page does and fill the context menu. Keys
 * arrive at the view's focus proxy rather than the view, so event() looks for a new proxy whenever
 * children or layout change, and eventFilter() sits on the current one. Both paths reach the
 * delegate through the owner page set by setOwnerPage(), and fall back to Qt's own handling
 * without one.
 */
#include "CefEngineView.h"

#include "QCefBrowserEventDelegate.h"
#include "QCefContextMenu.h"
#include "QCefWebPage.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWebEngineContextMenuData>

CefEngineView::CefEngineView(QWidget* parent) : QWebEngineView(parent) {}

void CefEngineView::setOwnerPage(QCefWebPage* page)
{
    m_ownerPage = page;
}

bool CefEngineView::event(QEvent* event)
{
    // The base class goes first, so a focus proxy it sets while handling the event is already
    // found below.
    const bool result = QWebEngineView::event(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
        event->type() == QEvent::LayoutRequest)
        watchFocusProxy();
    return result;
}

void CefEngineView::watchFocusProxy()
{
    QWidget* proxy = focusProxy();
    // Child and layout events come often; the same proxy is left alone. m_watched turns null by
    // itself when the old proxy is destroyed.
    if (!proxy || proxy == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = proxy;
    proxy->installEventFilter(this);
}

bool CefEngineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::KeyPress && m_ownerPage) {
        // A true result ends the event here, before the proxy widget sees it. Key releases are not
        // offered to the delegate.
        if (QCefBrowserEventDelegate* delegate = m_ownerPage->eventDelegate())
            return delegate->onBeforeKeyEvent(static_cast<QKeyEvent*>(event));
    }
    return QWebEngineView::eventFilter(watched, event);
}

void CefEngineView::contextMenuEvent(QContextMenuEvent* event)
{
    QCefBrowserEventDelegate* delegate = m_ownerPage ? m_ownerPage->eventDelegate() : nullptr;
    if (!delegate) {
        QWebEngineView::contextMenuEvent(event);
        return;
    }
    const QWebEngineContextMenuData data = page()->contextMenuData();
    // The flags add up: selected text inside an editable field gives 1 + 16 + 32 = 49.
    int typeFlags = QCefContextMenuParams::TypePage;
    if (data.linkUrl().isValid())
        typeFlags |= QCefContextMenuParams::TypeLink;
    if (data.mediaType() != QWebEngineContextMenuData::MediaTypeNone)
        typeFlags |= QCefContextMenuParams::TypeMedia;
    if (!data.selectedText().isEmpty())
        typeFlags |= QCefContextMenuParams::TypeSelection;
    if (data.isContentEditable())
        typeFlags |= QCefContextMenuParams::TypeEditable;
    // Qt's edit flags share Chromium's low seven bits.
    const QCefContextMenuParams params(data.isContentEditable(), int(data.editFlags()) & 0x7f, typeFlags,
                                       data.linkUrl());
    // This menu lives only for the call, so the delegate has to fill it before returning; what the
    // pop-up needs is copied out below.
    QCefContextMenu menu;
    delegate->onBeforeContextMenu(m_ownerPage, &menu, params);
    if (menu.items().isEmpty())
        return;

    auto* popup = new QMenu(this);
    // popup() returns while the menu is still showing, so the menu lives on the heap and deletes
    // itself when closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (const QCefContextMenu::Item& item : menu.items()) {
        if (item.id == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(item.text);
        action->setData(item.id);
        action->setEnabled(item.enabled);
        // The page may be gone by the time an entry is chosen, so the lambda holds a guarded
        // pointer. It also checks for an empty action, as calling an empty std::function throws.
        QPointer<QCefWebPage> page = m_ownerPage;
        QCefContextMenu::Action run = item.action;
        connect(action, &QAction::triggered, this, [page, run] {
            if (page && run)
                run(page);
        });
    }
    popup->popup(event->globalPos());
}
