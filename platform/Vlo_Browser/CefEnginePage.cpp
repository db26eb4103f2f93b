/*
 * Turns Qt WebEngine's page callbacks into calls on the program's delegate and the console log. A
 * navigation is put to the delegate first. A new window gets a hidden CefPopupCatcher, because Qt
 * asks for the page before it names the URL; the catcher's first main-frame navigation brings that
 * URL to the delegate.
 */
#include "CefEnginePage.h"

#include "CefContext.h"
#include "QCefWebPage.h"

#include <QTimer>

CefEnginePage::CefEnginePage(QCefWebPage* owner, QWebEngineProfile* profile)
    : QWebEnginePage(profile, owner), m_owner(owner)
{
}

bool CefEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    // The delegate returns true to refuse while Qt expects true to accept, hence the negation.
    // Without an owner or delegate the navigation goes ahead.
    QCefBrowserEventDelegate* delegate = m_owner ? m_owner->eventDelegate() : nullptr;
    return !(delegate && delegate->onBeforeBrowse(url, type == NavigationTypeRedirect));
}

QWebEnginePage* CefEnginePage::createWindow(WebWindowType type)
{
    QCefWindowOpenDisposition disposition = WOD_NEW_FOREGROUND_TAB;
    switch (type) {
    case WebBrowserWindow:
        disposition = WOD_NEW_WINDOW;
        break;
    case WebBrowserTab:
        disposition = WOD_NEW_FOREGROUND_TAB;
        break;
    case WebDialog:
        disposition = WOD_NEW_POPUP;
        break;
    case WebBrowserBackgroundTab:
        disposition = WOD_NEW_BACKGROUND_TAB;
        break;
    }
    return new CefPopupCatcher(m_owner, disposition, profile());
}

void CefEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                             int line, const QString& source)
{
    // Qt's info, warning and error levels become Chromium's 2, 3 and 4.
    const int severity = level == InfoMessageLevel ? 2 : level == WarningMessageLevel ? 3 : 4;
    CefContext::instance().writeConsoleLine(severity, message, line, source);
}

CefPopupCatcher::CefPopupCatcher(QCefWebPage* owner, QCefWindowOpenDisposition disposition,
                                 QWebEngineProfile* profile)
    : QWebEnginePage(profile, owner), m_owner(owner), m_disposition(disposition)
{
    // A window opened without a URL never navigates; it goes with its opener, or here.
    QTimer::singleShot(30000, this, &QObject::deleteLater);
}

bool CefPopupCatcher::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // deleteLater() leaves the page alive for a while, so m_done stops a second request from being
    // reported. Subframe requests are refused without using up the one report.
    if (m_done || !isMainFrame)
        return false;
    m_done = true;
    // Qt is still calling into this page, so it cannot be deleted on the spot.
    deleteLater();
    if (QCefBrowserEventDelegate* delegate = m_owner ? m_owner->eventDelegate() : nullptr)
        delegate->onBeforePopup(url, m_disposition);
    return false;
}
