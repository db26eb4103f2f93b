/*
 * Puts a web view in a real X window, has the external xdotool program press F5 and F11, and
 * compares the codes the view's event delegate receives. The keys travel through the X server to
 * the focused window, so the page must be loaded and the focus settled before the first press.
 */
#include "BrowserTestSupport.h"
#include "QCefBrowserEventDelegate.h"
#include "QCefWebPage.h"
#include "VloWait.h"

#include <QKeyEvent>
#include <QProcess>

namespace {
class KeyDelegate : public QCefBrowserEventDelegate
{
public:
    QList<quint32> scanCodes;
    bool onBeforeKeyEvent(QKeyEvent* event) override
    {
        scanCodes << event->nativeScanCode();
        return false;
    }
};
} // namespace

// Real key presses from the X server (xdotool) reach the delegate with their X11 keycodes.
class TestBrowserKeys : public QObject
{
    Q_OBJECT
private:
    static bool xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        // A start that fails or a run past the time limit makes waitForFinished() false, so the
        // exit code is read only after a real end.
        return process.waitForFinished(VloWait::kChildWaitMs) && process.exitCode() == 0;
    }

private slots:
    void functionKeysByScanCode()
    {
        KeyDelegate delegate;
        QCefWebView view;
        view.page()->setEventDelegate(&delegate);
        view.resize(640, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/controls.html"))));
        BrowserTest::eval(&view, QStringLiteral("document.getElementById('text').focus();"));
        QVERIFY(xdotool(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(view.winId())}));
        VLO_TRY_VERIFY(BrowserTest::focusProxy(&view)->hasFocus());

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
        // 71 and 95 are the X11 keycodes of F5 and F11; the whole list is compared, so an extra or
        // repeated event fails too.
        VLO_TRY_COMPARE(delegate.scanCodes, QList<quint32>({71, 95}));
        view.page()->setEventDelegate(nullptr);
    }
};

VLO_BROWSER_TEST_MAIN(TestBrowserKeys)
#include "tst_browserkeys.moc"
