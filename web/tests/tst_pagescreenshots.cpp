/*
 * Loads the calendar, student and vote pages in a test browser view and saves a picture of each
 * state. Canned data is set once before the tests, each step waits for the page's queries to be
 * answered, and shoot() then grabs, reloads and samples the picture. The canned data stays in
 * place between the tests, and rightHalf() adds vote answers to it halfway.
 */
#include "BrowserTestSupport.h"
#include "FakePageFunctions.h"
#include "PageTestView.h"

#include <QDir>
#include <QImage>

namespace {
const QString kRoot = QStringLiteral("qrc://resources/");
}

// Pictures of the pages with typical data, for a person to look at; each must show more than a
// blank page.
class TestPageScreenshots : public QObject
{
    Q_OBJECT

    void shoot(PageTestView& page, const QString& name, int settleMs = 300)
    {
        QTest::qWait(settleMs); // the pictures, and the chart's opening animation
        const QString file = QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name);
        QVERIFY(page.grab(file));
        // The check reads the saved file back, so a failed write shows up as well: an unreadable
        // file gives a null image of size 0x0.
        const QImage image(file);
        QCOMPARE(image.size(), page.view()->size());
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough: a 1000 x 700 picture gives 143 x 100
        // samples. At least four different colours must turn up.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 3, qPrintable(name));
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        auto& canned = FakePageFunctions::canned();
        canned.subjects = {{4, 3, "数学", "2026-03-05 08:30:00"}, {9, 3, "语文", "2026-03-05 10:15:00"}};
        // One name carries markup, so the picture shows whether the page prints it as text.
        canned.classStudents = {{1, "李雷"}, {2, "韩梅梅"}, {3, "王小明"}, {4, "<b>张三</b>"}, {5, "赵敏"},
                                {6, "周杰"}, {7, "吴昊"},   {8, "孙丽"},   {9, "钱进"}};
        canned.handwriting = {{"第一次", "3", 71}, {"第二次", "12", 72}};
        canned.voteTable = {{"李雷", "A"}, {"韩梅梅", ""}, {"王小明", "BD"}, {"张三", "C"}};
    }

    void wholeWindow()
    {
        PageTestView page(QSize(1000, 700));
        QVERIFY(page.load(kRoot + "calender.html"));
        shoot(page, "calendar");
        QVERIFY(page.load(kRoot + "calender_subject.html?2026-03-05") && page.waitForAnswers(1));
        shoot(page, "subjects");
        QVERIFY(page.load(kRoot + "stu_index.html?pageType=0&classId=3") && page.waitForAnswers(1));
        shoot(page, "students");
        // The attribute selector is needed because an id starting with a digit is not valid after
        // # in CSS. The click causes a second query without a new load, hence 2.
        QVERIFY(page.click("[id='1']") && page.waitForAnswers(2));
        shoot(page, "student_panel");
    }

    void rightHalf()
    {
        PageTestView page(QSize(760, 1080));
        // Must come before the answers are set below, as this picture shows the page without
        // votes.
        QVERIFY(page.load(kRoot + "count.html") && page.waitForAnswers(1));
        shoot(page, "vote_no_answers");
        const char* answers[] = {"A", "A", "B", "C", "D", "A", "F", "B", "E"};
        for (int pen = 1; pen <= 9; ++pen)
            FakePageFunctions::setVoteAnswer(pen, answers[pen - 1]);
        QVERIFY(page.load(kRoot + "count.html") && page.waitForAnswers(1));
        shoot(page, "vote_chart", 1500);
        QVERIFY(page.load(kRoot + "answer_list.html") && page.waitForAnswers(1));
        shoot(page, "answer_table");
    }
};

VLO_BROWSER_TEST_MAIN(TestPageScreenshots)
#include "tst_pagescreenshots.moc"
