/*
 * Supplies the delegate's default answers, so a program overrides only the hooks it needs: false
 * lets navigations and keys through and marks a pop-up as not handled.
 */
#include "QCefBrowserEventDelegate.h"

QCefBrowserEventDelegate::~QCefBrowserEventDelegate() = default;

bool QCefBrowserEventDelegate::onBeforeBrowse(const QUrl&, bool)
{
    return false;
}

void QCefBrowserEventDelegate::onBeforeContextMenu(QCefWebPage*, QCefContextMenu*,
                                                   const QCefContextMenuParams&)
{
}

bool QCefBrowserEventDelegate::onBeforePopup(const QUrl&, QCefWindowOpenDisposition)
{
    return false;
}

bool QCefBrowserEventDelegate::onBeforeKeyEvent(QKeyEvent*)
{
    return false;
}
