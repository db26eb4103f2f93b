#include "BrowserTestSupport.h"

// BrowserTest::load, which every page test starts from: it returns once the page is ready for the
// test's scripts, its ready handlers run however late after the page has loaded.
class TestBrowserPageLoad : public QObject
{
    Q_OBJECT
private slots:
    void readyForScripts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("script");
        QTest::newRow("without jQuery") << "blank.html"
                                        << "document.readyState === 'complete'";
        QTest::newRow("ready handlers after the load")
            << "lateready.html"
            << "document.getElementById('button').click(); window.clicked === true";
    }
    void readyForScripts()
    {
        QFETCH(QString, page);
        QFETCH(QString, script);
        QCefWebView view;
        QVERIFY(BrowserTest::load(&view, QUrl(QStringLiteral("qrc:/pages/") + page)));
        QVERIFY(BrowserTest::eval(&view, script).toBool());
    }
};

VLO_BROWSER_TEST_MAIN(TestBrowserPageLoad)
#include "tst_browserpageload.moc"
