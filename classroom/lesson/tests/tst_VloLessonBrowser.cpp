/*
 * Drives the lesson window's embedded browser by emitting the toolbar's device and history
 * signals, then checks what is shown, which page was requested and how the toolbar changed. A
 * fresh main window is built before each test and each data row, so clicks start from a hidden
 * browser with no page chosen. The application folder, handle and page query handler are set up
 * once and shared by all rows. Web content arrives asynchronously, so URLs and page contents are
 * polled, while visibility and browser geometry are compared at once.
 */
#include "BrowerWidget.h"
#include "BrowserTestSupport.h"
#include "CVelloToolBar.h"
#include "MainUI.h"
#include "TestAppFolder.h"
#include "ToolBarButton.h"
#include "VloClassMainWindow.h"
#include "VloHandle.h"
#include "VloPageQueryHandler.h"
#include "VloWait.h"

#include <memory>

namespace {

const QString kStudentPage = QStringLiteral("qrc://resources/stu_index.html?pageType=0&classId=%1");
const QString kHistoryPage = QStringLiteral("qrc://resources/calender.html");

} // namespace

// The lesson window's student-page and history buttons over real pages and services.
class tst_VloLessonBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;
    MainUI* m_ui = nullptr;
    // Borrowed from m_ui, which the test deletes itself; both are valid only between init() and
    // cleanup().
    VloClassMainWindow* m_lesson = nullptr;

    QWebEnginePage* engine() const { return BrowserTest::engine(m_lesson->browser()->mainView()); }
    ToolBarButton* button(const char* name) const
    {
        return m_lesson->toolBar()->findChild<ToolBarButton*>(QLatin1String(name));
    }

    // What CVelloToolBar::showToolButton(show, kind) sets on the bar.
    void checkToolBar(bool show, int kind)
    {
        ToolBarButton* pageButton = button(kind == 1 ? "m_deviceBtn" : "m_histroyBtn");
        ToolBarButton* otherButton = button(kind == 1 ? "m_histroyBtn" : "m_deviceBtn");
        // isVisibleTo() asks whether the button would show if the toolbar did, so the result
        // doesn't depend on the toolbar's own visibility.
        QCOMPARE(otherButton->isVisibleTo(m_lesson->toolBar()), show);
        // Checked both ways: the clicked button must read "Return" when show is false and anything
        // else when it is true.
        QCOMPARE(pageButton->buttonText() == QLatin1String("Return"), !show);
        for (const char* tool : {"m_penBtn", "m_prepageBtn", "m_timerBtn"})
            QCOMPARE(button(tool)->isVisibleTo(m_lesson->toolBar()), show);
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<TestAppFolder>();
        QCOMPARE(initVloHandle(), 0);
        VloPageQueryHandler::install();
    }

    void cleanupTestCase()
    {
        // Reverse of the set-up order: the handle is closed while the application folder still
        // exists.
        uninitVloHandle();
        m_app.reset();
    }

    void init()
    {
        m_ui = new MainUI;
        m_lesson = m_ui->lessonWindow();
        m_ui->setClassInfo(0, QStringLiteral("Maths"));
        m_ui->resize(1280, 800);
        m_ui->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ui));
        QVERIFY(m_lesson->browser()->isHidden());
        QCOMPARE(m_lesson->browserPage(), int(VloClassMainWindow::BrowserNoPage));
    }

    void cleanup()
    {
        // Deleting the main window between rows keeps one row's browser state out of the next.
        delete m_ui;
        m_ui = nullptr;
        m_lesson = nullptr;
    }

    // Each click is "d" (device button) or "h" (history button); after it the browser is shown
    // ("1") or hidden ("0").
    void pageButtons_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("device twice shows then hides") << "dd"
                                                       << "10";
        QTest::newRow("history twice shows then hides") << "hh"
                                                        << "10";
        QTest::newRow("device over the history replaces it") << "hd"
                                                             << "11";
        QTest::newRow("history over the students replaces them") << "dh"
                                                                 << "11";
        QTest::newRow("device after hiding shows again") << "ddd"
                                                         << "101";
        QTest::newRow("history after hiding the students") << "ddh"
                                                           << "101";
        QTest::newRow("switching pages, then hiding") << "dhdd"
                                                      << "1110";
    }
    void pageButtons()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, shown);
        BrowerWidget* browser = m_lesson->browser();
        CVelloToolBar* bar = m_lesson->toolBar();
        // Matches init(), which has checked that the browser is hidden.
        bool wasShown = false;
        for (int step = 0; step < clicks.size(); ++step) {
            const bool device = clicks.at(step) == QLatin1Char('d');
            // Class id 0 is the one init() passed to setClassInfo().
            const QString url = device ? kStudentPage.arg(0) : kHistoryPage;
            if (device)
                emit bar->sigClickedDevice(true);
            else
                emit bar->sigClickedHistory();
            const bool nowShown = shown.at(step) == QLatin1Char('1');
            QVERIFY2(browser->isVisible() == nowShown, qPrintable(QStringLiteral("step %1").arg(step)));
            if (nowShown) {
                QCOMPARE(browser->geometry(), m_lesson->rect());
                VLO_TRY_COMPARE(engine()->requestedUrl().toString(), url);
            }
            // The page number stays that of the last clicked button even when the click hid the
            // browser: "dd" ends hidden with 1, not BrowserNoPage.
            QCOMPARE(m_lesson->browserPage(), device ? 1 : 2);
            // The bar is expected to follow the browser's state before the click. For "hd", step 0
            // passes false, so the tools are hidden; step 1 passes true, so they are back although
            // the browser still shows.
            checkToolBar(wasShown, device ? 1 : 2);
            wasShown = nowShown;
        }
    }

    void studentPageListsTheCurrentClass()
    {
        m_ui->setClassInfo(0, QStringLiteral("Maths"));
        // The spy must exist before the click, or it could miss the load it waits for.
        QSignalSpy loaded(engine(), &QWebEnginePage::loadFinished);
        emit m_lesson->toolBar()->sigClickedDevice(true);
        QVERIFY(loaded.wait(VloWait::kWaitMs));
        // Polled, since the page's script may fill the list after loadFinished.
        VLO_TRY_COMPARE(
            BrowserTest::eval(m_lesson->browser()->mainView(), "$('#students .student').length").toInt(),
            MainUI::kTempClassSize);
        QCOMPARE(
            BrowserTest::eval(m_lesson->browser()->mainView(), "$('#students .student span').first().text()")
                .toString(),
            QStringLiteral("student1"));

        emit m_lesson->toolBar()->sigClickedHistory();
        VLO_TRY_COMPARE(engine()->requestedUrl().toString(), kHistoryPage);
        // A month grid has at least four weeks of seven cells, 4 * 7 = 28. Until the calendar is
        // built the count is lower and the query is repeated.
        VLO_TRY_VERIFY(BrowserTest::eval(m_lesson->browser()->mainView(),
                                         "$('#calendar .ui-datepicker-calendar td').length")
                           .toInt() >= 28);
    }

    void pagesKeepCoveringTheResizedWindow()
    {
        emit m_lesson->toolBar()->sigClickedHistory();
        QCOMPARE(m_lesson->browser()->geometry(), m_lesson->rect());
        m_ui->resize(1600, 900);
        // The lesson window gets the height left under the toolbar. Once it has that size, the
        // browser must already match, so the next comparison doesn't wait.
        VLO_TRY_COMPARE(m_lesson->size(), QSize(1600, 900 - m_lesson->toolBar()->height()));
        QCOMPARE(m_lesson->browser()->geometry(), m_lesson->rect());

        // Hidden, it follows as well, so that it shows over the whole window next time.
        emit m_lesson->toolBar()->sigClickedHistory();
        QVERIFY(m_lesson->browser()->isHidden());
        // The height changes again, from 900 to 1000, so a browser that ignored resizes while
        // hidden would come back too short.
        m_ui->resize(1600, 1000);
        VLO_TRY_COMPARE(m_lesson->size(), QSize(1600, 1000 - m_lesson->toolBar()->height()));
        emit m_lesson->toolBar()->sigClickedHistory();
        QCOMPARE(m_lesson->browser()->geometry(), m_lesson->rect());
    }
};

VLO_BROWSER_TEST_MAIN(tst_VloLessonBrowser)
#include "tst_VloLessonBrowser.moc"
