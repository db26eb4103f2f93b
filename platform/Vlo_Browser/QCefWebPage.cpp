/*
 * Joins one engine page to its view, a query router and a web channel. Commands go down to the
 * engine page as actions or scripts, while its signals come back to keep the loading flag and to
 * close the view. The router is published to the page's scripts over the channel and reports new
 * documents and focus changes here.
 */
#include "QCefWebPage.h"

#include "CefContext.h"
#include "CefEnginePage.h"
#include "CefQueryRouter.h"
#include "QCefWebView.h"

#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineScript>

QCefWebPage::QCefWebPage(QCefWebView* view)
    : QObject(view), m_view(view), m_enginePage(new CefEnginePage(this, CefContext::instance().profile())),
      m_router(new CefQueryRouter(view, this)), m_channel(new QWebChannel(this))
{
    m_channel->registerObject(QStringLiteral("cefRouter"), m_router);
    // The main world is where the page's own scripts run, so they can reach the router.
    m_enginePage->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    connect(m_enginePage, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_enginePage, &QWebEnginePage::loadFinished, this, [this] { m_loading = false; });
    // A script's window.close() takes the same path as closing the widget, through the view's
    // closeEvent().
    connect(m_enginePage, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
}

QCefWebPage::~QCefWebPage()
{
    // The engine page goes first, while the router and channel it talks to still exist.
    delete m_enginePage;
}

void QCefWebPage::runJavaScript(const QString& script)
{
    m_enginePage->runJavaScript(script);
}

void QCefWebPage::reload()
{
    m_enginePage->triggerAction(QWebEnginePage::Reload);
}

void QCefWebPage::back()
{
    m_enginePage->triggerAction(QWebEnginePage::Back);
}

void QCefWebPage::forward()
{
    m_enginePage->triggerAction(QWebEnginePage::Forward);
}

void QCefWebPage::stop()
{
    m_enginePage->triggerAction(QWebEnginePage::Stop);
}

void QCefWebPage::undo()
{
    m_enginePage->triggerAction(QWebEnginePage::Undo);
}

void QCefWebPage::redo()
{
    m_enginePage->triggerAction(QWebEnginePage::Redo);
}

void QCefWebPage::cut()
{
    m_enginePage->triggerAction(QWebEnginePage::Cut);
}

void QCefWebPage::copy()
{
    m_enginePage->triggerAction(QWebEnginePage::Copy);
}

void QCefWebPage::paste()
{
    m_enginePage->triggerAction(QWebEnginePage::Paste);
}

// QWebEnginePage has no plain delete action, so the document's own command removes the selection.
// The edit can be taken back with undo().
void QCefWebPage::doDelete()
{
    m_enginePage->runJavaScript(QStringLiteral("document.execCommand('delete');"));
}

void QCefWebPage::selectAll()
{
    m_enginePage->triggerAction(QWebEnginePage::SelectAll);
}

bool QCefWebPage::canGoBack() const
{
    return m_enginePage->history()->canGoBack();
}

bool QCefWebPage::canGoForward() const
{
    return m_enginePage->history()->canGoForward();
}

void QCefWebPage::documentStarted()
{
    // The focused element went with the old document.
    setFocusEditable(false);
}

// Signals changes only: reports of true, true, false after the initial false emit true once and
// then false once.
void QCefWebPage::setFocusEditable(bool editable)
{
    if (editable == m_focusEditable)
        return;
    m_focusEditable = editable;
    emit sigFocusedNodeChanged(editable);
}
