#pragma once

#include "QCefBrowserEventDelegate.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The pages' hooks of the classroom program and of the handwriting player: pop-up requests
// become a signal, one outside search engine's host is never loaded, the context menu offers
// editing, link or navigation entries, and F5 and F11 become signals.
class BrowserEventDelegate : public QObject, public QCefBrowserEventDelegate
{
    Q_OBJECT

public:
    // Menu entry ids.
    enum MenuId
    {
        MenuBack = 26500,
        MenuForward = 26501,
        MenuReload = 26502,
        MenuStop = 26503,
        MenuUndo = 26504,
        MenuRedo = 26505,
        MenuCut = 26506,
        MenuCopy = 26507,
        MenuPaste = 26508,
        MenuDelete = 26509,
        MenuSelectAll = 26510,
        MenuOpenLinkInNewTab = 26511,
        MenuCopyLinkAddress = 26512,
    };

    explicit BrowserEventDelegate(QObject* parent = nullptr);

    // The host that is never loaded: the "vellopen.ini" setting RefusedHost, by default one
    // public search engine.
    static QString refusedHost();

    bool onBeforeBrowse(const QUrl& url, bool isRedirect) override;
    void onBeforeContextMenu(QCefWebPage* page, QCefContextMenu* menu,
                             const QCefContextMenuParams& params) override;
    bool onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition) override;
    bool onBeforeKeyEvent(QKeyEvent* event) override;

signals:
    void popupRequested(QUrl url, QCefWindowOpenDisposition disposition);
    void copyLinkToClipboard(QUrl url);
    void refreshRequested();
    void toggleFullscreen();
};
