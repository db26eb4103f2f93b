#pragma once

#include "QCefQuery.h"

#include <QPointer>
#include <QQueue>

class QCefWebView;

// Hands queries to the program's handler one at a time, in arrival order. A query that arrives
// while the handler runs (a nested event loop of a dialog) waits until it returns.
class CefQueryDispatcher
{
public:
    static CefQueryDispatcher& instance();

    void setHandler(QCefQueryHandler handler) { m_handler = std::move(handler); }
    void dispatch(QCefWebView* view, const QString& request, const QCefQueryReply& reply);

private:
    struct Pending
    {
        QPointer<QCefWebView> view;
        QString request;
        QCefQueryReply reply;
    };

    CefQueryDispatcher() = default;
    void drain();

    QCefQueryHandler m_handler;
    QQueue<Pending> m_queue;
    bool m_running = false;
    bool m_scheduled = false;
};
