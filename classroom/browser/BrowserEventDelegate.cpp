/*
 * Answers the browser engine's questions before it navigates, shows a context menu, opens a pop-up
 * or handles a key. Apart from refusing one host and filling the menu, it leaves the work to
 * others: it emits signals for its owner to act on, and its return values tell the engine whether
 * to go on.
 */
#include "BrowserEventDelegate.h"

#include "QCefContextMenu.h"
#include "QCefWebPage.h"
#include "VloAppSettings.h"

#include <QDebug>
#include <QKeyEvent>

namespace {

// These are X11 keycodes, the Linux key codes plus 8: 63 + 8 for F5 and 87 + 8 for F11. Other
// platforms number the keys differently.
constexpr quint32 kScanCodeF5 = 71;
constexpr quint32 kScanCodeF11 = 95;

} // namespace

BrowserEventDelegate::BrowserEventDelegate(QObject* parent) : QObject(parent)
{
    // Lets the enum travel as a signal argument through queued connections.
    qRegisterMetaType<QCefWindowOpenDisposition>("QCefWindowOpenDisposition");
}

QString BrowserEventDelegate::refusedHost()
{
    return VloAppSettings::value(QStringLiteral("RefusedHost"), QStringLiteral("www.bing.com")).toString();
}

bool BrowserEventDelegate::onBeforeBrowse(const QUrl& url, bool isRedirect)
{
    const QString host = url.host(QUrl::FullyDecoded);
    // The whole host is compared, so a subdomain of the refused one passes. URLs without a host
    // pass too, and an empty setting refuses nothing.
    if (host.isEmpty() || host.compare(refusedHost(), Qt::CaseInsensitive) != 0)
        return false;
    qDebug() << "refused navigation to" << host << "redirect:" << isRedirect;
    return true;
}

void BrowserEventDelegate::onBeforeContextMenu(QCefWebPage* page, QCefContextMenu* menu,
                                               const QCefContextMenuParams& params)
{
    if (params.isEditable()) {
        const int flags = params.getEditStateFlags();
        // Each bit allows one command: flags of 72 (8 + 64) set bits 3 and 6 and enable only Copy
        // and Select all.
        auto enabled = [flags](int bit) { return (flags & (1 << bit)) != 0; };
        menu->addItem(MenuUndo, tr("Undo"), enabled(0), [](QCefWebPage* page) { page->undo(); });
        menu->addItem(MenuRedo, tr("Redo"), enabled(1), [](QCefWebPage* page) { page->redo(); });
        menu->addSeparator();
        menu->addItem(MenuCut, tr("Cut"), enabled(2), [](QCefWebPage* page) { page->cut(); });
        menu->addItem(MenuCopy, tr("Copy"), enabled(3), [](QCefWebPage* page) { page->copy(); });
        menu->addItem(MenuPaste, tr("Paste"), enabled(4), [](QCefWebPage* page) { page->paste(); });
        menu->addItem(MenuDelete, tr("Delete"), enabled(5), [](QCefWebPage* page) { page->doDelete(); });
        menu->addSeparator();
        menu->addItem(MenuSelectAll, tr("Select all"), enabled(6),
                      [](QCefWebPage* page) { page->selectAll(); });
        return;
    }
    if (params.getTypeFlags() & QCefContextMenuParams::TypeLink) {
        const QUrl link = params.getLinkUrl();
        // The link is captured by value because the action runs after this call, when params may
        // be gone.
        menu->addItem(MenuOpenLinkInNewTab, tr("Open link in new tab"), true,
                      [this, link](QCefWebPage*) { emit popupRequested(link, WOD_NEW_FOREGROUND_TAB); });
        menu->addItem(MenuCopyLinkAddress, tr("Copy link address"), true,
                      [this, link](QCefWebPage*) { emit copyLinkToClipboard(link); });
        return;
    }
    menu->addItem(MenuBack, tr("Back"), page->canGoBack(), [](QCefWebPage* p) { p->back(); });
    menu->addItem(MenuForward, tr("Forward"), page->canGoForward(), [](QCefWebPage* p) { p->forward(); });
    if (page->isLoading())
        menu->addItem(MenuStop, tr("Stop"), true, [](QCefWebPage* p) { p->stop(); });
    else
        menu->addItem(MenuReload, tr("Reload"), true, [](QCefWebPage* p) { p->reload(); });
}

bool BrowserEventDelegate::onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition)
{
    emit popupRequested(url, disposition);
    return true;
}

bool BrowserEventDelegate::onBeforeKeyEvent(QKeyEvent* event)
{
    if (event->nativeScanCode() == kScanCodeF5)
        emit refreshRequested();
    else if (event->nativeScanCode() == kScanCodeF11)
        emit toggleFullscreen();
    // False for F5 and F11 too, so the key still goes on to the page after the signal.
    return false;
}
