#pragma once

#include "VloBrowserExport.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QWidget>

class CefEngineView;
class QCefWebPage;

// One browser view and its page.
//
// `embedded` true puts the view inside its parent; false makes it a top-level window that the
// parent only owns (pop-ups). `type` and setBroswerType() are kept for the callers' own use and
// change nothing in the view. Closing the view (its window, or the page's window.close()) emits
// sigCloseWidget and then the page's windowClosed.
class VLO_BROWSER_EXPORT QCefWebView : public QWidget
{
    Q_OBJECT
public:
    explicit QCefWebView(QWidget* parent = nullptr, bool embedded = true, int type = 0);
    ~QCefWebView() override;

    // The page-function table of this view, a copy kept for the program's query handler.
    void setSyncMethods(const QMap<QString, void*>& methods) { m_syncMethods = methods; }
    const QMap<QString, void*>& syncMethods() const { return m_syncMethods; }

    void setBroswerType(int type) { m_browserType = type; }
    int broswerType() const { return m_browserType; }
    int viewType() const { return m_type; }

    void load(const QUrl& url);
    // The URL the view opens once it is shown (at once when it is visible already).
    void setUrlValue(const QUrl& url);

    QCefWebPage* page() const { return m_page; }

signals:
    void sigCloseWidget();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CefEngineView* m_engineView = nullptr;
    QCefWebPage* m_page = nullptr;
    QMap<QString, void*> m_syncMethods;
    QUrl m_pendingUrl;
    int m_type = 0;
    int m_browserType = 0;
};
