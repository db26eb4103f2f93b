#pragma once

#include <QPointer>
#include <QWebEngineView>

class QCefWebPage;

// The Qt WebEngine view inside a QCefWebView: builds the context menu through the delegate and
// gives key presses to the delegate first, through a filter on the widget that takes the keys
// (the view's focus proxy, which Qt WebEngine creates with the first page).
class CefEngineView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CefEngineView(QWidget* parent);

    void setOwnerPage(QCefWebPage* page);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void watchFocusProxy();

    QPointer<QCefWebPage> m_ownerPage;
    QPointer<QWidget> m_watched;
};
