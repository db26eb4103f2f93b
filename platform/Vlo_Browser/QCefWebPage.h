#pragma once

#include "VloBrowserExport.h"

#include <QObject>
#include <QString>

class CefEnginePage;
class CefQueryRouter;
class QCefBrowserEventDelegate;
class QCefWebView;
class QWebChannel;

// The page of a QCefWebView: navigation, editing commands, scripts and the program's hooks.
class VLO_BROWSER_EXPORT QCefWebPage : public QObject
{
    Q_OBJECT
public:
    explicit QCefWebPage(QCefWebView* view);
    ~QCefWebPage() override;

    // The delegate is not owned; it must outlive the page or be reset before it goes.
    void setEventDelegate(QCefBrowserEventDelegate* delegate) { m_delegate = delegate; }
    QCefBrowserEventDelegate* eventDelegate() const { return m_delegate; }

    // Runs the script in the page's main frame; no result is awaited.
    void runJavaScript(const QString& script);

    void reload();
    void back();
    void forward();
    void stop();
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void doDelete();
    void selectAll();

    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return m_loading; }

    QCefWebView* view() const { return m_view; }
    CefEnginePage* enginePage() const { return m_enginePage; }

    // Called by the page's query router: a new document started, or the focused element's
    // editability as the document reports it.
    void documentStarted();
    void setFocusEditable(bool editable);

signals:
    void windowClosed();
    // Keyboard focus moved between an editable and a non-editable element; starts from false.
    void sigFocusedNodeChanged(bool editable);

private:
    friend class QCefWebView;

    QCefWebView* m_view;
    QCefBrowserEventDelegate* m_delegate = nullptr;
    CefEnginePage* m_enginePage;
    CefQueryRouter* m_router;
    QWebChannel* m_channel;
    bool m_loading = false;
    bool m_focusEditable = false;
};
