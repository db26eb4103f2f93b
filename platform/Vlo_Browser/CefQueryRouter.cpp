/*
 * Carries queries from a page's script to the program's handler and the answers back. A document
 * calls open() for its generation number, and query() then records a state in m_live and queues it
 * with the process-wide dispatcher, which runs the handler from the event loop. The handler
 * answers through QCefQueryReply, which leads back to deliver() and the reply signal. Router and
 * replies share each state, and its active flag decides whether an answer still counts.
 */
#include "CefQueryRouter.h"

#include "CefEnginePage.h"
#include "CefQueryDispatcher.h"
#include "QCefWebPage.h"
#include "QCefWebView.h"

#include <QCoreApplication>

namespace {
const int kQueryFailed = -1;
}

CefQueryRouter::CefQueryRouter(QCefWebView* view, QCefWebPage* page)
    : QObject(page), m_view(view), m_page(page)
{
}

CefQueryRouter::~CefQueryRouter()
{
    dropAll();
}

// Replies the program has kept share these states, so clearing the flag is what makes their late
// answers fail; emptying the table alone would not.
void CefQueryRouter::dropAll()
{
    for (const std::shared_ptr<CefQueryState>& state : qAsConst(m_live))
        state->active = false;
    m_live.clear();
}

int CefQueryRouter::open()
{
    // The old queries go first, so the new document may use the same ids again. If it gets
    // generation 2, calls still carrying 1 are ignored.
    dropAll();
    ++m_generation;
    m_page->documentStarted();
    return m_generation;
}

void CefQueryRouter::query(int generation, int id, const QString& request, bool persistent)
{
    // A second query with an id that is still live is ignored without a reply, since it would
    // displace the first one's state.
    if (generation != m_generation || m_live.contains(id))
        return;
    auto state = std::make_shared<CefQueryState>();
    state->router = this;
    state->generation = generation;
    state->id = id;
    state->persistent = persistent;
    // Registered before the scheme check, so that the failure below can go out through deliver(),
    // which also removes the entry.
    m_live.insert(id, state);
    const QCefQueryReply reply(state);
    // The program's native functions are for its own pages only.
    const QWebEnginePage* engine = m_page->enginePage();
    if (engine->url().scheme() != QLatin1String("qrc")) {
        reply.failure(kQueryFailed, QStringLiteral("Queries are accepted from qrc: pages only"));
        return;
    }
    CefQueryDispatcher::instance().dispatch(m_view, request, reply);
}

void CefQueryRouter::cancel(int generation, int id)
{
    if (generation != m_generation)
        return;
    // take() gives null for an unknown id, so cancelling an answered query does nothing. The page
    // gets no reply to a cancel.
    if (std::shared_ptr<CefQueryState> state = m_live.take(id))
        state->active = false;
}

void CefQueryRouter::focusChanged(bool editable)
{
    m_page->setFocusEditable(editable);
}

bool CefQueryRouter::deliver(const std::shared_ptr<CefQueryState>& state, bool ok, const QString& response,
                             int code, const QString& message)
{
    if (!state->active)
        return false;
    // Only a success on a persistent query keeps it live for further replies. Otherwise it is
    // retired before the signal goes out, so code reacting to the signal already finds it
    // finished.
    if (!ok || !state->persistent) {
        state->active = false;
        m_live.remove(state->id);
    }
    emit reply(state->generation, state->id, ok, response, code, message);
    return true;
}

CefQueryDispatcher& CefQueryDispatcher::instance()
{
    static CefQueryDispatcher dispatcher;
    return dispatcher;
}

void CefQueryDispatcher::dispatch(QCefWebView* view, const QString& request, const QCefQueryReply& reply)
{
    m_queue.enqueue({view, request, reply});
    // One drain() empties the whole queue, so a query that finds one running or scheduled only has
    // to be queued.
    if (m_running || m_scheduled)
        return;
    // The handler runs from Qt's event loop, not inside the browser's message task: a dialog's
    // event loop in the handler then keeps the browser working.
    m_scheduled = true;
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            m_scheduled = false;
            drain();
        },
        Qt::QueuedConnection);
}

void CefQueryDispatcher::drain()
{
    // While this is set, a dispatch() from a nested event loop only adds to the queue, and this
    // loop picks the query up after the handler returns.
    m_running = true;
    while (!m_queue.isEmpty()) {
        const Pending next = m_queue.dequeue();
        // The view may have gone, or the query been cancelled, while it waited.
        if (!next.view || !next.reply.isActive())
            continue;
        if (!m_handler) {
            next.reply.failure(kQueryFailed, QStringLiteral("No query handler"));
            continue;
        }
        // A copy, so a handler that replaces itself keeps running to its end.
        const QCefQueryHandler handler = m_handler;
        handler(next.view, next.request, next.reply);
    }
    m_running = false;
}

QCefQueryReply::QCefQueryReply(std::shared_ptr<CefQueryState> state) : m_state(std::move(state)) {}

bool QCefQueryReply::success(const QString& response) const
{
    // False once the router is gone or the query has ended, so a reply may be kept and used late.
    return m_state->router && m_state->router->deliver(m_state, true, response, 0, QString());
}

bool QCefQueryReply::failure(int code, const QString& message) const
{
    return m_state->router && m_state->router->deliver(m_state, false, QString(), code, message);
}

bool QCefQueryReply::isActive() const
{
    return m_state->router && m_state->active;
}

bool QCefQueryReply::isPersistent() const
{
    return m_state->persistent;
}

void QCefSetQueryHandler(QCefQueryHandler handler)
{
    CefQueryDispatcher::instance().setHandler(std::move(handler));
}
