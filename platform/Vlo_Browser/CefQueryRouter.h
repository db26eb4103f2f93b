#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QCefWebPage;
class QCefWebView;
class CefQueryRouter;

// One query of a page, shared by the router and the replies handed to the program.
struct CefQueryState
{
    QPointer<CefQueryRouter> router;
    int generation = 0;
    int id = 0;
    bool persistent = false;
    bool active = true;
};

// Browser side of a page's query router, published to the page's scripts over the web channel
// as "cefRouter". Every document of the page opens it first and gets a generation; queries of
// older documents are dropped, and so are their late replies.
class CefQueryRouter : public QObject
{
    Q_OBJECT
public:
    CefQueryRouter(QCefWebView* view, QCefWebPage* page);
    ~CefQueryRouter() override;

    // Sends a reply of a live query; false when the query is no longer live.
    bool deliver(const std::shared_ptr<CefQueryState>& state, bool ok, const QString& response, int code,
                 const QString& message);

public slots:
    int open();
    void query(int generation, int id, const QString& request, bool persistent);
    void cancel(int generation, int id);
    void focusChanged(bool editable);

signals:
    void reply(int generation, int id, bool ok, const QString& response, int code, const QString& message);

private:
    void dropAll();

    QCefWebView* m_view;
    QCefWebPage* m_page;
    int m_generation = 0;
    QHash<int, std::shared_ptr<CefQueryState>> m_live;
};
