#include "BrowserTestSupport.h"
#include "QCefWebPage.h"
#include "VloWait.h"

// The page tells the browser when keyboard focus moves between editable and non-editable
// elements; QCefWebPage signals changes only, starting from "not editable".
class TestFocusNotice : public QObject
{
    Q_OBJECT
private:
    QCefWebView* m_view = nullptr;

    // One focus step: an element id of the page, "frame:<id>" inside the same-origin frame, or
    // "clear" to blur whatever has focus.
    void step(const QString& target)
    {
        QString script;
        if (target == QLatin1String("clear"))
            script = QStringLiteral("document.activeElement.blur();");
        else if (target.startsWith(QLatin1String("frame:")))
            script = QStringLiteral(
                         "document.getElementById('same').contentDocument.getElementById('%1').focus();")
                         .arg(target.mid(6));
        else
            script = QStringLiteral("document.getElementById('%1').focus();").arg(target);
        BrowserTest::eval(m_view, script);
        // A query sent after the deferred check that follows a focus loss travels behind any
        // notice over the same channel: once it is answered (it fails, as no handler is set),
        // the browser has had every notice of this step.
        BrowserTest::eval(m_view,
                          QStringLiteral("window.stepDone = false; setTimeout(function () {"
                                         " var done = function () { stepDone = true; };"
                                         " cefQuery({request: 'step', onSuccess: done, onFailure: done});"
                                         "}, 0);"));
        VLO_TRY_VERIFY2(BrowserTest::eval(m_view, QStringLiteral("stepDone")).toBool(),
                        qPrintable("no answer after the step to " + target));
    }

private slots:
    void initTestCase()
    {
        m_view = new QCefWebView;
        m_view->resize(600, 500);
        m_view->show();
        m_view->activateWindow();
        m_view->setFocus();
    }

    void cleanupTestCase() { delete m_view; }

    void changesOnly_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QVariantList>("signalled");
        const QVariant on = true;
        const QVariant off = false;
        QTest::newRow("first editable") << QStringList{"text"} << QVariantList{on};
        QTest::newRow("editable to editable") << QStringList{"text", "area", "editor"} << QVariantList{on};
        QTest::newRow("editable to button") << QStringList{"text", "button"} << QVariantList{on, off};
        QTest::newRow("focus cleared") << QStringList{"area", "clear"} << QVariantList{on, off};
        QTest::newRow("button at start") << QStringList{"button"} << QVariantList{};
        QTest::newRow("read-only and checkbox") << QStringList{"readonly", "check", "link"} << QVariantList{};
        QTest::newRow("button then editor then button")
            << QStringList{"button", "editor", "link", "text"} << QVariantList{on, off, on};
        QTest::newRow("into the same-origin frame") << QStringList{"frame:inner"} << QVariantList{on};
        QTest::newRow("frame back to the page")
            << QStringList{"frame:inner", "text", "button"} << QVariantList{on, off};
    }

    void changesOnly()
    {
        QFETCH(QStringList, steps);
        QFETCH(QVariantList, signalled);
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/controls.html"))));
        VLO_TRY_VERIFY(
            BrowserTest::eval(m_view, QStringLiteral("!!document.getElementById('same').contentDocument"
                                                     " && !!document.getElementById('same').contentDocument"
                                                     ".getElementById('inner')"))
                .toBool());
        QSignalSpy spy(m_view->page(), &QCefWebPage::sigFocusedNodeChanged);
        for (const QString& target : steps)
            step(target);
        QVariantList seen;
        for (const QList<QVariant>& arguments : spy)
            seen << arguments.first();
        QCOMPARE(seen, signalled);
    }

    void newDocumentEndsEditableFocus()
    {
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/controls.html"))));
        QSignalSpy spy(m_view->page(), &QCefWebPage::sigFocusedNodeChanged);
        step(QStringLiteral("text"));
        QCOMPARE(spy.size(), 1);
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        VLO_TRY_COMPARE(spy.size(), 2);
        QCOMPARE(spy.last().first().toBool(), false);
    }
};

VLO_BROWSER_TEST_MAIN(TestFocusNotice)
#include "tst_focusnotice.moc"
