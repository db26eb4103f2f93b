#pragma once

#include "VloBrowserExport.h"

#include <QString>

#include <functional>
#include <memory>

class QCefWebView;
struct CefQueryState;

// Answers the pages' window.cefQuery calls in the browser process.
//
// A program registers one handler, before its first page loads, for instance:
//
//     QCefSetQueryHandler([](QCefWebView* view, const QString& request, const QCefQueryReply& reply) {
//         const QMap<QString, void*>& table = view->syncMethods(); // that view's page functions
//         ... look the request word up, call the function ...
//         reply.success(jsonText);              // or reply.failure(code, message)
//     });
//
// The handler runs on the GUI thread, one query at a time: a query arriving while the handler
// is still running (a modal dialog inside it) waits until it returns. Only pages loaded from
// "qrc:" reach the handler; other pages, and every query while no handler is set, get failure -1.
// A reply may be kept and answered later. Once the page cancelled the query or navigated away,
// success() and failure() do nothing and return false. A persistent query (the page's
// "persistent: true") may succeed many times; a failure ends any query.
class VLO_BROWSER_EXPORT QCefQueryReply
{
public:
    explicit QCefQueryReply(std::shared_ptr<CefQueryState> state);

    bool success(const QString& response) const;
    bool failure(int code, const QString& message) const;

    bool isActive() const;
    bool isPersistent() const;

private:
    std::shared_ptr<CefQueryState> m_state;
};

using QCefQueryHandler =
    std::function<void(QCefWebView* view, const QString& request, const QCefQueryReply& reply)>;

// Replaces the program's query handler; an empty handler makes every query fail.
VLO_BROWSER_EXPORT void QCefSetQueryHandler(QCefQueryHandler handler);
