#pragma once

#include "BrowserTestSupport.h"
#include "QCefBrowserEventDelegate.h"
#include "QCefWebView.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

// Every URL the pages' engine asks for, from Qt WebEngine's IO thread.
class PageRequestRecorder : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    QList<QUrl> urls() const;

private:
    mutable QMutex m_mutex;
    QList<QUrl> m_urls;
};

// A real browser view with the fake native page functions (FakePageFunctions), its queries
// answered by the program's dispatcher; records queries, answers and pop-up requests.
class PageTestView : public QObject, public QCefBrowserEventDelegate
{
    Q_OBJECT

public:
    explicit PageTestView(const QSize& size = QSize(1000, 700));
    ~PageTestView() override;

    QCefWebView* view() const { return m_view; }
    QWebEnginePage* engine() const;

    // Loads a page anew (queries, answers and pop-ups of earlier pages forgotten).
    bool load(const QString& url);
    // Waits until the page has had answers (or failures) to count queries.
    bool waitForAnswers(int count, int timeoutMs = BrowserTest::kWaitMs);
    // Waits until the page is at url and ready for a test's scripts (BrowserTest::pageReady).
    bool waitForUrl(const QString& url, int timeoutMs = BrowserTest::kWaitMs);

    QVariant js(const QString& script);
    // Clicks the first element the selector finds, as the user's click would reach its handlers.
    bool click(const QString& selector);
    bool grab(const QString& file);

    QStringList queries() const { return m_queries; }
    int answers() const { return m_answers; }
    QList<QPair<QUrl, QCefWindowOpenDisposition>> popups() const { return m_popups; }
    // Every URL asked for since the view was made, and those of them not in the resources.
    QList<QUrl> requestedUrls() const;
    QList<QUrl> outsideRequests() const;

    bool onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition) override;

private:
    // The view's own query, answered without being recorded.
    static constexpr const char* kFlushRequest = "vlo-test:answers-handled";

    QCefWebView* m_view = nullptr;
    PageRequestRecorder* m_recorder = nullptr;
    QStringList m_queries;
    int m_answers = 0;
    QList<QPair<QUrl, QCefWindowOpenDisposition>> m_popups;
};
