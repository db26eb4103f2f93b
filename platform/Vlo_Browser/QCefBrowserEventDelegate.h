#pragma once

#include "VloBrowserExport.h"

#include <QMetaType>
#include <QUrl>

class QKeyEvent;
class QCefWebPage;
class QCefContextMenu;
class QCefContextMenuParams;

// How a page asked to open a new window, in Chromium's numbers.
enum QCefWindowOpenDisposition
{
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB = 1,
    WOD_SINGLETON_TAB = 2,
    WOD_NEW_FOREGROUND_TAB = 3,
    WOD_NEW_BACKGROUND_TAB = 4,
    WOD_NEW_POPUP = 5,
    WOD_NEW_WINDOW = 6,
    WOD_SAVE_TO_DISK = 7,
    WOD_OFF_THE_RECORD = 8,
    WOD_IGNORE_ACTION = 9
};
Q_DECLARE_METATYPE(QCefWindowOpenDisposition)

// Hooks a program sets on a page (QCefWebPage::setEventDelegate). All run on the GUI thread;
// the defaults let everything happen and add no menu entries.
class VLO_BROWSER_EXPORT QCefBrowserEventDelegate
{
public:
    virtual ~QCefBrowserEventDelegate();

    // Every navigation of the page and its frames; true refuses it.
    virtual bool onBeforeBrowse(const QUrl& url, bool isRedirect);

    // The menu starts empty; entries added here are shown at the pointer, an empty menu shows
    // nothing.
    virtual void onBeforeContextMenu(QCefWebPage* page, QCefContextMenu* menu,
                                     const QCefContextMenuParams& params);

    // A new window the page asked for (window.open, a link with a target or modifier keys), and
    // downloads (WOD_SAVE_TO_DISK; the download itself is always cancelled). True means the
    // program handled it; the browser never opens a window of its own.
    virtual bool onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition);

    // Each key press that reaches the page, before the page sees it; nativeScanCode() is the X11
    // keycode (F5 is 71, F11 is 95). True keeps the key from the page.
    virtual bool onBeforeKeyEvent(QKeyEvent* event);
};
