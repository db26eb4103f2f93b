/*
 * Sends queries from real pages through window.cefQuery and follows them to the handler set with
 * QCefSetQueryHandler and back to the page's callbacks. The handler records each request in
 * m_requests and passes the call to m_answer, which a test swaps to echo, fail, keep the reply or
 * run a nested event loop. On the page, the callbacks given by startQuery() add to window.log,
 * which pageLog() reads. init() resets both sides before each test and data row. Answers arrive
 * asynchronously, so the tests wait for them, and a later query often serves as proof that
 * whatever was sent before it has arrived.
 */
#include "BrowserTestSupport.h"
#include "QCefQuery.h"
#include "QCefWebPage.h"
#include "TinyHttpServer.h"
#include "VloWait.h"

#include <QList>

// window.cefQuery and window.cefQueryCancel in real pages, answered by the program's handler.
class TestQueryRouter : public QObject
{
    Q_OBJECT
private:
    QCefWebView* m_view = nullptr;
    QStringList m_requests;       // what the handler was asked, in order
    QList<QCefQueryReply> m_kept; // replies the handler keeps to answer later
    // init() sets this back to the echo before each test and data row, so a test may replace it
    // freely.
    QCefQueryHandler m_answer;    // what the handler does after recording
    // The test function init() last prepared a page for, which tells a further data row from a new
    // function.
    QByteArray m_lastFunction;

    QVariant js(const QString& script) { return BrowserTest::eval(m_view, script); }

    // Starts a query from the page whose outcomes collect in window.log.
    QVariant startQuery(const QString& request, bool persistent = false, const QString& frame = QString())
    {
        // In a frame just the cefQuery function is the frame's; the callbacks belong to the top
        // page, so the outcome still lands in the top page's log. The frame must be of the same
        // origin for the script to reach into it.
        const QString target = frame.isEmpty()
                                   ? QStringLiteral("window")
                                   : QStringLiteral("document.getElementById('%1').contentWindow").arg(frame);
        // The call comes last in the script, so its value, the query's id, is what js() returns.
        // Percent-encoding lets quotes, backslashes, line breaks and Chinese text pass through the
        // script literal unharmed. The three texts go into one arg() call because that fills the
        // markers in a single pass: the %22 of an encoded quote is not mistaken for a marker.
        return js(QStringLiteral("window.log = window.log || [];"
                                 "%1.cefQuery({request: %2, persistent: %3,"
                                 " onSuccess: function (r) { log.push('ok:' + r); },"
                                 " onFailure: function (c, m) { log.push('fail:' + c + ':' + m); }});")
                      .arg(target,
                           QStringLiteral("decodeURIComponent('%1')")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(request))),
                           persistent ? QStringLiteral("true") : QStringLiteral("false")));
    }

    // The empty list stands in on a page loaded after init(), which has no log until startQuery()
    // makes one.
    QStringList pageLog() { return js(QStringLiteral("window.log || []")).toStringList(); }

private slots:
    void initTestCase()
    {
        m_view = new QCefWebView;
        m_view->resize(600, 400);
        m_view->show();
        // m_answer is looked up at each call, so a test changes the behaviour by assigning it,
        // without registering a handler again.
        QCefSetQueryHandler([this](QCefWebView* view, const QString& request, const QCefQueryReply& reply) {
            QCOMPARE(view, m_view);
            m_requests << request;
            if (m_answer)
                m_answer(view, request, reply);
        });
    }

    void init()
    {
        m_requests.clear();
        m_kept.clear();
        m_answer = [](QCefWebView*, const QString& request, const QCefQueryReply& reply) {
            reply.success(QStringLiteral("echo:") + request);
        };
        // Rows of one test share the page; each test function starts on a fresh one.
        const QUrl controls(QStringLiteral("qrc:/pages/controls.html"));
        // A further data row finds the same function name and the controls page still open, so
        // nothing is loaded. A new function, or a test that has navigated away, gets a fresh load.
        // If that load fails, the name below is not stored and the next init() tries again.
        if (m_lastFunction != QTest::currentTestFunction() || BrowserTest::engine(m_view)->url() != controls)
            QVERIFY(BrowserTest::load(m_view, controls));
        m_lastFunction = QTest::currentTestFunction();
        // Rows that share a page would otherwise find the entries of the row before.
        js(QStringLiteral("window.log = []"));
    }

    void cleanupTestCase() { delete m_view; }

    void invalidArgumentsThrow_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        const QString object = QStringLiteral("Invalid arguments; expecting a single object");
        // Completed by the member's name and an ending, as in "Invalid arguments; object member
        // 'request' is required and must have type string".
        const QString member = QStringLiteral("Invalid arguments; object member '%1' ");
        const QString integer = QStringLiteral("Invalid arguments; expecting a single integer");
        QTest::newRow("no argument") << "cefQuery()" << object;
        QTest::newRow("two objects") << "cefQuery({request: 'a'}, {request: 'b'})" << object;
        QTest::newRow("string") << "cefQuery('a')" << object;
        QTest::newRow("null") << "cefQuery(null)" << object;
        QTest::newRow("no request") << "cefQuery({})"
                                    << member.arg("request") + "is required and must have type string";
        QTest::newRow("number request")
            << "cefQuery({request: 5})" << member.arg("request") + "is required and must have type string";
        // The callbacks and the persistent flag are checked when given; handlerCallsNeverNest()
        // leaves out onFailure and persistent without an error.
        QTest::newRow("onSuccess text") << "cefQuery({request: 'a', onSuccess: 'x'})"
                                        << member.arg("onSuccess") + "must have type function";
        QTest::newRow("onFailure number") << "cefQuery({request: 'a', onFailure: 1})"
                                          << member.arg("onFailure") + "must have type function";
        QTest::newRow("persistent number") << "cefQuery({request: 'a', persistent: 1})"
                                           << member.arg("persistent") + "must have type boolean";
        QTest::newRow("cancel nothing") << "cefQueryCancel()" << integer;
        QTest::newRow("cancel text") << "cefQueryCancel('1')" << integer;
        QTest::newRow("cancel fraction") << "cefQueryCancel(1.5)" << integer;
        // 4294967296 is 2 to the power 32 and would become 0 if cut to 32 bits, so it has to be
        // refused and not converted.
        QTest::newRow("cancel beyond 32 bits") << "cefQueryCancel(4294967296)" << integer;
        QTest::newRow("cancel two") << "cefQueryCancel(1, 2)" << integer;
    }

    void invalidArgumentsThrow()
    {
        QFETCH(QString, call);
        QFETCH(QString, message);
        // A call that throws nothing yields 'no error', which cannot match the expected text
        // below.
        const QString thrown =
            js(QStringLiteral("(function () { try { %1; return 'no error'; }"
                              " catch (e) { return (e instanceof Error ? 'Error: ' : '') + e.message; } })()")
                   .arg(call))
                .toString();
        QCOMPARE(thrown, QStringLiteral("Error: ") + message);
        // A sound query made afterwards reaches the handler after anything the call had sent.
        startQuery(QStringLiteral("after"));
        VLO_TRY_VERIFY(!m_requests.isEmpty());
        QCOMPARE(m_requests, QStringList{QStringLiteral("after")});
    }

    void functionsCannotBeReplaced()
    {
        // Outside strict mode, assigning to or deleting a protected property fails silently, so
        // the types read afterwards show whether the functions survived.
        QCOMPARE(js(QStringLiteral("window.cefQuery = null; delete window.cefQueryCancel;"
                                   "[typeof cefQuery, typeof cefQueryCancel].join()"))
                     .toString(),
                 QStringLiteral("function,function"));
        // Object.keys lists enumerable properties, so a count of 0 means that a page looping over
        // window does not come across the functions.
        QCOMPARE(js(QStringLiteral(
                        "Object.keys(window).filter(function (k) { return /cefQuery/.test(k); }).length"))
                     .toInt(),
                 0);
        // The channel stays the router's.
        QCOMPARE(js(QStringLiteral("window.qt = null; typeof QWebChannel + ',' + typeof qt")).toString(),
                 QStringLiteral("undefined,object"));
        // A full round trip shows that the attempt to clear window.qt did not cut the channel.
        startQuery(QStringLiteral("still"));
        VLO_TRY_COMPARE(pageLog(), QStringList{QStringLiteral("ok:echo:still")});
    }

    void roundTripKeepsText_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("request word") << "requestplaycontent:12:3";
        QTest::newRow("quotes and backslash") << "say \"hi\" and 'bye' \\ end";
        QTest::newRow("chinese") << QStringLiteral("searchknowledgeinfo:分数的加法");
        // The emoji takes two UTF-16 units in QString and in JavaScript alike, and both must
        // arrive together.
        QTest::newRow("emoji and newline") << QStringLiteral("line one\nline two \U0001F600");
        QTest::newRow("empty") << "";
    }

    void roundTripKeepsText()
    {
        QFETCH(QString, request);
        // The same text is sent twice to show that equal requests stay separate queries, each with
        // its own id and answer.
        const QVariant first = startQuery(request);
        const QVariant second = startQuery(request);
        QVERIFY(first.toInt() > 0);
        // Compared with the first id and not with a fixed number, because rows share the page and
        // its ids keep counting.
        QCOMPARE(second.toInt(), first.toInt() + 1);
        VLO_TRY_COMPARE(pageLog().size(), 2);
        QCOMPARE(m_requests, QStringList({request, request}));
        QCOMPARE(pageLog().first(), QStringLiteral("ok:echo:") + request);
    }

    void failuresReachThePage()
    {
        // The first answer closes a query that is not persistent, so the success() after it
        // returns false and adds nothing to the page's log.
        m_answer = [](QCefWebView*, const QString&, const QCefQueryReply& reply) {
            QVERIFY(reply.failure(-1019, QStringLiteral("读取失败 \"x\"")));
            QVERIFY(!reply.success(QStringLiteral("late")));
        };
        startQuery(QStringLiteral("getplayconntent:1:2"));
        VLO_TRY_COMPARE(pageLog(), QStringList{QStringLiteral("fail:-1019:读取失败 \"x\"")});

        // With no handler set the page is still answered, with code -1. Just the code is compared,
        // not the message.
        QCefSetQueryHandler(QCefQueryHandler());
        startQuery(QStringLiteral("nobody"));
        VLO_TRY_COMPARE(pageLog().size(), 2);
        QVERIFY(pageLog().last().startsWith(QStringLiteral("fail:-1:")));
        // init() resets m_answer but not the registered handler, so it must be put back here for
        // the tests that follow.
        initTestCase_handlerAgain();
    }

    void persistentAndCancelled()
    {
        // The replies are kept in order of arrival: 0 is the persistent query, 1 the single one
        // and 2 the one to be cancelled.
        m_answer = [this](QCefWebView*, const QString&, const QCefQueryReply& reply) { m_kept << reply; };
        const int persistentId = startQuery(QStringLiteral("progress"), true).toInt();
        startQuery(QStringLiteral("once"));
        const int cancelledId = startQuery(QStringLiteral("cancelled")).toInt();
        // All three must have reached the handler before the cancelling starts, or there would be
        // no reply to watch.
        VLO_TRY_COMPARE(m_kept.size(), 3);
        QVERIFY(m_kept[0].isPersistent());
        // The first cancel finds the query open and returns true; the second finds it gone and
        // returns false.
        QCOMPARE(
            js(QStringLiteral("[cefQueryCancel(%1), cefQueryCancel(%1)].join()").arg(cancelledId)).toString(),
            QStringLiteral("true,false"));
        // The page knows of the cancel at once, but the program learns of it later, so the reply's
        // state is polled.
        VLO_TRY_VERIFY(!m_kept[2].isActive());
        QVERIFY(!m_kept[2].success(QStringLiteral("too late")));

        // A persistent query takes answer after answer, while the single one below is closed by
        // its first.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(m_kept[0].success(QString::number(i)));
        QVERIFY(m_kept[1].success(QStringLiteral("one")));
        QVERIFY(!m_kept[1].success(QStringLiteral("two")));
        VLO_TRY_COMPARE(pageLog().size(), 4);
        // The answers reach the page in the order they were given, across both queries.
        QCOMPARE(pageLog(), QStringList({"ok:1", "ok:2", "ok:3", "ok:one"}));

        js(QStringLiteral("cefQueryCancel(%1)").arg(persistentId));
        VLO_TRY_VERIFY(!m_kept[0].isActive());
        QVERIFY(!m_kept[0].success(QStringLiteral("4")));
        // A later query's answer reaches the page after anything the refused one had sent.
        startQuery(QStringLiteral("after"));
        VLO_TRY_COMPARE(m_kept.size(), 4);
        QVERIFY(m_kept[3].success(QStringLiteral("after")));
        // The log grows from four entries to five. Had the refused "4" got through, it would have
        // come before "after" and made the fifth entry.
        VLO_TRY_COMPARE(pageLog().size(), 5);
        QCOMPARE(pageLog().last(), QStringLiteral("ok:after"));
    }

    void earlyQueryWaitsForTheChannel()
    {
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/early.html"))));
        // The page makes this query itself and keeps the outcome in its own variables, so
        // startQuery() and window.log play no part.
        VLO_TRY_COMPARE(js(QStringLiteral("earlyLog")).toStringList(),
                        QStringList{QStringLiteral("ok:echo:early")});
        QCOMPARE(js(QStringLiteral("earlyId")).toInt(), 1);
    }

    void navigationDropsQueries()
    {
        m_answer = [this](QCefWebView*, const QString&, const QCefQueryReply& reply) { m_kept << reply; };
        // Persistent, so that no answer of its own could end it and the navigation must.
        startQuery(QStringLiteral("slow"), true);
        VLO_TRY_COMPARE(m_kept.size(), 1);
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
        VLO_TRY_VERIFY(!m_kept[0].isActive());
        QVERIFY(!m_kept[0].success(QStringLiteral("for the old page")));
        // The new document's ids start again; the old reply cannot reach them.
        m_answer = [](QCefWebView*, const QString& request, const QCefQueryReply& reply) {
            reply.success(request);
        };
        // Id 1 shows that each document counts its own queries from the start.
        QCOMPARE(startQuery(QStringLiteral("new")).toInt(), 1);
        VLO_TRY_COMPARE(pageLog(), QStringList{QStringLiteral("ok:new")});
    }

    void onlyQrcPagesReachTheHandler()
    {
        TinyHttpServer server;
        // The functions exist on a page served over HTTP too, but a query there is answered with a
        // failure and does not reach the handler.
        QVERIFY(BrowserTest::load(m_view, server.url(QStringLiteral("/outside"))));
        startQuery(QStringLiteral("getslthwlist:"));
        VLO_TRY_COMPARE(pageLog().size(), 1);
        QVERIFY2(pageLog().first().startsWith(QStringLiteral("fail:-1:")), qPrintable(pageLog().first()));
        // Checked after the failure has arrived, when the query is over and can no longer turn up
        // late.
        QVERIFY(m_requests.isEmpty());
    }

    void framesGoThroughTheTopFrame()
    {
        // The frame loads on its own schedule, so its function is awaited before it is called.
        VLO_TRY_VERIFY(
            js(QStringLiteral("typeof document.getElementById('same').contentWindow.cefQuery")).toString() ==
            QStringLiteral("function"));
        startQuery(QStringLiteral("from the same origin"), false, QStringLiteral("same"));
        VLO_TRY_COMPARE(pageLog(), QStringList{QStringLiteral("ok:echo:from the same origin")});
        QCOMPARE(m_requests, QStringList{QStringLiteral("from the same origin")});
        // A frame of another origin cannot reach the top frame: its query fails at once.
        VLO_TRY_COMPARE(js(QStringLiteral("frameLog")).toStringList().size(), 1);
        QVERIFY2(js(QStringLiteral("frameLog[0]")).toString().startsWith(QStringLiteral("fail:-1:")),
                 qPrintable(js(QStringLiteral("frameLog[0]")).toString()));
    }

    void handlerCallsNeverNest()
    {
        int depth = 0;
        int deepest = 0;
        // Counts the handler calls in progress; a second call starting inside the first would
        // raise deepest to 2.
        m_answer = [&](QCefWebView*, const QString& request, const QCefQueryReply& reply) {
            deepest = qMax(deepest, ++depth);
            if (request == QLatin1String("dialog")) {
                // A modal dialog runs its own event loop while the page sends more queries.
                js(QStringLiteral("cefQuery({request: 'second', onSuccess: function (r) { log.push(r); }});"
                                  "cefQuery({request: 'third', onSuccess: function (r) { log.push(r); }});"));
                // The 200 ms give the two new queries time to arrive while the first call is still
                // open. They have to wait until it returns.
                QEventLoop loop;
                QTimer::singleShot(200, &loop, &QEventLoop::quit);
                loop.exec();
            }
            reply.success(request);
            --depth;
        };
        js(QStringLiteral(
            "window.log = []; cefQuery({request: 'dialog', onSuccess: function (r) { log.push(r); }});"));
        VLO_TRY_COMPARE(pageLog().size(), 3);
        // "dialog" is answered after its event loop ends, so nested calls would have put "second"
        // and "third" ahead of it.
        QCOMPARE(pageLog(), QStringList({"dialog", "second", "third"}));
        QCOMPARE(m_requests, QStringList({"dialog", "second", "third"}));
        QCOMPARE(deepest, 1);
    }

private:
    // Kept out of the private slots, since Qt Test would run it as a test of its own there.
    void initTestCase_handlerAgain()
    {
        QCefSetQueryHandler([this](QCefWebView* view, const QString& request, const QCefQueryReply& reply) {
            m_requests << request;
            if (m_answer)
                m_answer(view, request, reply);
        });
    }
};

VLO_BROWSER_TEST_MAIN(TestQueryRouter)
#include "tst_queryrouter.moc"
