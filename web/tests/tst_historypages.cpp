/*
 * Opens the history and student pages in one shared browser view, clicks and types as a user
 * would, and compares the queries sent, the native calls they led to and the text shown. A test
 * sets the canned data, loads a page, waits for a number of answers and only then reads the page,
 * since answers arrive asynchronously. The count starts at zero with load() and runs on when a
 * link leads to another page. The view lives through the whole run, while init() empties the
 * canned data and the call log.
 */
#include "BrowserTestSupport.h"
#include "FakePageFunctions.h"
#include "PageTestView.h"
#include "VloWait.h"

#include <QDate>
#include <QWebEnginePage>

namespace {

// Ends in a slash so that page names can be appended directly.
const QString kRoot = QStringLiteral("qrc://resources/");
// Inserted as HTML, this picture would fail to load and its error handler would set
// window.injected, which tests read back. Shown as text, it sets nothing.
const std::string kMarkup = "<img src=x onerror=\"window.injected=1\">";

sSubjectInfo subject(int id, int classId, const std::string& name, const std::string& date)
{
    return {id, classId, name, date};
}

} // namespace

// Lets a list of subjects be a column of a test data table; it has to stand outside any namespace
// and before its first use.
Q_DECLARE_METATYPE(QList<sSubjectInfo>)

// The history pages and the student pages, each driven as a teacher would.
class TestHistoryPages : public QObject
{
    Q_OBJECT

    PageTestView* m_page = nullptr;

    QVariant js(const QString& script) { return m_page->js(script); }
    // Gives one string for each match in page order, and an empty list when nothing matches. The
    // selector is put between single quotes and so must not contain one.
    QStringList texts(const QString& selector)
    {
        return js(QStringLiteral("$('%1').map(function () { return $(this).text(); }).get()").arg(selector))
            .toStringList();
    }
    // False for a hidden element and also for one that does not exist.
    bool visible(const QString& selector)
    {
        return js(QStringLiteral("$('%1').is(':visible')").arg(selector)).toBool();
    }
    // An empty result stands for a closed box, so one comparison covers both the box's state and
    // its text. Text left in a hidden box is not reported.
    QString message()
    {
        return visible("#messageBox") ? js("$('#messageText').text()").toString() : QString();
    }
    QString url() { return m_page->engine()->url().toString(); }

    // The default suits a page that sends a single query when it opens.
    bool loadAndAnswer(const QString& page, int answers = 1)
    {
        return m_page->load(kRoot + page) && m_page->waitForAnswers(answers);
    }

private slots:
    void initTestCase() { m_page = new PageTestView(QSize(1000, 700)); }
    // Resets the fakes only. The page keeps its old queries, answers and pop-ups until the next
    // load().
    void init() { FakePageFunctions::reset(); }
    void cleanupTestCase()
    {
        // Libraries, styles and pictures all come from the resources.
        QVERIFY(m_page->requestedUrls().contains(QUrl(kRoot + "lib/jquery.min.js")));
        // The check before this one shows that the recorder saw requests at all; without it an
        // empty list would prove nothing.
        QCOMPARE(m_page->outsideRequests(), QList<QUrl>());
        delete m_page;
    }

    void calendarStartsOnMondayAtToday()
    {
        QVERIFY(m_page->load(kRoot + "calender.html"));
        QCOMPARE(texts(".ui-datepicker-calendar thead th"),
                 (QStringList{"一", "二", "三", "四", "五", "六", "日"}));
        const QDate today = QDate::currentDate();
        // Both dates are turned into text by the page's own engine, so its format does not matter.
        // toDateString drops the time, and script months count from 0, so March is passed as 2.
        QCOMPARE(js("$('#calendar').datepicker('getDate').toDateString()").toString(),
                 js(QStringLiteral("new Date(%1, %2, %3).toDateString()")
                        .arg(today.year())
                        .arg(today.month() - 1)
                        .arg(today.day()))
                     .toString());
        // Days of the neighbouring months fill the first and last weeks.
        QVERIFY(
            js("$('.ui-datepicker-other-month').filter(function () { return $(this).text() !== ''; }).length")
                .toInt() > 0);
        QCOMPARE(js("document.activeElement.id").toString(), QStringLiteral("searchText"));
        QCOMPARE(js("$('#searchText').attr('placeholder')").toString(), QStringLiteral("知识要点搜索..."));
        QCOMPARE(js("$('#searchText').attr('maxlength')").toString(), QStringLiteral("15"));
        // The calendar needs no native data, so the first answer counted below belongs to the
        // day's page.
        QVERIFY(m_page->queries().isEmpty());

        // A chosen day leaves with its date in full: four-digit year, two-digit month and day.
        js("$('td[data-handler=\"selectDay\"] a').filter(function () { return $(this).text() === '5'; "
           "})[0].click()");
        // Every month has a 5th. Should the last row also show the 5th of the next month, it comes
        // later in the page, so the [0] above finds this month's.
        const QString day = QDate(today.year(), today.month(), 5).toString("yyyy-MM-dd");
        QVERIFY2(m_page->waitForUrl(kRoot + "calender_subject.html?" + day), qPrintable(url()));
        QVERIFY(m_page->waitForAnswers(1)); // the day's page asked for its subjects
    }

    void subjectsOfADay_data()
    {
        QTest::addColumn<QList<sSubjectInfo>>("subjects");
        QTest::addColumn<QStringList>("rows");
        // Only the time is expected in a row: "2026-03-05 08:30:00" shows as "08:30:00", while the
        // date is the page's title. The "&" must come out as typed.
        QTest::newRow("two lessons") << QList<sSubjectInfo>{subject(4, 3, "数学", "2026-03-05 08:30:00"),
                                                            subject(9, 3, "语文 & 文学",
                                                                    "2026-03-05 10:15:00")}
                                     << QStringList{"08:30:00|数学", "10:15:00|语文 & 文学"};
        QTest::newRow("a name holding markup")
            << QList<sSubjectInfo>{subject(5, 2, kMarkup, "2026-03-05 09:00:00")}
            << QStringList{"09:00:00|" + QString::fromStdString(kMarkup)};
        QTest::newRow("no lessons") << QList<sSubjectInfo>{} << QStringList{};
    }
    void subjectsOfADay()
    {
        QFETCH(QList<sSubjectInfo>, subjects);
        QFETCH(QStringList, rows);
        FakePageFunctions::canned().subjects = {subjects.begin(), subjects.end()};
        QVERIFY(loadAndAnswer("calender_subject.html?2026-03-05"));
        // The part before the colon names the request and the rest is its argument, so
        // "getsubjectinfo:2026-03-05" ends up as requestSubjectInfo(2026-03-05).
        QCOMPARE(m_page->queries(), QStringList{"getsubjectinfo:2026-03-05"});
        QCOMPARE(FakePageFunctions::calls(), QStringList{"requestSubjectInfo(2026-03-05)"});
        QCOMPARE(js("$('#title').text()").toString(), QStringLiteral("2026-03-05"));
        QCOMPARE(js("$('#list li').map(function () { return $(this).find('.first').text() + '|' + "
                    "$(this).find('.second').text(); }).get()")
                     .toStringList(),
                 rows);
        QCOMPARE(texts("#navigation a"), (QStringList{"日期", "学科"}));
        // Adds the pictures in the list to the injected mark, so 0 means that the markup neither
        // became an element nor ran.
        QCOMPARE(js("$('#list img').length + (window.injected || 0)").toInt(), 0);
    }

    // Subject row -> knowledge points -> students, each page reading what the link carried.
    void linksCarryTheirParameters()
    {
        // Each of these signs has a meaning in a URL: "&" and "=" separate parameters, "#" starts
        // the fragment and "%" an escape. Left unencoded, the name would be cut short.
        const std::string name = "物理&化学 ?=#%";
        FakePageFunctions::canned().subjects = {subject(41, 7, name, "2026-03-05 08:00:00")};
        // The map sorts by id, so point 3 comes before point 12 although it is written second. The
        // rows checked below follow that order.
        FakePageFunctions::canned().knowledge = {{12, {"牛顿定律", "2026-03-05 08:10:00"}},
                                                 {3, {"受力分析", "2026-03-05 08:05:00"}}};
        QVERIFY(loadAndAnswer("calender_subject.html?2026-03-05"));
        QVERIFY(m_page->click("#list li"));
        // Encoding turns "&" into %26 and "#" into %23, which keeps the name in one parameter.
        const QString detail = kRoot + "subject_detail.html?SID=41&CID=7&SName=" +
                               QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(name)));
        QVERIFY2(m_page->waitForUrl(detail), qPrintable(url()));
        // The second answer is this page's own; the first was the day page's, as a click does not
        // reset the count.
        QVERIFY(m_page->waitForAnswers(2));
        QCOMPARE(js("$('#title').text()").toString(), QString::fromStdString(name));
        QCOMPARE(FakePageFunctions::calls().last(), QStringLiteral("requestKnowlegeInfo(41)"));
        QCOMPARE(texts("#list li .second"), (QStringList{"受力分析", "牛顿定律"}));
        QCOMPARE(texts("#list li .first"), (QStringList{"2026-03-05 08:05:00", "2026-03-05 08:10:00"}));
        QCOMPARE(texts("#navigation a"), (QStringList{"日期", "学科", "知识要点"}));

        // The second row is point 12. Class 7 comes from the CID of the page's own link.
        QVERIFY(m_page->click("#list li:nth-child(2)"));
        QVERIFY2(m_page->waitForUrl(kRoot + "stu_index.html?pageType=1&knowledgeId=12&classId=7"),
                 qPrintable(url()));
        QVERIFY(m_page->waitForAnswers(3));
        // The last query puts the class before the knowledge point, the other way round from the
        // link.
        QCOMPARE(m_page->queries(), (QStringList{"getsubjectinfo:2026-03-05", "getknowledgeinfo:41",
                                                 "requestspecifystuinfo:7:12"}));

        // "知识要点" and "学科" go back through the history; "日期" opens the calendar.
        QVERIFY(m_page->click("#navKnowledge"));
        // From here on only addresses are compared, as a page reached through the history may send
        // its query again.
        QVERIFY2(m_page->waitForUrl(detail), qPrintable(url()));
        QVERIFY(m_page->click("#navSubject"));
        QVERIFY2(m_page->waitForUrl(kRoot + "calender_subject.html?2026-03-05"), qPrintable(url()));
        QVERIFY(m_page->click("#navDate"));
        QVERIFY2(m_page->waitForUrl(kRoot + "calender.html"), qPrintable(url()));
    }

    void searchBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        // An empty second column means that the page must not change.
        QTest::newRow("empty") << QString() << QString();
        // The colon and the space have to be encoded as %3A and %20, and each Chinese character as
        // its three UTF-8 bytes: 力 becomes %E5%8A%9B.
        QTest::newRow("text with colon and space") << "力: 分析"
                                                   << "search_result.html?%E5%8A%9B%3A%20%E5%88%86%E6%9E%90";
    }
    void searchBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QVERIFY(m_page->load(kRoot + "calender.html"));
        // The text is placed between single quotes, so a row must not contain one.
        js(QStringLiteral("$('#searchText').val(%1)").arg("'" + typed + "'"));
        // Enter in the box and the icon both search.
        js("$('#searchText').trigger($.Event('keydown', {key: 'Enter'}))");
        if (opened.isEmpty()) {
            VLO_TRY_COMPARE(message(), QStringLiteral("搜索字符不能为空!"));
            QCOMPARE(js("$('#messageTitle').text()").toString(), QStringLiteral("提示"));
            QVERIFY(m_page->click("#messageOk"));
            VLO_TRY_COMPARE(message(), QString());
            // The message is raised and closed in two ways: Enter with the OK button before, the
            // icon with the close button now.
            QVERIFY(m_page->click("#searchIcon"));
            VLO_TRY_COMPARE(message(), QStringLiteral("搜索字符不能为空!"));
            QVERIFY(m_page->click("#messageClose"));
            VLO_TRY_COMPARE(message(), QString());
            QCOMPARE(url(), kRoot + "calender.html");
        } else {
            // With a text, Enter has already left the calendar, so the icon is tried in the empty
            // case only.
            QVERIFY2(m_page->waitForUrl(kRoot + opened), qPrintable(url()));
            QVERIFY(m_page->waitForAnswers(1)); // the search page's own query
        }
    }

    void searchResults_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QStringList>("rows");
        // %3A decodes to a colon, so the query holds two of them and the text begins after the
        // first. The second hit's name must appear with its tags as plain text.
        QTest::newRow("hits") << "%E5%8A%9B%3Aa" << true << true << QStringList{"searchknowledgeinfo:力:a"}
                              << "力:a" << QStringList{"受力分析|2026-03-05", "<b>力</b>|2026-03-06"};
        QTest::newRow("no hits") << "%E5%85%89" << false << true << QStringList{"searchknowledgeinfo:光"}
                                 << "光" << QStringList{};
        // Hits are set although the search fails, so the empty list shows that the page goes by
        // the failure and not by the data.
        QTest::newRow("failure") << "x" << true << false << QStringList{"searchknowledgeinfo:x"} << "x"
                                 << QStringList{};
        // %E5%8A stops in the middle of a three-byte character and cannot be decoded. The page is
        // expected to send nothing and to leave the box empty.
        QTest::newRow("malformed text") << "%E5%8A" << true << true << QStringList{} << "" << QStringList{};
    }
    void searchResults()
    {
        QFETCH(QString, query);
        QFETCH(bool, found);
        QFETCH(bool, ok);
        QFETCH(QStringList, sent);
        QFETCH(QString, boxText);
        QFETCH(QStringList, rows);
        if (found)
            FakePageFunctions::canned().hits = {{5, 41, "受力分析", "2026-03-05"},
                                                {6, 42, "<b>力</b>", "2026-03-06"}};
        FakePageFunctions::canned().searchOk = ok;
        QVERIFY(m_page->load(kRoot + "search_result.html?" + query));
        // For the malformed text the count is 0. The wait still makes a round trip to the page
        // before the queries are compared.
        QVERIFY(m_page->waitForAnswers(sent.size()));
        QCOMPARE(m_page->queries(), sent);
        QCOMPARE(js("$('#title').text()").toString(), QStringLiteral("搜索结果"));
        QCOMPARE(texts("#navigation a"), (QStringList{"返回日期", "搜索结果"}));
        QCOMPARE(js("$('#searchText').val()").toString(), boxText);
        QCOMPARE(js("$('#list li').map(function () { return $(this).find('.second').text() + '|' + "
                    "$(this).find('.first').text(); }).get()")
                     .toStringList(),
                 rows);
        // The note shows exactly when there are no rows, whether nothing was found, the search
        // failed or the text was unreadable.
        QCOMPARE(visible("#noResult"), rows.isEmpty());
        if (rows.isEmpty())
            QCOMPARE(js("$('#noResult').text()").toString(), QStringLiteral("对不起,未能找到相关内容"));
    }

    void searchHitOpensItsClass_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("opened");
        QTest::newRow("found") << 0 << kRoot + "stu_index.html?pageType=1&knowledgeId=6&classId=9";
        // Class 9 is still filled in for this row, so the page has to heed the code and not the
        // id.
        QTest::newRow("no class") << 1 << QString();
    }
    void searchHitOpensItsClass()
    {
        QFETCH(int, code);
        QFETCH(QString, opened);
        // The second hit is clicked: its subject 42 is what the class is looked up by, its own id
        // 6 goes into the link as knowledgeId.
        FakePageFunctions::canned().hits = {{5, 41, "受力分析", "2026-03-05"}, {6, 42, "牛顿", "2026-03-06"}};
        FakePageFunctions::canned().classId = 9;
        FakePageFunctions::canned().classCode = code;
        QVERIFY(loadAndAnswer("search_result.html?a"));
        QVERIFY(m_page->click("#list li:nth-child(2)"));
        if (opened.isEmpty()) {
            // Two answers: the search and the failed class lookup. On success the student page
            // adds a third.
            QVERIFY(m_page->waitForAnswers(2));
            QCOMPARE(message(), QStringLiteral("查询出错, 展开失败!"));
            QCOMPARE(url(), kRoot + "search_result.html?a");
        } else {
            QVERIFY2(m_page->waitForUrl(opened), qPrintable(url()));
            QVERIFY(m_page->waitForAnswers(3)); // the student page's own query
        }
        QVERIFY(FakePageFunctions::calls().contains("getclassidbysubjectid(42)"));
    }

    void studentsOfAKnowledgePoint()
    {
        // Sorted by id, so student 3 is expected ahead of student 12. The id also becomes the
        // element's id.
        FakePageFunctions::canned().historyStudents = {{12, "李雷"}, {3, kMarkup}};
        QVERIFY(loadAndAnswer("stu_index.html?pageType=1&knowledgeId=8&classId=2"));
        // Class first, then knowledge point, although the link names them the other way round.
        QCOMPARE(FakePageFunctions::calls(), QStringList{"historyhandwritestuinforequest(2,8)"});
        QCOMPARE(js("$('.student').map(function () { return this.id + '|' + $(this).text(); }).get()")
                     .toStringList(),
                 (QStringList{"3|" + QString::fromStdString(kMarkup), "12|李雷"}));
        QCOMPARE(js("$('.student img').length").toInt(), 2); // the pictures only, no markup of the name
        QCOMPARE(js("window.injected || 0").toInt(), 0);
        QCOMPARE(texts("#navigation a"), (QStringList{"日期", "学科", "知识要点", "学生详情"}));
        QVERIFY(visible("#navigation"));

        // An id that begins with a digit is not valid after "#" in a selector, hence the attribute
        // form.
        QVERIFY(m_page->click("[id='12']"));
        VLO_TRY_COMPARE(m_page->popups().size(), 1);
        QCOMPARE(m_page->popups().first().first, QUrl(kRoot + "player.html?knowledgeid=8&stuid=12"));
        // The player is asked for as a pop-up, so the student page itself must stay where it is.
        QCOMPARE(url(), kRoot + "stu_index.html?pageType=1&knowledgeId=8&classId=2");
    }

    void studentPageMessagesGoBack_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("closer");
        // Code 0 with no students set: the lookup succeeds but finds nothing, which has its own
        // message. Codes 1 and 2 share another one.
        QTest::newRow("no handwriting") << 0 << "没有任何手写数据!"
                                        << "#messageOk";
        QTest::newRow("class data gone") << 1 << "课堂信息已经被清除!"
                                         << "#messageClose";
        QTest::newRow("class has no students") << 2 << "课堂信息已经被清除!"
                                               << "#messageOk";
    }
    void studentPageMessagesGoBack()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, closer);
        FakePageFunctions::canned().historyCode = code;
        // Gives the history an earlier page to return to. The calendar sends no query, so the
        // student page's answer is the first one counted.
        QVERIFY(m_page->load(kRoot + "calender.html"));
        js("window.location.href = 'qrc://resources/stu_index.html?pageType=1&knowledgeId=8&classId=2'");
        QVERIFY(m_page->waitForUrl(kRoot + "stu_index.html?pageType=1&knowledgeId=8&classId=2"));
        QVERIFY(m_page->waitForAnswers(1));
        QCOMPARE(message(), text);
        // Either button must lead back, which is why the rows differ in the one they press.
        QVERIFY(m_page->click(closer));
        QVERIFY2(m_page->waitForUrl(kRoot + "calender.html"), qPrintable(url()));
    }

    void currentClassPanel()
    {
        auto& canned = FakePageFunctions::canned();
        canned.classStudents = {{12, "李雷"}, {30, "韩梅梅"}};
        // The second field is shown as the minutes, and the third becomes the knowledgeid of the
        // player link: 72 for the second entry.
        canned.handwriting = {{"第一次", "3", 71}, {"第二次", "12", 72}};
        // Keyed by the student's id. The empty answer in the middle must still take a row, shown
        // as "未选择". Student 30 has no entry.
        canned.votesByDevice[12] = {"A", "", "BC"};
        QVERIFY(loadAndAnswer("stu_index.html?pageType=0&classId=5"));
        // The current class lists every student, with no knowledge point.
        QCOMPARE(m_page->queries(), QStringList{"requestspecifystuinfo:5:"});
        // With nothing after the second colon, the request goes to stuinforequest and not to the
        // history function.
        QCOMPARE(FakePageFunctions::calls(), QStringList{"stuinforequest(5)"});
        QVERIFY(!visible("#navigation"));
        QCOMPARE(texts(".student"), (QStringList{"李雷", "韩梅梅"}));

        QVERIFY(m_page->click("[id='12']"));
        // Opening the panel sends the handwriting query at once, the second after the student
        // list.
        QVERIFY(m_page->waitForAnswers(2));
        QVERIFY(visible("#panel") && visible("#panelMask"));
        QCOMPARE(js("[$('#panel').outerWidth(), $('#panel').outerHeight()]").toList(),
                 (QVariantList{740, 450}));
        QCOMPARE(js("$('#panelName').text()").toString(), QStringLiteral("李雷"));
        QCOMPARE(texts("#panelTabs li"), (QStringList{"随堂笔迹", "随堂答案"}));
        // The colour marks the selected tab. Computed colours are reported in rgb form, so #0066ff
        // reads as rgb(0, 102, 255).
        QCOMPARE(js("getComputedStyle($('#tabHandwriting')[0]).color").toString(),
                 QStringLiteral("rgb(0, 102, 255)"));
        // The handwriting request carries no student id; the id of the student clicked appears
        // only in the player link.
        QCOMPARE(m_page->queries().last(), QStringLiteral("requestslthwlist:"));
        QCOMPARE(texts("#panelList .handwriting"), (QStringList{"3 分钟", "12 分钟"}));

        QVERIFY(m_page->click("#panelList .handwriting:nth-child(2)"));
        VLO_TRY_COMPARE(m_page->popups().size(), 1);
        QCOMPARE(m_page->popups().first().first, QUrl(kRoot + "player.html?knowledgeid=72&stuid=12"));

        // Each switch empties the list and fills it again from a new query.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(m_page->click("#tabAnswers"));
            // The counts run on from the two answers so far: 3 and 4 in the first round, 5 and 6
            // in the second, so the next student's panel brings the seventh.
            QVERIFY(m_page->waitForAnswers(3 + 2 * round));
            QCOMPARE(m_page->queries().last(), QStringLiteral("requestsltvotelist:12"));
            QCOMPARE(texts("#panelList .answerText"), (QStringList{"A", "未选择", "BC"}));
            QVERIFY(m_page->click("#tabHandwriting"));
            QVERIFY(m_page->waitForAnswers(4 + 2 * round));
            QCOMPARE(texts("#panelList .handwriting"), (QStringList{"3 分钟", "12 分钟"}));
        }

        // A click beside the panel closes it; the close button is tried at the end.
        QVERIFY(m_page->click("#panelMask"));
        QVERIFY(!visible("#panel"));
        QVERIFY(m_page->click("[id='30']"));
        // The panel opens on the handwriting tab again, which sends a new query for the second
        // student.
        QVERIFY(m_page->waitForAnswers(7));
        QCOMPARE(js("$('#panelName').text()").toString(), QStringLiteral("韩梅梅"));
        QVERIFY(m_page->click("#tabAnswers"));
        QVERIFY(m_page->waitForAnswers(8));
        QCOMPARE(m_page->queries().last(), QStringLiteral("requestsltvotelist:30"));
        // Nothing is set for student 30, so the list must be empty, with none of the first
        // student's answers left in it.
        QCOMPARE(texts("#panelList .answerText"), QStringList());
        QVERIFY(m_page->click("#panelClose"));
        QVERIFY(!visible("#panel") && !visible("#panelMask"));
    }
};

VLO_BROWSER_TEST_MAIN(TestHistoryPages)
#include "tst_historypages.moc"
