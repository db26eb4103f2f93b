/*
 * Runs the interaction window inside the test process and checks its geometry, shown canvases,
 * tool mode and the text it writes to standard output. A test builds its own MainUI, drives it by
 * emitting its widgets' signals, clicking buttons or dispatching command strings, then compares
 * the result. Device numbers count from 1 while canvas indexes and list rows count from 0, so
 * device 9 is canvas 8 and row 8. The online flags and the tool mode outlive a window, so init()
 * resets them before a test function or data row runs. Expected rectangles are literal figures for
 * a 1600 x 900 screen, which initTestCase() insists on.
 */
#include "CanvasToolBar.h"
#include "MainUI.h"
#include "MainWidget.h"
#include "StdoutCapture.h"
#include "StuDevicePreviewWidget.h"
#include "ViewToolBar.h"
#include "VloAppDir.h"
#include "VloDeviceNodeListView.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNodeWidget.h"
#include "VloDeviceNotifyDefine.h"
#include "VloPreviewCanvasItem.h"
#include "VloWait.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <csignal>
#include <thread>

namespace {

// Searches the whole tree under the parent by object name and gives null when nothing matches.
// Callers use the result unchecked, so a button renamed in the window must be renamed here too.
QPushButton* button(QWidget* parent, const char* name)
{
    return parent->findChild<QPushButton*>(QLatin1String(name));
}

// Replaces the whole online table instead of adding to it: {4, 6} sets slots 3 and 5 and zeroes
// the rest, and an empty list takes all pens offline. Numbers must lie between 1 and kNodeCount,
// because number - 1 indexes the array directly.
void setOnline(const QList<int>& deviceNumbers)
{
    uint8_t online[VloDeviceNodeStatusDS::kNodeCount] = {};
    for (int number : deviceNumbers)
        online[number - 1] = 1;
    VloDeviceNodeStatusDS::instance()->setNodeDeviceStatus(online);
}

// Gives rows counted from 0. Qt does not sort selectedIndexes(), so a comparison with several rows
// would have to sort them first.
QList<int> selectedRows(VloDeviceNodeWidget* page)
{
    QList<int> rows;
    for (const QModelIndex& index : page->nodeList()->selectionModel()->selectedIndexes())
        rows << index.row();
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestMainUI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startsWithNodePageAlone();
    void panelWidth_data();
    void panelWidth();
    void choosingPensAndFullWidth();
    void modeEntryReturnsToNarrowPanel_data();
    void modeEntryReturnsToNarrowPanel();
    void enlargeAndBack_data();
    void enlargeAndBack();
    void modeEntryWhileEnlarged();
    void toolModes_data();
    void toolModes();
    void clearOneCanvas();
    void compareShowsFirstChoice();
    void studentListCommand();
    void renameChoices_data();
    void renameChoices();
    void events_data();
    void events();
    void onlineCountFromDriverThread();
    void voteLetters();

private:
    // Must last as long as the tests, since the application directory is pointed at it and
    // QTemporaryDir deletes the folder when it is destroyed.
    QTemporaryDir m_appDir;
    // A member because installTranslator() keeps just a pointer, and a translator that is
    // destroyed takes itself out of the application.
    QTranslator m_chinese;
    // The full 900-pixel height, which an enlarged canvas covers; the panel itself is 830 high.
    QRect m_screen;
};

// Prepares the process before any window exists. A failed check here makes Qt Test skip the test
// functions.
void TestMainUI::initTestCase()
{
    // With the signal ignored, a write to a pipe whose reader has gone returns an error instead of
    // ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Keeps a value inherited from the calling shell out of the tests.
    qunsetenv("VELLO_DRIVER_SCRIPT");
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    QVERIFY(m_chinese.load(QStringLiteral(":/zh_CN.qm")));
    // The online label is compared with Chinese text, so the translation has to be installed
    // before a window is built.
    QCoreApplication::installTranslator(&m_chinese);
    // A substitution applies when the requested family is not installed, so text asked for in
    // either font still finds Chinese glyphs.
    for (const QString& family : {QStringLiteral("Microsoft YaHei"), QStringLiteral("HYQiHei-EES")})
        QFont::insertSubstitutions(family, {QStringLiteral("WenQuanYi Micro Hei")});
    m_screen = QGuiApplication::primaryScreen()->geometry();
    // The panel rectangles depend on this size: a 200-pixel panel at the right edge starts at 1600
    // - 200 = 1400.
    QCOMPARE(m_screen, QRect(0, 0, 1600, 900));
}

// Runs before each data row as well as each plain test, so twelve online pens or a chosen eraser
// from one run cannot leak into the next.
void TestMainUI::init()
{
    setOnline({});
    VloPreviewCanvasItem::setToolMode(0);
    VloPreviewCanvasItem::setZoomIconHidden(false);
}

void TestMainUI::startsWithNodePageAlone()
{
    MainUI window;
    window.show();
    QVERIFY(window.mainWidget()->isHidden());
    QVERIFY(window.viewToolBar()->isHidden());
    // isHidden() reports the widget's own hide flag, whereas isVisible() would be false here
    // because the parent controller is hidden. The check says that the bar will appear together
    // with the controller.
    QVERIFY(!window.canvasToolBar()->isHidden());
    QVERIFY(window.nodeWidget()->isVisible());
    QVERIFY(window.isWindow());
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The tool bars stand inside the controller, under its canvases.
    QCOMPARE(window.canvasToolBar()->parentWidget(), window.mainWidget());
    QCOMPARE(window.viewToolBar()->parentWidget(), window.mainWidget());
}

// The panel keeps to the right edge, so x is 1600 - width: 999 gives 601. Canvases are expected
// once the panel is wider than the 200-pixel node page.
void TestMainUI::panelWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("canvases");

    QTest::newRow("node page alone") << 200 << QRect(1400, 0, 200, 830) << false;
    QTest::newRow("half the screen") << 800 << QRect(800, 0, 800, 830) << true;
    QTest::newRow("whole width") << 1600 << QRect(0, 0, 1600, 830) << true;
    QTest::newRow("odd width") << 999 << QRect(601, 0, 999, 830) << true;
}

// Reaches the target from both 200 and 800, which covers growing, shrinking and setting the same
// width again. There is no wait between the two calls, so the second must win whatever the first
// has started.
void TestMainUI::panelWidth()
{
    QFETCH(int, width);
    QFETCH(QRect, geometry);
    QFETCH(bool, canvases);

    MainUI window;
    window.show();
    for (int before : {200, 800}) {
        window.setPanelWidth(before);
        window.setPanelWidth(width);
        VLO_TRY_COMPARE(window.geometry(), geometry);
        QCOMPARE(!window.mainWidget()->isHidden(), canvases);
    }
    // The controller beside the 200-pixel node page, the tool bar 60 pixels above its bottom.
    if (canvases) {
        VLO_TRY_COMPARE(window.mainWidget()->size(), QSize(width - 200, 830));
        // QRect::bottom() is top + height - 1, hence the extra 1: the bar's last pixel row is 769.
        QCOMPARE(window.canvasToolBar()->geometry().bottom(), 830 - 60 - 1);
    }
}

// Follows the panel through its three widths, 200, 800 and 1600. The steps build on each other,
// since a press of the full-screen button depends on the current width and the last choice of pens
// on the width chosen before.
void TestMainUI::choosingPensAndFullWidth()
{
    MainUI window;
    window.show();
    VloDeviceNodeWidget* page = window.nodeWidget();
    window.setPanelWidth(200);

    // Pens chosen while the node page stands alone: half the screen, then their canvases.
    emit page->sigClickedNodeDeviceList({3, 5});
    // Devices 3 and 5 become canvases 2 and 4. The new choice in the next step replaces this one
    // instead of joining it.
    VLO_TRY_COMPARE(window.geometry(), QRect(800, 0, 800, 830));
    QCOMPARE(window.mainWidget()->shownIndexes(), (QList<int>{2, 4}));
    // A choice while the canvases show keeps the width.
    emit page->sigClickedNodeDeviceList({7});
    QCOMPARE(window.mainWidget()->shownIndexes(), QList<int>{6});
    QCOMPARE(window.width(), 800);

    emit window.canvasToolBar()->sigClickedFullScreen(true);
    VLO_TRY_COMPARE(window.geometry(), QRect(0, 0, 1600, 830));
    emit window.canvasToolBar()->sigClickedFullScreen(false);
    VLO_TRY_COMPARE(window.geometry(), QRect(800, 0, 800, 830));

    // From the narrow panel the first press goes to half the screen, the second to all of it.
    button(window.canvasToolBar(), "pushButtonClose")->click();
    // Closing does more than narrow the panel: it also drops the chosen devices and the shown
    // canvases.
    VLO_TRY_COMPARE(window.width(), 200);
    QVERIFY(window.selectedDevices().isEmpty());
    QVERIFY(window.mainWidget()->shownIndexes().isEmpty());
    emit window.canvasToolBar()->sigClickedFullScreen(true);
    VLO_TRY_COMPARE(window.width(), 800);
    emit window.canvasToolBar()->sigClickedFullScreen(true);
    VLO_TRY_COMPARE(window.width(), 1600);
    // The whole width stays chosen for the next choice of pens.
    emit window.canvasToolBar()->sigClickedClose();
    VLO_TRY_COMPARE(window.width(), 200);
    emit page->sigClickedNodeDeviceList({1});
    VLO_TRY_COMPARE(window.geometry(), QRect(0, 0, 1600, 830));
}

void TestMainUI::modeEntryReturnsToNarrowPanel_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("write");

    QTest::newRow("write mode") << "vlo_sgwwm" << true;
    QTest::newRow("vote mode") << "vlo_sgvm" << false;
}

// Starts from a widened panel with pens chosen and a row selected, so that the mode command has
// something to undo in each of them.
void TestMainUI::modeEntryReturnsToNarrowPanel()
{
    QFETCH(QString, command);
    QFETCH(bool, write);

    MainUI window;
    window.show();
    VloDeviceNodeWidget* page = window.nodeWidget();
    window.mainWidget()->dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));
    setOnline({4, 6});
    emit page->sigClickedNodeDeviceList({4, 6});
    page->selectNodes({6});
    VLO_TRY_COMPARE(window.width(), 800);

    window.mainWidget()->dispatchCommand(command);
    VLO_TRY_COMPARE(window.geometry(), QRect(1400, 0, 200, 830));
    QVERIFY(window.mainWidget()->isHidden());
    QVERIFY(window.selectedDevices().isEmpty());
    QVERIFY(window.mainWidget()->shownIndexes().isEmpty());
    QVERIFY(selectedRows(page).isEmpty());
    // isVisibleTo() asks whether the button would show if the page did, so the result does not
    // depend on the window. The preview button belongs to the write mode and the vote-end button
    // to the vote mode, where the list is disabled as well.
    QCOMPARE(button(page, "m_pushButtonPreview")->isVisibleTo(page), write);
    QCOMPARE(button(page, "m_pushButtonVoteEnd")->isVisibleTo(page), !write);
    QCOMPARE(page->nodeList()->isEnabled(), write);
}

void TestMainUI::enlargeAndBack_data()
{
    QTest::addColumn<bool>("fullWidth");
    QTest::addColumn<QRect>("back");

    QTest::newRow("from half the screen") << false << QRect(800, 0, 800, 830);
    QTest::newRow("from the whole width") << true << QRect(0, 0, 1600, 830);
}

// Enlarges one of two shown canvases and closes it again, from either panel width. The way back
// must restore width, canvases and chosen devices, but not the tool picked while enlarged.
void TestMainUI::enlargeAndBack()
{
    QFETCH(bool, fullWidth);
    QFETCH(QRect, back);

    MainUI window;
    window.show();
    VloDeviceNodeWidget* page = window.nodeWidget();
    MainWidget* controller = window.mainWidget();
    controller->dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));
    window.setPanelWidth(200);
    if (fullWidth) {
        // From the narrow panel the first signal leads to 800 and the second to 1600, so two are
        // needed to choose the whole width.
        emit window.canvasToolBar()->sigClickedFullScreen(true);
        emit window.canvasToolBar()->sigClickedFullScreen(true);
    }
    emit page->sigClickedNodeDeviceList({2, 9});
    page->selectNodes({2, 9});
    VLO_TRY_COMPARE(window.geometry(), back);

    // The zoom icon of canvas 8 enlarges it to the whole screen.
    emit controller->sigClickedItem(8);
    VLO_TRY_COMPARE(window.geometry(), m_screen);
    QCOMPARE(controller->shownIndexes(), QList<int>{8});
    QVERIFY(page->isHidden());
    QVERIFY(window.canvasToolBar()->isHidden());
    QVERIFY(!window.viewToolBar()->isHidden());
    button(window.viewToolBar(), "pushButtonPen")->click();
    QCOMPARE(VloPreviewCanvasItem::toolMode(), 1);

    // The view tool bar's close brings the panel back as it was, with the hand tool.
    button(window.viewToolBar(), "pushButtonClose")->click();
    VLO_TRY_COMPARE(window.geometry(), back);
    QCOMPARE(controller->shownIndexes(), (QList<int>{1, 8}));
    QCOMPARE(window.selectedDevices(), (QList<int>{2, 9}));
    // Row 8 is device 9, whose canvas was enlarged. The list ends with this single row although
    // both devices remain chosen.
    QCOMPARE(selectedRows(page), QList<int>{8});
    QCOMPARE(VloPreviewCanvasItem::toolMode(), 0);
    QVERIFY(!page->isHidden());
    QVERIFY(!window.canvasToolBar()->isHidden());
    QVERIFY(window.viewToolBar()->isHidden());
}

// A mode command has to end the enlarged state itself, not just the geometry; otherwise the window
// would still count as enlarged at the next zoom click.
void TestMainUI::modeEntryWhileEnlarged()
{
    MainUI window;
    window.show();
    emit window.nodeWidget()->sigClickedNodeDeviceList({5});
    emit window.mainWidget()->sigClickedItem(4);
    VLO_TRY_COMPARE(window.geometry(), m_screen);

    window.mainWidget()->dispatchCommand(QStringLiteral("vlo_sgvm"));
    VLO_TRY_COMPARE(window.geometry(), QRect(1400, 0, 200, 830));
    QVERIFY(!window.nodeWidget()->isHidden());
    QVERIFY(window.viewToolBar()->isHidden());
    QVERIFY(!window.canvasToolBar()->isHidden());
    // The next zoom click enlarges again rather than bringing back.
    emit window.nodeWidget()->sigClickedNodeDeviceList({5});
    emit window.mainWidget()->sigClickedItem(4);
    VLO_TRY_COMPARE(window.geometry(), m_screen);
}

// Mode 0 is the hand, 1 the pen and 2 the eraser. The pen on the canvas bar is a toggle, so a
// second click returns to 0.
void TestMainUI::toolModes_data()
{
    QTest::addColumn<QStringList>("clicks"); // tool bar/button, in order
    QTest::addColumn<int>("mode");

    QTest::newRow("canvas bar pen on") << QStringList{"canvas/pushButtonPen"} << 1;
    QTest::newRow("canvas bar pen off") << QStringList{"canvas/pushButtonPen", "canvas/pushButtonPen"} << 0;
    QTest::newRow("view bar pen") << QStringList{"view/pushButtonPen"} << 1;
    QTest::newRow("view bar eraser") << QStringList{"view/pushButtonErase"} << 2;
    // Starting with the eraser makes the hand button change 2 to 0; clicked alone it would prove
    // nothing, because init() already sets 0.
    QTest::newRow("view bar hand") << QStringList{"view/pushButtonErase", "view/pushButtonHand"} << 0;
}

void TestMainUI::toolModes()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, mode);

    MainUI window;
    window.show();
    for (const QString& click : clicks) {
        const QStringList parts = click.split(QLatin1Char('/'));
        // The two bars have different pointer types, and the conditional operator needs a common
        // one; casting one side lets the other convert by itself.
        QWidget* bar = parts.at(0) == QLatin1String("canvas") ? static_cast<QWidget*>(window.canvasToolBar())
                                                              : window.viewToolBar();
        // click() works on a button that is not on screen as long as it is enabled, so the view
        // bar can be tested while hidden.
        button(bar, qPrintable(parts.at(1)))->click();
    }
    QCOMPARE(VloPreviewCanvasItem::toolMode(), mode);
}

// Gives two canvases three pages and clears by command. Canvas 0 is one of them so that a clear
// falling back to index 0 would be noticed.
void TestMainUI::clearOneCanvas()
{
    MainUI window;
    window.show();
    MainWidget* controller = window.mainWidget();
    for (int index : {0, 4})
        controller->canvasItem(index)->setPageInfo(3, 2);

    // Before any canvas was enlarged the command clears nothing.
    controller->dispatchCommand(QStringLiteral("vlo_deletetip-0"));
    QCOMPARE(controller->canvasItem(0)->pageCount(), 3);
    QCOMPARE(controller->canvasItem(4)->pageCount(), 3);

    emit window.nodeWidget()->sigClickedNodeDeviceList({5});
    emit controller->sigClickedItem(4);
    controller->dispatchCommand(QStringLiteral("vlo_deletetip-0"));
    // A cleared canvas goes back to a single page, and its neighbour keeps its three.
    QCOMPARE(controller->canvasItem(4)->pageCount(), 1);
    QCOMPARE(controller->canvasItem(0)->pageCount(), 3);
}

// Both values of the compare signal are tried: with no pens chosen nothing appears, and with
// devices 4 and 7 just canvas 3 shows and row 3 becomes current, while the choice itself stays
// whole.
void TestMainUI::compareShowsFirstChoice()
{
    MainUI window;
    window.show();
    VloDeviceNodeWidget* page = window.nodeWidget();
    MainWidget* controller = window.mainWidget();
    controller->dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));

    emit page->sigCompare(true);
    QVERIFY(controller->shownIndexes().isEmpty());
    QVERIFY(selectedRows(page).isEmpty());

    emit page->sigClickedNodeDeviceList({4, 7});
    emit page->sigCompare(false);
    QCOMPARE(controller->shownIndexes(), QList<int>{3});
    QCOMPARE(page->nodeList()->currentIndex().row(), 3);
    QCOMPARE(window.selectedDevices(), (QList<int>{4, 7}));
}

// The list normally starts right under the label, at bottom() + 1. Argument 1 moves it 250 pixels
// down and 0 moves it back.
void TestMainUI::studentListCommand()
{
    MainUI window;
    window.resize(200, 830);
    window.show();
    QWidget* list = window.nodeWidget()->nodeList();
    // Found by type alone, so this relies on the online label being the first one findChild()
    // meets in the page.
    QLabel* label = window.nodeWidget()->findChild<QLabel*>();
    window.mainWidget()->dispatchCommand(QStringLiteral("vlo_stulist-1"));
    VLO_TRY_COMPARE(list->y(), label->geometry().bottom() + 1 + 250);
    window.mainWidget()->dispatchCommand(QStringLiteral("vlo_stulist-0"));
    VLO_TRY_COMPARE(list->y(), label->geometry().bottom() + 1);
}

void TestMainUI::renameChoices_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ends");

    QTest::newRow("write kept") << "vlo_writerename-0-Lesson" << true;
    QTest::newRow("write dropped") << "vlo_writerename-2-Lesson" << true;
    QTest::newRow("write, other choice") << "vlo_writerename-1-Lesson" << false;
    QTest::newRow("write, choice beyond int") << "vlo_writerename-99999999999-x-y" << false;
    // QString::toInt() returns 0 for text that is no number, the same value as the choice to keep,
    // so the conversion's success flag has to decide.
    QTest::newRow("write, choice not a number") << "vlo_writerename-zero-Lesson" << false;
    // This is 2 to the power 32, whose low 32 bits are all zero: cut down to an int it would pass
    // for choice 0.
    QTest::newRow("vote, choice beyond int") << "vlo_voterename-4294967296-Quiz" << false;
    QTest::newRow("vote kept") << "vlo_voterename-0-Quiz" << true;
}

// Only the choices 0 and 2 end a round; a malformed number must not count as 0 (keep).
void TestMainUI::renameChoices()
{
    QFETCH(QString, command);
    QFETCH(bool, ends);

    MainUI window;
    window.show();
    // Begun after the window is shown, so output from its start is not taken for an answer to the
    // command.
    StdoutCapture capture;
    window.mainWidget()->dispatchCommand(command);
    // Lets queued work run before the output is read; without it a late reply would be missed in
    // the rows that expect none.
    QCoreApplication::processEvents();
    QCOMPARE(capture.take().contains("vlo_scm"), ends);
}

// The second column is the complete output expected. The digit after vlo_deletetip tells the two
// clear buttons apart: 1 for all canvases, 0 for the enlarged one.
void TestMainUI::events_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("written");

    QTest::newRow("statistics switched off") << "statistics"
                                             << "vlo_ocrw-0";
    QTest::newRow("reset switches statistics off") << "reset"
                                                   << "vlo_ocrw-0";
    QTest::newRow("end of write") << "writeEnd"
                                  << "vlo_writerename";
    QTest::newRow("end of vote") << "voteEnd"
                                 << "vlo_voterename";
    QTest::newRow("clear all canvases") << "clearAll"
                                        << "vlo_deletetip-1";
    QTest::newRow("clear the enlarged canvas") << "clearOne"
                                               << "vlo_deletetip-0";
    QTest::newRow("press on the node page") << "press"
                                            << "vlo_cnsw";
}

void TestMainUI::events()
{
    QFETCH(QString, action);
    QFETCH(QString, written);

    MainUI window;
    window.show();
    window.setPanelWidth(800);
    VloDeviceNodeWidget* page = window.nodeWidget();
    QPushButton* statistics = button(page, "m_pushButtonAnaylize");
    // Switched on before the capture begins, so the click that follows switches it off and just
    // that change is recorded.
    if (action == QLatin1String("statistics"))
        statistics->setChecked(true);
    StdoutCapture capture;
    if (action == QLatin1String("statistics"))
        statistics->click();
    else if (action == QLatin1String("reset"))
        button(page, "m_pushButtonReset")->click();
    else if (action == QLatin1String("writeEnd"))
        button(page, "m_pushButtonWriteEnd")->click();
    else if (action == QLatin1String("voteEnd"))
        button(page, "m_pushButtonVoteEnd")->click();
    else if (action == QLatin1String("clearAll"))
        button(window.canvasToolBar(), "pushButtonClear")->click();
    else if (action == QLatin1String("clearOne"))
        button(window.viewToolBar(), "pushButtonClear")->click();
    else if (action == QLatin1String("press"))
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(100, 825));
    // An exact comparison, so a second message or a trailing line break would fail as well.
    QCOMPARE(QString::fromUtf8(capture.take()), written);
}

// Calls the notification from another thread, as the driver would. It carries no data; the count
// comes from the shared status that setOnline() filled beforehand.
void TestMainUI::onlineCountFromDriverThread()
{
    MainUI window;
    window.show();
    window.mainWidget()->dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));
    QLabel* label = window.nodeWidget()->findChild<QLabel*>();
    QCOMPARE(label->text(), QString::fromUtf8("在线：0人"));
    setOnline({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::thread driver(
        [&] { MainWidget::onDeviceNotify(NOTIFY_ONLINE_STATUS, nullptr, window.mainWidget()); });
    // No check may stand between starting the thread and this line: a failing one returns from the
    // function, and destroying a thread that was not joined ends the program. Joining also keeps
    // the window, captured by reference, alive during the call.
    driver.join();
    // Handed to the GUI thread: nothing changed yet.
    QCOMPARE(label->text(), QString::fromUtf8("在线：0人"));
    VLO_TRY_COMPARE(label->text(), QString::fromUtf8("在线：12人"));
}

// Gives twelve pens a vote answer, ends the vote and opens the canvases, then looks for the
// letters as drawn pixels.
void TestMainUI::voteLetters()
{
    MainUI window;
    window.show();
    MainWidget* controller = window.mainWidget();
    controller->dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));
    uint8_t answers[VloDeviceNodeStatusDS::kNodeCount] = {};
    const char letters[] = "ABCDABCDABCD";
    // The slot is the device number minus 1, so device 1 answers A, device 4 D and device 5 A
    // again.
    for (int node = 0; node < 12; ++node)
        answers[node] = uint8_t(letters[node]);
    VloDeviceNodeStatusDS::instance()->setDeviceVoteResult(answers);
    setOnline({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    MainWidget::onDeviceNotify(NOTIFY_ONLINE_STATUS, nullptr, controller);
    // The notification is handled later by the event loop, so the buttons are clicked after the
    // label shows that the pens have arrived.
    VLO_TRY_COMPARE(window.nodeWidget()->findChild<QLabel*>()->text(), QString::fromUtf8("在线：12人"));

    StdoutCapture capture;
    button(window.nodeWidget(), "m_pushButtonVoteEnd")->click();
    QCOMPARE(QString::fromUtf8(capture.take()), QStringLiteral("vlo_voterename"));
    button(window.nodeWidget(), "m_pushButtonPreview")->click();
    VLO_TRY_COMPARE(window.geometry(), QRect(800, 0, 800, 830));
    QCOMPARE(controller->shownIndexes().size(), 12);

    // The letter in the middle of each canvas: dark ink where the page is otherwise empty.
    const auto inkAtCentre = [controller](int index) {
        const QImage layer = controller->canvasItem(index)->strokeLayer();
        if (layer.isNull())
            return false;
        const QPoint centre(layer.width() / 2, layer.height() / 2);
        for (int dy = -10; dy <= 10; ++dy) {
            for (int dx = -10; dx <= 10; ++dx) {
                if (qAlpha(layer.pixel(centre + QPoint(dx, dy))) > 200)
                    return true;
            }
        }
        return false;
    };
    for (int index : {0, 1})
        VLO_TRY_VERIFY2(inkAtCentre(index), qPrintable(QString::number(index)));
    const QImage shot = window.grab().toImage();
    // mkpath() also succeeds when the folder exists. SCREENSHOT_DIR must be a string literal,
    // because it is joined to the file name at compile time.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(shot.save(QStringLiteral(SCREENSHOT_DIR "/interaction_vote_letters.png")));
}

// The generated .moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestMainUI)
#include "tst_mainui.moc"
