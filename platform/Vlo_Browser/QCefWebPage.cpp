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
    m_enginePage->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    connect(m_enginePage, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_enginePage, &QWebEnginePage::loadFinished, this, [this] { m_loading = false; });
    connect(m_enginePage, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
}

QCefWebPage::~QCefWebPage()
{
    // The engine page goes first, while the router and channel it talks to still exist.
    delete m_enginePage;
}

void QCefWebPage::runJavaScript(const QString& script)
{
    if (m_enginePage)
        m_enginePage->runJavaScript(script);
}

void QCefWebPage::trigger(int webAction)
{
    if (m_enginePage)
        m_enginePage->triggerAction(QWebEnginePage::WebAction(webAction));
}

void QCefWebPage::releaseEngine()
{
    delete m_enginePage;
    m_enginePage = nullptr;
    m_loading = false;
}

void QCefWebPage::reload()
{
    trigger(QWebEnginePage::Reload);
}

void QCefWebPage::back()
{
    trigger(QWebEnginePage::Back);
}

void QCefWebPage::forward()
{
    trigger(QWebEnginePage::Forward);
}

void QCefWebPage::stop()
{
    trigger(QWebEnginePage::Stop);
}

void QCefWebPage::undo()
{
    trigger(QWebEnginePage::Undo);
}

void QCefWebPage::redo()
{
    trigger(QWebEnginePage::Redo);
}

void QCefWebPage::cut()
{
    trigger(QWebEnginePage::Cut);
}

void QCefWebPage::copy()
{
    trigger(QWebEnginePage::Copy);
}

void QCefWebPage::paste()
{
    trigger(QWebEnginePage::Paste);
}

void QCefWebPage::doDelete()
{
    runJavaScript(QStringLiteral("document.execCommand('delete');"));
}

void QCefWebPage::selectAll()
{
    trigger(QWebEnginePage::SelectAll);
}

bool QCefWebPage::canGoBack() const
{
    return m_enginePage && m_enginePage->history()->canGoBack();
}

bool QCefWebPage::canGoForward() const
{
    return m_enginePage && m_enginePage->history()->canGoForward();
}

void QCefWebPage::documentStarted()
{
    // The focused element went with the old document.
    setFocusEditable(false);
}

void QCefWebPage::setFocusEditable(bool editable)
{
    if (editable == m_focusEditable)
        return;
    m_focusEditable = editable;
    emit sigFocusedNodeChanged(editable);
}
