#pragma once

#include "QCefBrowserEventDelegate.h"

#include <QPointer>
#include <QWebEnginePage>

class QCefWebPage;

// The Qt WebEngine page behind a QCefWebPage: hands navigations, new windows and console lines
// to the program's delegate and the log.
class CefEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    CefEnginePage(QCefWebPage* owner, QWebEngineProfile* profile);

    QCefWebPage* owner() const { return m_owner; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QPointer<QCefWebPage> m_owner;
};

// The hidden page handed to Qt for a new window. Its first navigation request names the URL;
// it is refused, given to the delegate as a pop-up, and the page goes away.
class CefPopupCatcher : public QWebEnginePage
{
    Q_OBJECT
public:
    CefPopupCatcher(QCefWebPage* owner, QCefWindowOpenDisposition disposition, QWebEngineProfile* profile);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<QCefWebPage> m_owner;
    QCefWindowOpenDisposition m_disposition;
    bool m_done = false;
};
