/*
 * Wraps an engine view and its page in one widget and decides when a URL is loaded. A URL set
 * while the widget is hidden waits in m_pendingUrl until the show event. CefContext knows the view
 * from the end of its constructor to the start of its destructor.
 */
#include "QCefWebView.h"

#include "CefContext.h"
#include "CefEnginePage.h"
#include "CefEngineView.h"
#include "QCefWebPage.h"

#include <QCloseEvent>
#include <QVBoxLayout>

QCefWebView::QCefWebView(QWidget* parent, bool embedded, int type) : QWidget(parent), m_type(type)
{
    if (!embedded)
        setWindowFlag(Qt::Window);
    m_engineView = new CefEngineView(this);
    m_page = new QCefWebPage(this);
    m_engineView->setOwnerPage(m_page);
    m_engineView->setPage(m_page->enginePage());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_engineView);
    // Focus given to this widget goes on to the engine view, which takes the keyboard input.
    setFocusProxy(m_engineView);
    CefContext::instance().addView(this);
}

QCefWebView::~QCefWebView()
{
    CefContext::instance().removeView(this);
    // Deleted here, the page goes before QWidget's destructor deletes the remaining children, the
    // engine view among them.
    delete m_page;
    m_page = nullptr;
}

void QCefWebView::load(const QUrl& url)
{
    // An explicit load replaces a waiting URL, so a later show does not load the older one over
    // it.
    m_pendingUrl.clear();
    if (m_page->enginePage())
        m_page->enginePage()->load(url);
}

void QCefWebView::releaseBrowser()
{
    setFocusProxy(nullptr);
    delete m_engineView;
    m_engineView = nullptr;
    m_page->releaseEngine();
}

void QCefWebView::setUrlValue(const QUrl& url)
{
    if (isVisible())
        load(url);
    else
        m_pendingUrl = url;
}

void QCefWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A copy: load() forgets the pending URL before it loads.
    const QUrl pending = m_pendingUrl;
    // With nothing pending, hiding and showing the view again keeps the current page.
    if (!pending.isEmpty())
        load(pending);
}

void QCefWebView::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit sigCloseWidget();
    if (m_page)
        emit m_page->windowClosed();
}
