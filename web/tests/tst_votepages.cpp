/*
 * Checks what count.html and answer_list.html show, which queries they send and which calls reach
 * the fake functions behind them. One browser view is created before the first test and shared by
 * all of them, while the fake's data is reset before each test. A test therefore sets its answers
 * first, loads the page, waits for the replies and then reads the page through jQuery. After the
 * last test, the requests gathered over the whole run are checked.
 */
#include "BrowserTestSupport.h"
#include "FakePageFunctions.h"
#include "PageTestView.h"

#include <QWebEnginePage>

namespace {
const QString kRoot = QStringLiteral("qrc://resources/");
}

// The vote statistics and the answer table.
class TestVotePages : public QObject
{
    Q_OBJECT

    PageTestView* m_page = nullptr;

    // Needs m_page, so it works only between initTestCase() and cleanupTestCase().
    QVariant js(const QString& script) { return m_page->js(script); }
    // Returns the text of each matched element in page order; get() turns the jQuery object into a
    // plain array that converts to a string list. The selector lands inside single quotes, so it
    // must not contain one itself.
    QStringList texts(const QString& selector)
    {
        return js(QStringLiteral("$('%1').map(function () { return $(this).text(); }).get()").arg(selector))
            .toStringList();
    }
    // jQuery answers true if at least one match is visible and false if nothing matches, so a
    // negated check also passes for an element that does not exist.
    bool visible(const QString& selector)
    {
        return js(QStringLiteral("$('%1').is(':visible')").arg(selector)).toBool();
    }
    QString url() { return m_page->engine()->url().toString(); }

private slots:
    void initTestCase() { m_page = new PageTestView(QSize(760, 1080)); }
    // Qt Test runs this before every test function and every data row, so answers set by one test
    // do not leak into the next.
    void init() { FakePageFunctions::reset(); }
    void cleanupTestCase()
    {
        // Shows that requests are being recorded at all; without it, the empty list expected next
        // would prove nothing.
        QVERIFY(m_page->requestedUrls().contains(QUrl(kRoot + "lib/jquery.min.js")));
        QCOMPARE(m_page->outsideRequests(), QList<QUrl>());
        delete m_page;
    }

    void chartAndRows()
    {
        // Six options, each chosen by a different number of pens; pen 9 chose two options.
        const char* answers[] = {"A", "A", "B", "C", "D", "E", "F", "F", "AF"};
        // Pens count from 1, the array from 0. A is chosen by pens 1, 2 and 9, F by pens 7, 8 and
        // 9, the rest by one pen each: ten choices from nine pens.
        for (int pen = 1; pen <= 9; ++pen)
            FakePageFunctions::setVoteAnswer(pen, answers[pen - 1]);
        QVERIFY(m_page->load(kRoot + "count.html"));
        QVERIFY(m_page->waitForAnswers(1));
        // Comparing the whole lists also proves that loading the page asks exactly once.
        QCOMPARE(m_page->queries(), QStringList{"requestchoiseresult:"});
        QCOMPARE(FakePageFunctions::calls(), QStringList{"voteResult()"});
        QVERIFY(!visible("#noResult"));

        QCOMPARE(texts("#rows .option"), (QStringList{"A", "B", "C", "D", "E", "F"}));
        QCOMPARE(texts("#rows .count"), (QStringList{"3人", "1人", "1人", "1人", "1人", "3人"}));
        // Computed styles come back as rgb() whatever the style sheet wrote. They are the first
        // six chart colours checked below: #c92736 is rgb(201, 39, 54), so rows and pie slices
        // match.
        QCOMPARE(
            js("$('#rows .chip').map(function () { return getComputedStyle(this).backgroundColor; }).get()")
                .toStringList(),
            (QStringList{"rgb(201, 39, 54)", "rgb(44, 70, 83)", "rgb(88, 161, 167)", "rgb(218, 126, 105)",
                         "rgb(238, 130, 238)", "rgb(255, 0, 255)"}));

        // getOption() returns title, tooltip, legend and series as arrays, hence the [0]. The
        // script picks out only plain values, which convert to a QVariantMap, and joins each data
        // point into one string such as A=3.
        const QVariantMap option =
            js("(function () { var o = "
               "echarts.getInstanceByDom(document.getElementById('chart')).getOption();"
               "return {title: o.title[0].text, formatter: o.tooltip[0].formatter, legendLeft: "
               "o.legend[0].left,"
               "legendBottom: o.legend[0].bottom, radius: o.series[0].radius, center: o.series[0].center,"
               "type: o.series[0].type, colours: o.color.slice(0, 7),"
               "data: o.series[0].data.map(function (d) { return d.name + '=' + d.value; })}; })()")
                .toMap();
        QCOMPARE(option.value("title").toString(), QStringLiteral("答题情况统计"));
        // ECharts fills in the series name, the slice name, its value and its percentage; A with 3
        // of 10 choices would read 30%.
        QCOMPARE(option.value("formatter").toString(), QStringLiteral("{a} <br/>{b} : {c} ({d}%)"));
        QCOMPARE(option.value("legendLeft").toString(), QStringLiteral("center"));
        QCOMPARE(option.value("legendBottom").toInt(), 0);
        QCOMPARE(option.value("type").toString(), QStringLiteral("pie"));
        QCOMPARE(option.value("radius").toString(), QStringLiteral("65%"));
        QCOMPARE(option.value("center").toStringList(), (QStringList{"50%", "50%"}));
        // Seven colours are compared although only six options are in use, so the palette is
        // checked one entry past the data.
        QCOMPARE(option.value("colours").toStringList(),
                 (QStringList{"#c92736", "#2c4653", "#58a1a7", "#da7e69", "#EE82EE", "#FF00FF", "#9932CC"}));
        QCOMPARE(option.value("data").toStringList(),
                 (QStringList{"A=3", "B=1", "C=1", "D=1", "E=1", "F=3"}));
    }

    void noAnswers_data()
    {
        // Both rows must lead to the same page: a missing block and a block nobody answered look
        // alike to the teacher.
        QTest::addColumn<bool>("hasBlock");
        QTest::newRow("no vote block") << false;
        QTest::newRow("a block without answers") << true;
    }
    void noAnswers()
    {
        QFETCH(bool, hasBlock);
        // init() has just reset the fake, so no pen has an answer in either row and only this flag
        // differs.
        FakePageFunctions::canned().hasVote = hasBlock;
        QVERIFY(m_page->load(kRoot + "count.html"));
        QVERIFY(m_page->waitForAnswers(1));
        QVERIFY(visible("#noResult"));
        QVERIFY(!visible("#chart"));
        QCOMPARE(texts("#noResult p"), (QStringList{"题太难啦!!!", "还没有学生提交答案"}));
        QCOMPARE(js("$('#noResult img').attr('src')").toString(), QStringLiteral("history/img/none.png"));
        QCOMPARE(js("$('#rows li').length").toInt(), 0);
    }

    void refreshAsksForANewBlockOnly()
    {
        FakePageFunctions::setVoteAnswer(1, "B");
        QVERIFY(m_page->load(kRoot + "count.html"));
        QVERIFY(m_page->waitForAnswers(1));
        QCOMPARE(js("$('#refreshButton').text()").toString(), QStringLiteral("刷新"));
        QVERIFY(m_page->click("#refreshButton"));
        // The load caused the first query and the refresh the second, so 2 is the total since the
        // load.
        QVERIFY(m_page->waitForAnswers(2));
        QCOMPARE(m_page->queries().last(), QStringLiteral("requestRefreshVoteResult:"));
        QCOMPARE(FakePageFunctions::calls().last(), QStringLiteral("refreshvoteresult()"));
        // The page keeps what it showed; the program reloads it when the new block is in.
        QCOMPARE(url(), kRoot + "count.html");
        QCOMPARE(texts("#rows .count"), QStringList{"1人"});
    }

    void switchBetweenChartAndTable()
    {
        // Covers a single choice, an empty answer with markup in the name, and a double choice.
        // Three rows are also the fewest that can show alternating shades.
        FakePageFunctions::canned().voteTable = {{"李雷", "A"}, {"<i>韩梅梅</i>", ""}, {"王五", "BD"}};
        QVERIFY(m_page->load(kRoot + "count.html"));
        QVERIFY(m_page->waitForAnswers(1));
        QCOMPARE(js("$('#switchButton').text()").toString(), QStringLiteral("切换"));
        QVERIFY(m_page->click("#switchButton"));
        // The click starts a navigation that finishes later, so the new address has to be awaited
        // before anything is read from the page.
        QVERIFY2(m_page->waitForUrl(kRoot + "answer_list.html"), qPrintable(url()));
        // The count runs on here, because the page changed through its own button and not through
        // load(): one answer for the chart, one for the table.
        QVERIFY(m_page->waitForAnswers(2));
        QCOMPARE(m_page->queries().last(), QStringLiteral("requestVoteTable:"));
        QCOMPARE(js("$('#title').text()").toString(), QStringLiteral("学生答案列表"));
        QCOMPARE(texts("#answers th"), (QStringList{"学生姓名", "选择答案"}));
        // Joins the cells of each row with a bar, so an empty answer leaves a trailing one. The
        // tags must come back as text; had the page taken them as markup, text() would return the
        // name without them.
        QCOMPARE(js("$('#answers tbody tr').map(function () { return $(this).children().map(function () {"
                    "return $(this).text(); }).get().join('|'); }).get()")
                     .toStringList(),
                 (QStringList{"李雷|A", "<i>韩梅梅</i>|", "王五|BD"}));
        // outerHeight() includes padding and border, so this is the full height of a row.
        QCOMPARE(
            js("$('#answers tbody tr').map(function () { return $(this).outerHeight(); }).get()").toList(),
            (QVariantList{30, 30, 30}));
        const QStringList shades = js("$('#answers tbody tr').map(function () { return "
                                      "getComputedStyle(this).backgroundColor; }).get()")
                                       .toStringList();
        QCOMPARE(shades.size(), 3);
        QVERIFY(shades[0] == shades[2] && shades[0] != shades[1]);

        // The table page has a button with the same id that leads back to the chart.
        QVERIFY(m_page->click("#switchButton"));
        QVERIFY2(m_page->waitForUrl(kRoot + "count.html"), qPrintable(url()));
    }
};

VLO_BROWSER_TEST_MAIN(TestVotePages)
#include "tst_votepages.moc"
