/*
 * Drives a real browser view with page scripts and synthetic input, and checks what its delegate
 * was told. Most tests share one view and one recording delegate: loadControls() opens the
 * controls page and empties the recorder, the test acts, then waits for the recorded calls. The
 * browser works asynchronously, so results are polled for, and a script result fetched afterwards
 * serves as proof that earlier events have been dealt with. The closing test uses a pop-up view of
 * its own.
 */
#include "BrowserTestSupport.h"
#include "QCefBrowserEventDelegate.h"
#include "QCefContextMenu.h"
#include "QCefWebPage.h"
#include "TinyHttpServer.h"
#include "VloWait.h"

#include <QKeyEvent>
#include <QMenu>

namespace {

// Records every hook call; refuses one host, handles every pop-up, adds two menu entries.
class RecordingDelegate : public QCefBrowserEventDelegate
{
public:
    // The values of one menu request, copied out of the parameters so that a test can compare them
    // after the hook has returned.
    struct Menu
    {
        int typeFlags;
        bool editable;
        int editFlags;
        QUrl link;
    };

    // Each navigation with its redirect flag, in the order asked, so a redirect chain can be
    // checked step by step.
    QList<QPair<QUrl, bool>> navigations;
    // The disposition is held as an int, the type of the test-data column it is compared with.
    QList<QPair<QUrl, int>> popups;
    QList<Menu> menus;
    QList<quint32> keys;
    // Stays null until the "Reload" entry is triggered, and then holds the page passed to its
    // action.
    QCefWebPage* menuActionPage = nullptr;
    // The answer given for each key press: true keeps the key from the page. Resetting the
    // recorder makes it false again.
    bool keepKeys = false;

    bool onBeforeBrowse(const QUrl& url, bool isRedirect) override
    {
        navigations.append({url, isRedirect});
        // True refuses the navigation. Names under ".invalid" are reserved and never resolve, so
        // no real host is involved.
        return url.host() == QLatin1String("refused.invalid");
    }

    void onBeforeContextMenu(QCefWebPage*, QCefContextMenu* menu,
                             const QCefContextMenuParams& params) override
    {
        menus.append(
            {params.getTypeFlags(), params.isEditable(), params.getEditStateFlags(), params.getLinkUrl()});
        // The menu test relies on this order: an enabled entry at index 0, the separator at 1 and
        // a disabled entry at 2.
        menu->addItem(26502, QStringLiteral("Reload"), true,
                      [this](QCefWebPage* page) { menuActionPage = page; });
        menu->addSeparator();
        menu->addItem(26500, QStringLiteral("Back"), false, [](QCefWebPage*) {});
    }

    bool onBeforePopup(const QUrl& url, QCefWindowOpenDisposition disposition) override
    {
        popups.append({url, int(disposition)});
        // True tells the browser that the request was dealt with, so it opens no window itself.
        return true;
    }

    bool onBeforeKeyEvent(QKeyEvent* event) override
    {
        // The native scan code is recorded, not the Qt key, so the test has to send events that
        // carry one.
        keys.append(event->nativeScanCode());
        return keepKeys;
    }
};

} // namespace

// The program's hooks on a page: navigation, pop-ups and downloads, context menu, keys; closing
// and the editing commands.
class TestBrowserHooks : public QObject
{
    Q_OBJECT
private:
    QCefWebView* m_view = nullptr;
    // A member of the test object, so it is still there when cleanupTestCase() deletes the view
    // whose page points to it.
    RecordingDelegate m_delegate;

    QVariant js(const QString& script) { return BrowserTest::eval(m_view, script); }

    // Finds where to click on an element. The script gives the middle of its box in viewport
    // coordinates, which serve as widget coordinates: a left edge of 10 and a width of 50 give x =
    // 35. If the script returns no list, the point is 0,0.
    QPoint centreOf(const QString& id)
    {
        const QVariantList box = js(QStringLiteral("(function () { var r = document.getElementById('%1')"
                                                   ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                   " r.top + r.height / 2]; })()")
                                        .arg(id))
                                     .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }

    void loadControls()
    {
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/controls.html"))));
        // The reset comes after the load, because the load is itself a navigation that the
        // delegate records. It also clears keepKeys, so a test sets that flag after this call.
        m_delegate = RecordingDelegate();
    }

private slots:
    void initTestCase()
    {
        m_view = new QCefWebView;
        m_view->page()->setEventDelegate(&m_delegate);
        m_view->resize(700, 500);
        // The view has to be shown and focused before the tests send it mouse and key events.
        m_view->show();
        m_view->activateWindow();
        m_view->setFocus();
    }

    void cleanupTestCase() { delete m_view; }

    // Follows one view through a redirect, a refused navigation and a step back; each part builds
    // on the history left by the one before.
    void navigationAskedFirst()
    {
        TinyHttpServer server;
        loadControls();
        QVERIFY(BrowserTest::load(m_view, server.url(QStringLiteral("/redirect"))));
        // One load gives two questions: "/redirect" as a plain navigation, then "/target" marked
        // as a redirect.
        QCOMPARE(m_delegate.navigations.size(), 2);
        QCOMPARE(m_delegate.navigations[0], qMakePair(server.url(QStringLiteral("/redirect")), false));
        QCOMPARE(m_delegate.navigations[1], qMakePair(server.url(QStringLiteral("/target")), true));
        QCOMPARE(BrowserTest::engine(m_view)->url(), server.url(QStringLiteral("/target")));
        // The controls page lies behind the current entry and nothing lies ahead of it.
        QVERIFY(m_view->page()->canGoBack());
        QVERIFY(!m_view->page()->canGoForward());

        // A refused navigation leaves the page where it is.
        BrowserTest::engine(m_view)->load(QUrl(QStringLiteral("http://refused.invalid/search?q=1")));
        // The refused address is still recorded as the third navigation, since the delegate notes
        // it before answering. Waiting for this count makes sure that the checks below do not run
        // before the question was asked.
        VLO_TRY_COMPARE(m_delegate.navigations.size(), 3);
        VLO_TRY_VERIFY(!m_view->page()->isLoading());
        QCOMPARE(BrowserTest::engine(m_view)->url(), server.url(QStringLiteral("/target")));
        // The page's own answer comes after the refusal: it is still the page that was shown.
        QCOMPARE(js(QStringLiteral("location.href")).toUrl(), server.url(QStringLiteral("/target")));

        // Going back from "/target" lands on the controls page, so neither the redirect nor the
        // refused address is a step of its own in the history.
        m_view->page()->back();
        VLO_TRY_COMPARE(BrowserTest::engine(m_view)->url(), QUrl(QStringLiteral("qrc:/pages/controls.html")));
    }

    // Each row pairs a way of opening a page with the disposition expected for it. An empty script
    // means that the link is clicked with the given modifiers instead.
    void popupsGoToTheDelegate_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("button");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("disposition");
        // The two addresses differ in their query values, so a row cannot pass with the address of
        // the other source.
        const QUrl link(QStringLiteral("qrc:/pages/blank.html?knowledge=7&student=3"));
        const QUrl opened(QStringLiteral("qrc:/pages/blank.html?knowledge=1&student=2"));
        const int left = Qt::LeftButton;
        QTest::newRow("window.open") << "window.open('qrc:/pages/blank.html?knowledge=1&student=2')" << 0
                                     << left << opened << int(WOD_NEW_FOREGROUND_TAB);
        // The same address as in the row above, but the size in the feature string turns the
        // expected tab into a pop-up window.
        QTest::newRow("window.open with size")
            << "window.open('qrc:/pages/blank.html?knowledge=1&student=2', '',"
               " 'width=300,height=200')"
            << 0 << left << opened << int(WOD_NEW_POPUP);
        QTest::newRow("link with target") << "" << 0 << left << link << int(WOD_NEW_FOREGROUND_TAB);
        QTest::newRow("control click")
            << "" << int(Qt::ControlModifier) << left << link << int(WOD_NEW_BACKGROUND_TAB);
        QTest::newRow("shift click") << "" << int(Qt::ShiftModifier) << left << link << int(WOD_NEW_WINDOW);
    }

    void popupsGoToTheDelegate()
    {
        QFETCH(QString, script);
        QFETCH(int, modifiers);
        QFETCH(int, button);
        QFETCH(QUrl, url);
        QFETCH(int, disposition);
        loadControls();
        // The click goes to the engine view's focus proxy, the inner widget that receives the
        // input, and not to the outer view.
        if (script.isEmpty())
            QTest::mouseClick(BrowserTest::focusProxy(m_view), Qt::MouseButton(button),
                              Qt::KeyboardModifiers(modifiers), centreOf(QStringLiteral("link")));
        else
            js(script);
        VLO_TRY_COMPARE(m_delegate.popups.size(), 1);
        QCOMPARE(m_delegate.popups.first(), qMakePair(url, disposition));
        // No window of the browser's own, and the page stays: the page's own answer comes after
        // the click was handled.
        QCOMPARE(js(QStringLiteral("location.href")).toUrl(),
                 QUrl(QStringLiteral("qrc:/pages/controls.html")));
        // Counted again after the round trip to the page, so a second report of the same click
        // would show up as 2.
        QCOMPARE(m_delegate.popups.size(), 1);
        QCOMPARE(BrowserTest::engine(m_view)->url(), QUrl(QStringLiteral("qrc:/pages/controls.html")));
    }

    // A download reaches the delegate through the pop-up hook, told apart by its save-to-disk
    // disposition.
    void downloadsAskedAndCancelled()
    {
        loadControls();
        QTest::mouseClick(BrowserTest::focusProxy(m_view), Qt::LeftButton, {},
                          centreOf(QStringLiteral("download")));
        VLO_TRY_COMPARE(m_delegate.popups.size(), 1);
        QCOMPARE(m_delegate.popups.first(),
                 qMakePair(QUrl(QStringLiteral("data:text/plain,hello")), int(WOD_SAVE_TO_DISK)));
        // The home folder is the temporary one set up by the test's main function, so the user's
        // own downloads do not matter. A folder that does not exist also gives an empty list.
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Downloads")).entryList(QDir::Files).isEmpty());
    }

    // The expected type flags are sums of bits: 1 is in every row, 4 is added for the link, 16 for
    // selected text and 32 for editable content. The selected input therefore expects 1 + 16 + 32
    // = 49. The editFlagsSet column names the flags that must be present; others may be set as
    // well.
    void contextMenuFromWhatIsUnderThePointer_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<int>("typeFlags");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("editFlagsSet");
        QTest::addColumn<QUrl>("link");
        QTest::newRow("link") << "link" << false << 1 + 4 << false << 0
                              << QUrl(QStringLiteral("qrc:/pages/blank.html?knowledge=7&student=3"));
        QTest::newRow("plain text") << "plain" << false << 1 << false << 0 << QUrl();
        QTest::newRow("selected input text")
            << "text" << true << 1 + 16 + 32 << true
            << int(QCefContextMenuParams::CanCut | QCefContextMenuParams::CanCopy |
                   QCefContextMenuParams::CanDelete)
            << QUrl();
        QTest::newRow("editable block")
            << "editor" << false << 1 + 32 << true << int(QCefContextMenuParams::CanSelectAll) << QUrl();
    }

    // Checks the parameters given to the delegate first, and then the menu built from the entries
    // it added.
    void contextMenuFromWhatIsUnderThePointer()
    {
        QFETCH(QString, id);
        QFETCH(bool, selectFirst);
        QFETCH(int, typeFlags);
        QFETCH(bool, editable);
        QFETCH(int, editFlagsSet);
        QFETCH(QUrl, link);
        loadControls();
        // The text is selected before the right click, so that the request finds a selection to
        // cut, copy or delete.
        if (selectFirst)
            js(QStringLiteral("var e = document.getElementById('%1'); e.focus(); e.select();").arg(id));
        QTest::mouseClick(BrowserTest::focusProxy(m_view), Qt::RightButton, {}, centreOf(id));
        VLO_TRY_COMPARE(m_delegate.menus.size(), 1);
        const RecordingDelegate::Menu menu = m_delegate.menus.first();
        QCOMPARE(menu.typeFlags, typeFlags);
        QCOMPARE(menu.editable, editable);
        // Masking leaves just the required bits; with 0 in the column this check asks for nothing.
        QCOMPARE(menu.editFlags & editFlagsSet, editFlagsSet);
        // Bits 0 to 6 may be set, which is what 0x7f covers; a value such as 0x80 would fail.
        QCOMPARE(menu.editFlags & ~0x7f, 0);
        QCOMPARE(menu.link, link);

        // The menu is found as a child of the view. It holds three actions because the separator
        // counts as one.
        auto* popup = m_view->findChild<QMenu*>();
        QVERIFY(popup);
        const QList<QAction*> actions = popup->actions();
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions[1]->isSeparator());
        QVERIFY(!actions[2]->isEnabled());
        // Triggering the action directly runs the callback without depending on where the menu is
        // on the screen.
        actions[0]->trigger();
        QCOMPARE(m_delegate.menuActionPage, m_view->page());
        // Leaves no open menu behind for the next row.
        popup->close();
    }

    // The rows use different scan codes, so the recorded value shows that the right event arrived,
    // and they cover both answers of the delegate.
    void keyPressesGoToTheDelegateFirst_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<bool>("keep");
        QTest::newRow("F5 passed on") << int(Qt::Key_F5) << quint32(71) << false;
        QTest::newRow("F11 kept from the page") << int(Qt::Key_F11) << quint32(95) << true;
    }

    // Sends a press and a release and checks both sides: what the delegate recorded and what the
    // page saw.
    void keyPressesGoToTheDelegateFirst()
    {
        QFETCH(int, key);
        QFETCH(quint32, scanCode);
        QFETCH(bool, keep);
        loadControls();
        m_delegate.keepKeys = keep;
        // The page counts keydown events only, so a release does not change the number. The field
        // is focused so that the keys have a target in the document.
        js(QStringLiteral("window.keys = []; addEventListener('keydown', function (e) { keys.push(e.key); });"
                          "document.getElementById('text').focus();"));
        // This constructor takes the native scan code; the shorter one would leave it at 0 and the
        // delegate's record could not be checked.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(BrowserTest::focusProxy(m_view), &press);
        QCoreApplication::sendEvent(BrowserTest::focusProxy(m_view), &release);
        // One entry for two events: the press is reported and the release is not.
        QCOMPARE(m_delegate.keys, QList<quint32>{scanCode});
        if (keep) {
            // The same key let through reaches the page after the kept one would have.
            m_delegate.keepKeys = false;
            QCoreApplication::sendEvent(BrowserTest::focusProxy(m_view), &press);
            QCoreApplication::sendEvent(BrowserTest::focusProxy(m_view), &release);
            VLO_TRY_VERIFY(js(QStringLiteral("keys.length")).toInt() > 0);
            // Both presses reaching the page would make the count 2, so 1 stands for the second
            // press alone.
            QCOMPARE(js(QStringLiteral("keys.length")).toInt(), 1);
        } else {
            VLO_TRY_COMPARE(js(QStringLiteral("keys.length")).toInt(), 1);
        }
    }

    // Both ways of closing must give the same signals, whether the request starts in the page or
    // at the widget.
    void closingSignalsOnce_data()
    {
        QTest::addColumn<bool>("fromPage");
        QTest::newRow("page calls window.close") << true;
        QTest::newRow("window closed") << false;
    }

    void closingSignalsOnce()
    {
        QFETCH(bool, fromPage);
        // Owns the pop-up and deletes it at the end of the test, so the pop-up needs no cleanup of
        // its own.
        QWidget owner;
        // With embedded false the view is a window although it has a parent.
        auto* popup = new QCefWebView(&owner, false, 1);
        QVERIFY(popup->isWindow());
        QSignalSpy closeWidget(popup, &QCefWebView::sigCloseWidget);
        QSignalSpy windowClosed(popup->page(), &QCefWebPage::windowClosed);
        popup->setUrlValue(QUrl(QStringLiteral("qrc:/pages/blank.html")));
        // The spy is connected before show(), since showing is what starts the load.
        QSignalSpy loaded(BrowserTest::engine(popup), &QWebEnginePage::loadFinished);
        // The URL waits for the window to show: the engine was asked for nothing.
        QCOMPARE(BrowserTest::engine(popup)->requestedUrl(), QUrl());
        QCOMPARE(loaded.size(), 0);
        popup->show();
        QVERIFY(loaded.wait(VloWait::kWaitMs));
        if (fromPage)
            BrowserTest::eval(popup, QStringLiteral("window.close()"));
        else
            popup->close();
        // A close asked for by the page arrives later through the engine, so this is polled;
        // closing the widget has signalled already.
        VLO_TRY_COMPARE(closeWidget.size(), 1);
        // No wait is needed here, because closeEvent() emits windowClosed directly after
        // sigCloseWidget.
        QCOMPARE(windowClosed.size(), 1);
        // The page's answer comes after any further close request it had sent.
        QCOMPARE(BrowserTest::eval(popup, QStringLiteral("1 + 1")).toInt(), 2);
        QCOMPARE(closeWidget.size(), 1);
    }

    // Runs the commands as a chain in which each step needs the previous one: select, delete,
    // undo. Every result is read back from the document, as the commands return nothing.
    void editingCommands()
    {
        loadControls();
        js(QStringLiteral("document.getElementById('text').focus();"));
        m_view->page()->selectAll();
        // The field holds "abc", so a full selection runs from 0 to 3 and its length is 3.
        VLO_TRY_COMPARE(js(QStringLiteral("(function () { var e = document.getElementById('text');"
                                          " return e.selectionEnd - e.selectionStart; })()"))
                            .toInt(),
                        3);
        m_view->page()->doDelete();
        VLO_TRY_COMPARE(js(QStringLiteral("document.getElementById('text').value")).toString(), QString());
        // Getting "abc" back shows that the scripted delete is part of the editor's undo history.
        m_view->page()->undo();
        VLO_TRY_COMPARE(js(QStringLiteral("document.getElementById('text').value")).toString(),
                        QStringLiteral("abc"));
        // The page's runJavaScript() gives no result, so the script leaves a visible trace in the
        // title.
        m_view->page()->runJavaScript(QStringLiteral("document.title = 'ran'"));
        VLO_TRY_COMPARE(BrowserTest::engine(m_view)->title(), QStringLiteral("ran"));
    }
};

// The moc output is included after this because a class with Q_OBJECT is defined in a source file
// here.
VLO_BROWSER_TEST_MAIN(TestBrowserHooks)
#include "tst_browserhooks.moc"
