/*
 * Puts a real browser view between a test and the fake native functions. Queries from a page reach
 * the installed handler, which logs them, lets the dispatcher answer and counts the answers. A
 * test calls load(), then waitForAnswers(), and reads the page only after that. The query handler
 * and the profile's interceptor are shared by the process, so only one such view should exist at a
 * time.
 */
#include "PageTestView.h"

#include "BrowserTestSupport.h"
#include "FakePageFunctions.h"
#include "QCefQuery.h"
#include "QCefWebPage.h"
#include "VloPageRequestDispatcher.h"

#include <QMutexLocker>
#include <QWebEngineProfile>

void PageRequestRecorder::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QMutexLocker lock(&m_mutex);
    m_urls.append(info.requestUrl());
}

QList<QUrl> PageRequestRecorder::urls() const
{
    QMutexLocker lock(&m_mutex);
    // The copy is made while the lock is still held, so later requests cannot change the caller's
    // list.
    return m_urls;
}

PageTestView::PageTestView(const QSize& size)
{
    m_recorder = new PageRequestRecorder(this);
    // Set before the view exists, so that its first request is recorded too.
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(m_recorder);
    QCefSetQueryHandler([this](QCefWebView* view, const QString& request, const QCefQueryReply& reply) {
        // Answered ahead of the log and the counter, so waiting does not change what tests
        // compare.
        if (request == QLatin1String(kFlushRequest)) {
            reply.success(QString());
            return;
        }
        m_queries.append(request);
        const VloPageAnswer answer = VloPageRequestDispatcher::dispatch(
            view->syncMethods(), VloPageRequestDispatcher::Signatures::Classroom, request);
        // Counts failures as well, and does so before the reply leaves. The count alone therefore
        // does not show that the page has handled the answer.
        ++m_answers;
        answer.ok ? reply.success(answer.text) : reply.failure(answer.code, answer.message);
    });
    m_view = new QCefWebView(nullptr, true, 0);
    m_view->setSyncMethods(FakePageFunctions::table());
    m_view->page()->setEventDelegate(this);
    m_view->resize(size);
    m_view->show();
}

PageTestView::~PageTestView()
{
    // The view goes first, while the handler that captured this object still works. The
    // interceptor is unset before QObject deletes the recorder, its child.
    delete m_view;
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    QCefSetQueryHandler(nullptr);
}

QWebEnginePage* PageTestView::engine() const
{
    return BrowserTest::engine(m_view);
}

bool PageTestView::load(const QString& url)
{
    // Cleared before loading, because a page may send queries while it loads.
    m_queries.clear();
    m_answers = 0;
    m_popups.clear();
    return BrowserTest::load(m_view, QUrl(url));
}

bool PageTestView::waitForAnswers(int count, int timeoutMs)
{
    // More answers than asked for are accepted. Each of the two waits has the full timeout.
    if (!QTest::qWaitFor([&] { return m_answers >= count; }, timeoutMs))
        return false;
    // The answers reach the page's script after the handler replied. A query of the view's own,
    // sent now, is answered behind them over the same channel: once the page has that answer
    // (and the tasks it queued meanwhile have run), it has handled the others.
    js(QStringLiteral("window.vloAnswersHandled = false; cefQuery({request: '%1', onSuccess: function () {"
                      " setTimeout(function () { vloAnswersHandled = true; }, 0); }});")
           .arg(kFlushRequest));
    return QTest::qWaitFor([&] { return js(QStringLiteral("window.vloAnswersHandled")).toBool(); },
                           timeoutMs);
}

bool PageTestView::waitForUrl(const QString& url, int timeoutMs)
{
    // The address can change before the new page is ready, so both must hold at once.
    return VloWait::until([&] { return engine()->url() == QUrl(url) && BrowserTest::pageReady(m_view); },
                          timeoutMs);
}

QVariant PageTestView::js(const QString& script)
{
    return BrowserTest::eval(m_view, script);
}

bool PageTestView::click(const QString& selector)
{
    // The selector lands in a single-quoted script string, so its quotes are escaped: [id='12']
    // becomes [id=\'12\']. The result is false when nothing matches.
    return js(QStringLiteral("(function () { var e = document.querySelector(%1);"
                             "if (!e) return false; e.click(); return true; })()")
                  .arg(QLatin1Char('\'') +
                       QString(selector).replace(QLatin1Char('\''), QLatin1String("\\'")) +
                       QLatin1Char('\'')))
        .toBool();
}

bool PageTestView::grab(const QString& file)
{
    return m_view->grab().save(file);
}

QList<QUrl> PageTestView::requestedUrls() const
{
    return m_recorder->urls();
}

QList<QUrl> PageTestView::outsideRequests() const
{
    QList<QUrl> outside;
    for (const QUrl& url : m_recorder->urls()) {
        // Goes by the scheme alone, so a data: URL would count as outside too.
        if (url.scheme() != QLatin1String("qrc"))
            outside.append(url);
    }
    return outside;
}

bool PageTestView::onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition)
{
    m_popups.append({url, disposition});
    return true;
}
