/*
 * Builds the toolbar's pop-up panels and checks their start state, their reaction to clicks and
 * the signals that come out. A panel is either made by its action when that is added to a QMenu,
 * through panelOf(), or constructed directly where just its look for a given state matters. Child
 * widgets are then found by type, object name or visible text, so renaming one breaks a lookup
 * here. The spies sit on the actions and not on the panels, which shows that a click inside a
 * panel is passed on to its action.
 */
#include "DeviceAction.h"
#include "DeviceActionWidget.h"
#include "EraserAction.h"
#include "InteractAction.h"
#include "InteractActionWidget.h"
#include "PenAction.h"
#include "QssWidget.h"
#include "ToolBarButton.h"
#include "ZoomInAction.h"
#include "ZoomInActionWidget.h"
#include "pageListAction.h"
#include "pageListWidget.h"
#include "penActionWiget.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

// The toolbar's pop-up panels on their own: each built through its action, as a menu does.
class TestPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eraserClearsOnlyAtTheEnd_data();
    void eraserClearsOnlyAtTheEnd();
    void penPanelChecksTheCurrentChoice_data();
    void penPanelChecksTheCurrentChoice();
    void penPanelColourGridAndClicks();
    void zoomPanel();
    void pageList();
    void interactionPanelStatus_data();
    void interactionPanelStatus();
    void interactionPanelClicks();
    void applyStatusTable_data();
    void applyStatusTable();
    void devicePanel_data();
    void devicePanel();
    void devicePanelSteps();
};

// The panel an action builds when a menu takes it, as the toolbar's menus do.
template <class Panel = QWidget> static Panel* panelOf(QMenu& menu, QAction* action)
{
    // Adding the action makes the menu ask it for its widget, which becomes a child of the menu.
    // The panel therefore belongs to the menu and goes away with it, and callers must not delete
    // it.
    menu.addAction(action);
    // Searching direct children alone keeps widgets nested inside the panel from matching. The
    // result is null if the action built no panel of this type.
    return menu.findChild<Panel*>(QString(), Qt::FindDirectChildrenOnly);
}

void TestPanels::initTestCase()
{
    // QSignalSpy can record arguments of these enum types once they are registered, so this has to
    // happen before the pen panel's signals are spied on.
    qRegisterMetaType<ePenWidth>();
    qRegisterMetaType<ePenColor>();
}

void TestPanels::eraserClearsOnlyAtTheEnd_data()
{
    QTest::addColumn<int>("releasedAt");
    QTest::addColumn<int>("clears");
    QTest::newRow("at 100") << 100 << 1;
    // One step short of the maximum already counts as not reaching the end.
    QTest::newRow("at 99") << 99 << 0;
    QTest::newRow("at 0") << 0 << 0;
}

void TestPanels::eraserClearsOnlyAtTheEnd()
{
    QFETCH(int, releasedAt);
    QFETCH(int, clears);
    QMenu menu;
    auto* action = new EraserAction(&menu);
    QSignalSpy clear(action, &EraserAction::sigClearCanvas);
    QWidget* panel = panelOf<QssWidget>(menu, action);
    QVERIFY(panel);
    auto* slider = panel->findChild<QSlider*>();
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(panel->findChild<QLabel*>("pTipLabel")->text(), QString("Eraser"));

    // A drag of the handle that ends at `releasedAt`.
    slider->setSliderDown(true);
    // While the slider is held down, this moves the handle as a drag would. The release below
    // makes QSlider emit sliderReleased.
    slider->setSliderPosition(releasedAt);
    slider->setSliderDown(false);
    QCOMPARE(clear.count(), clears);
    // The handle is back at 0 after any release, whether or not the canvas was cleared, so the
    // next drag starts from the beginning.
    QCOMPARE(slider->value(), 0);
}

void TestPanels::penPanelChecksTheCurrentChoice_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("checkedWidth");
    QTest::addColumn<QString>("checkedColour");
    QTest::newRow("medium, red") << 1 << 0 << "penWidth2"
                                 << "pRedBtn";
    QTest::newRow("thick, white") << 2 << 8 << "penWidth3"
                                  << "pWhiteBtn";
    // Known widths are 0 to 2. Anything outside, such as 5 here or -1 below, falls back to the
    // first width, while the colour is still honoured.
    QTest::newRow("unknown width 5") << 5 << 3 << "penWidth1"
                                     << "pPickBtn";
    QTest::newRow("negative width") << -1 << 7 << "penWidth1"
                                    << "pGrayBtn";
    // Known colours are 0 to 8, and 9 falls back to black, which is colour 6 and not the first
    // one.
    QTest::newRow("unknown colour 9") << 0 << 9 << "penWidth1"
                                      << "pBlackBtn";
}

void TestPanels::penPanelChecksTheCurrentChoice()
{
    QFETCH(int, width);
    QFETCH(int, colour);
    QFETCH(QString, checkedWidth);
    QFETCH(QString, checkedColour);
    QMenu menu;
    QWidget* panel = panelOf<penActionWiget>(menu, new PenAction(width, colour, &menu));
    // Collecting the names of all checked buttons also catches a third one that should not be
    // checked.
    QStringList checked;
    for (QPushButton* b : panel->findChildren<QPushButton*>()) {
        if (b->isChecked())
            checked << b->objectName();
    }
    // The order in which findChildren() returns the buttons does not matter here, so both lists
    // are sorted before they are compared.
    checked.sort();
    QStringList expected{checkedWidth, checkedColour};
    expected.sort();
    QCOMPARE(checked, expected);
}

void TestPanels::penPanelColourGridAndClicks()
{
    QMenu menu;
    // Starting on colour 8 makes the first click, on colour 0, a real change.
    auto* action = new PenAction(0, 8, &menu);
    QSignalSpy colours(action, &PenAction::clickedColorBtn);
    QSignalSpy widths(action, &PenAction::clickedPenWidthBtn);
    QWidget* panel = panelOf<penActionWiget>(menu, action);
    auto* grid = panel->findChild<QGridLayout*>();
    QVERIFY(grid);

    // The entries stand in the order of the ePenColor values, so the array index is the value a
    // click must send. The grid does not follow that order throughout: value 3 sits at row 1,
    // column 1, and value 4 to its left in column 0.
    const struct
    {
        const char* name;
        int row, column;
    } cells[] = {{"pRedBtn", 0, 0},   {"pOrangeBtn", 0, 1},    {"pGreenBtn", 0, 2},
                 {"pPickBtn", 1, 1},  {"pLightBlueBtn", 1, 0}, {"pPurpleBtn", 1, 2},
                 {"pBlackBtn", 2, 0}, {"pGrayBtn", 2, 1},      {"pWhiteBtn", 2, 2}};
    for (int index = 0; index < 9; ++index) {
        auto* button = panel->findChild<QPushButton*>(cells[index].name);
        QVERIFY2(button, cells[index].name);
        QCOMPARE(grid->itemAtPosition(cells[index].row, cells[index].column)->widget(), button);
        button->click();
        // Exactly one signal per click: a button connected twice would put the count ahead of the
        // index.
        QCOMPARE(colours.count(), index + 1);
        QCOMPARE(int(colours.last().at(0).value<ePenColor>()), index);
        QVERIFY(button->isChecked());
    }
    for (int i = 0; i < 3; ++i) {
        // The object names count from 1 and the enum from 0, so penWidth1 must send 0 and
        // penWidth3 must send 2.
        auto* button = panel->findChild<QPushButton*>(QString("penWidth%1").arg(i + 1));
        button->click();
        QCOMPARE(int(widths.last().at(0).value<ePenWidth>()), i);
    }
    // One colour and one width are checked at a time.
    int checked = 0;
    // Adds up the checked states as 0 or 1. After the loops these are the last buttons clicked,
    // pWhiteBtn and penWidth3, which makes 2.
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        checked += b->isChecked();
    QCOMPARE(checked, 2);
}

void TestPanels::zoomPanel()
{
    QMenu menu;
    auto* action = new ZoomInAction("100%", &menu);
    QSignalSpy in(action, &ZoomInAction::sigClickedZoomIn);
    QSignalSpy out(action, &ZoomInAction::sigClickedZoomOut);
    QWidget* panel = panelOf<ZoomInActionWidget>(menu, action);
    auto* label = panel->findChild<QLabel*>("pSacleFactorLabel");
    QCOMPARE(label->text(), QString("100%"));
    panel->findChild<QPushButton*>("pZoomInBtn")->click();
    panel->findChild<QPushButton*>("pZoomOutBtn")->click();
    // Clicking out twice and in once gives different counts, so swapped signals would be noticed.
    panel->findChild<QPushButton*>("pZoomOutBtn")->click();
    QCOMPARE(in.count(), 1);
    QCOMPARE(out.count(), 2);
    // The text is set on the action after its panel has been built, so the action must pass it on
    // to the existing label.
    action->setScaleText("125%");
    QCOMPARE(label->text(), QString("125%"));
}

void TestPanels::pageList()
{
    QTemporaryDir dir;
    // The picture has exactly the list's icon size, 140 by 100.
    QImage red(140, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString first = dir.filePath("1.jpg");
    const QString third = dir.filePath("3.jpg");
    QVERIFY(red.save(first));
    QVERIFY(red.save(third));
    // The missing file stands in the middle, so the page after it shows whether an unreadable
    // picture shifts the numbering.
    QList<QString> pages{first, dir.filePath("missing.jpg"), third};

    QMenu menu;
    // The 0 is a row counted from zero and selects the first page, whereas the texts, the item
    // data and the clicked signal count pages from one.
    auto* action = new pageListAction(pages, 0, &menu);
    QSignalSpy clicked(action, &pageListAction::sigClickedItem);
    auto* list = panelOf<pageListWidget>(menu, action);
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->viewMode(), QListView::IconMode);
    QCOMPARE(list->iconSize(), QSize(140, 100));
    QCOMPARE(list->spacing(), 30);
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(list->item(0)->isSelected());

    // The placeholder is fetched through QIcon at the same size as the items' icons below, so that
    // the two images can be compared pixel by pixel.
    const QImage placeholder = QIcon(":/images/thumb.jpg").pixmap(140, 100).toImage();
    for (int row = 0; row < 3; ++row) {
        QListWidgetItem* item = list->item(row);
        QCOMPARE(item->text(), QString("%1page").arg(row + 1));
        // The item carries its page number in this role: row 1 holds 2 even though its picture is
        // missing.
        QCOMPARE(item->data(Qt::UserRole + 1).toInt(), row + 1);
        const QImage icon = item->icon().pixmap(140, 100).toImage();
        // The missing picture shows the placeholder; the others their own picture.
        QCOMPARE(icon == placeholder, row == 1);
    }

    // The mouse click below needs the list laid out on screen, so the menu is shown first. popup()
    // returns at once, where exec() would block the test.
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list itself. Row 2 must report page 3.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.last().at(0).toInt(), 3);
}

void TestPanels::interactionPanelStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("texts");   // write, select, vote, answer
    QTest::addColumn<QString>("checked");     // the running button, if any
    // Texts and flags use the order in which interactButtons() returns the buttons, and the tests
    // match them by index.
    QTest::addColumn<QList<bool>>("enabled"); // write, select, vote, answer
    const QStringList plain{"write", "select", "vote", "answer"};
    const QList<bool> all{true, true, true, true};
    QTest::newRow("idle") << 1 << plain << "" << all;
    // A running round turns its own button into the stop button and leaves it enabled, while the
    // other three are disabled. A second round therefore cannot be started before the first is
    // stopped.
    QTest::newRow("vote running") << 2 << QStringList{"write", "select", "stop vote", "answer"} << "pVoteBtn"
                                  << QList<bool>{false, false, true, false};
    QTest::newRow("write running") << 3 << QStringList{"stop write", "select", "vote", "answer"}
                                   << "pWriteBtn" << QList<bool>{true, false, false, false};
    QTest::newRow("select running") << 6 << QStringList{"write", "stop select", "vote", "answer"}
                                    << "pSelectBtn" << QList<bool>{false, true, false, false};
    QTest::newRow("answer running") << 7 << QStringList{"write", "select", "vote", "stop answer"}
                                    << "pAnswerBtn" << QList<bool>{false, false, false, true};
    // A newly built panel has all buttons enabled, so 4 and 5 look like idle here.
    // applyStatusTable() shows that 4 does not reset a panel that already has a state.
    QTest::newRow("status 4 marks nothing") << 4 << plain << "" << all;
    QTest::newRow("status 5 marks nothing") << 5 << plain << "" << all;
}

// Fixes the order write, select, vote, answer that the tables and index numbers in these tests
// rely on. A button that is not found is returned as null.
static QList<ToolBarButton*> interactButtons(QWidget* panel)
{
    QList<ToolBarButton*> buttons;
    for (const char* name : {"pWriteBtn", "pSelectBtn", "pVoteBtn", "pAnswerBtn"})
        buttons << panel->findChild<ToolBarButton*>(name);
    return buttons;
}

void TestPanels::interactionPanelStatus()
{
    QFETCH(int, status);
    QFETCH(QStringList, texts);
    QFETCH(QString, checked);
    QFETCH(QList<bool>, enabled);
    InteractActionWidget panel(status, nullptr);
    const QList<ToolBarButton*> buttons = interactButtons(&panel);
    for (int i = 0; i < 4; ++i) {
        // Stops here if a button was not found, before the pointer is used.
        QVERIFY(buttons[i]);
        QCOMPARE(buttons[i]->buttonText(), texts[i]);
        // With an empty name in the row no button matches, so all four must be unchecked.
        QCOMPARE(buttons[i]->isChecked(), buttons[i]->objectName() == checked);
        QCOMPARE(buttons[i]->isEnabled(), enabled[i]);
        QVERIFY(buttons[i]->isCheckable());
        // The label inside the button has its own style sheet, white on the running button and
        // black otherwise, and it is compared as an exact string.
        const QString colour = buttons[i]->objectName() == checked ? "color: #ffffff;" : "color: #000000;";
        QCOMPARE(buttons[i]->findChild<QLabel*>("m_textLabel")->styleSheet(), colour);
    }
}

void TestPanels::interactionPanelClicks()
{
    QMenu menu;
    // Status 3 means that a write round is already running, so the first click on that button
    // stops it instead of starting one.
    auto* action = new InteractAction(3, &menu);
    QSignalSpy write(action, &InteractAction::sigClickedWrite);
    QSignalSpy select(action, &InteractAction::sigClickedMulitVote);
    QSignalSpy vote(action, &InteractAction::sigClickedVote);
    QSignalSpy answer(action, &InteractAction::sigClickedAnswer);
    QWidget* panel = panelOf<InteractActionWidget>(menu, action);
    const QList<ToolBarButton*> b = interactButtons(panel);

    // Stopping the running write round frees all four buttons.
    b[0]->click();
    QCOMPARE(write.count(), 1);
    // The signal's argument is the new state: false for a round that was stopped, true for one
    // that was started.
    QCOMPARE(write.last().at(0).toBool(), false);
    QCOMPARE(b[0]->buttonText(), QString("write"));
    for (ToolBarButton* button : b)
        QVERIFY(button->isEnabled());

    // Starting a vote leaves only the vote button enabled.
    b[2]->click();
    QCOMPARE(vote.last().at(0).toBool(), true);
    QCOMPARE(b[2]->buttonText(), QString("stop vote"));
    QCOMPARE(b[2]->findChild<QLabel*>("m_textLabel")->styleSheet(), QString("color: #ffffff;"));
    QVERIFY(!b[0]->isEnabled() && !b[1]->isEnabled() && !b[3]->isEnabled());
    // Stops the vote first: click() has no effect on a disabled button, so select could not be
    // started while the vote runs. The same holds for stopping select before answer.
    b[2]->click();
    b[1]->click();
    QCOMPARE(select.last().at(0).toBool(), true);
    QCOMPARE(b[1]->buttonText(), QString("stop select"));
    b[1]->click();
    b[3]->click();
    QCOMPARE(answer.last().at(0).toBool(), true);
    QCOMPARE(b[3]->buttonText(), QString("stop answer"));
    // Write was clicked once, vote twice, select twice and answer once, which makes 6. A signal
    // sent twice, or one caused by enabling and disabling, would raise the sum.
    QCOMPARE(write.count() + select.count() + vote.count() + answer.count(), 6);
}

void TestPanels::applyStatusTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("1") << 1 << QList<bool>{true, true, true, true};
    QTest::newRow("2") << 2 << QList<bool>{false, false, true, false};
    QTest::newRow("3") << 3 << QList<bool>{true, false, false, false};
    QTest::newRow("6") << 6 << QList<bool>{false, true, false, false};
    QTest::newRow("7") << 7 << QList<bool>{false, false, false, true};
    // Unknown states leave the buttons as they were (here: as status 2 left them).
    QTest::newRow("0") << 0 << QList<bool>{false, false, true, false};
    QTest::newRow("4") << 4 << QList<bool>{false, false, true, false};
    QTest::newRow("99") << 99 << QList<bool>{false, false, true, false};
}

void TestPanels::applyStatusTable()
{
    QFETCH(int, status);
    QFETCH(QList<bool>, enabled);
    InteractActionWidget panel(1, nullptr);
    // Status 2 brings the panel into a state that differs from idle, so that a status that changes
    // nothing can be told from one that resets the buttons.
    panel.applyStatus(2);
    panel.applyStatus(status);
    const QList<ToolBarButton*> b = interactButtons(&panel);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(b[i]->isEnabled(), enabled[i]);
}

void TestPanels::devicePanel_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("compare");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("compareEnabled");
    QTest::addColumn<bool>("compareChecked");
    QTest::addColumn<int>("selectionMode");
    // The toggle button names the mode it switches to, not the current one: in group mode it reads
    // "Person". Comparing is not available in this mode.
    QTest::newRow("group mode") << true << false << "Person" << false << false
                                << int(QAbstractItemView::SingleSelection);
    QTest::newRow("person mode") << false << false << "Group" << true << false
                                 << int(QAbstractItemView::SingleSelection);
    // Comparing needs more than one device, so the list allows several to be selected; the other
    // two rows allow one.
    QTest::newRow("person mode comparing")
        << false << true << "Group" << true << true << int(QAbstractItemView::MultiSelection);
}

void TestPanels::devicePanel()
{
    QFETCH(bool, group);
    QFETCH(bool, compare);
    QFETCH(QString, toggle);
    QFETCH(bool, compareEnabled);
    QFETCH(bool, compareChecked);
    QFETCH(int, selectionMode);
    DeviceActionWidget panel({"pen 1", "pen 2"}, {1}, group, compare, nullptr);
    auto* toggleBtn = panel.findChild<QPushButton*>("pushButtonGroup");
    QPushButton* compareBtn = nullptr;
    // The compare button is looked up by its visible text, which works as long as no translation
    // is installed.
    for (QPushButton* b : panel.findChildren<QPushButton*>()) {
        if (b->text() == "Compare")
            compareBtn = b;
    }
    QVERIFY(toggleBtn && compareBtn);
    QCOMPARE(toggleBtn->text(), toggle);
    QCOMPARE(compareBtn->isEnabled(), compareEnabled);
    QCOMPARE(compareBtn->isChecked(), compareChecked);
    auto* list = panel.findChild<QListWidget*>();
    QVERIFY(list);
    // Compares the exact class name, since the lookup by QListWidget would also accept another
    // class derived from it.
    QCOMPARE(list->metaObject()->className(), "VloDeviceListView");
    QCOMPARE(int(list->selectionMode()), selectionMode);
    QCOMPARE(list->count(), 0); // this library shows no devices
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The width is 86 percent of the primary screen's, with the fraction cut off: a 1920 wide
    // screen gives 1651.2 and so 1651. The height does not depend on the screen.
    QCOMPARE(panel.size(), QSize(int(screen->geometry().width() * 0.86), 370));
}

void TestPanels::devicePanelSteps()
{
    QMenu menu;
    auto* action = new DeviceAction({}, {}, false, false, &menu);
    QSignalSpy compared(action, &DeviceAction::sigCompareClicked);
    QSignalSpy grouped(action, &DeviceAction::sigGroupClicked);
    QSignalSpy preview(action, &DeviceAction::sigPreviewClicked);
    QSignalSpy insert(action, &DeviceAction::sigInsertClicked);
    QWidget* panel = panelOf<DeviceActionWidget>(menu, action);
    // The pointers stay null if no button has the expected text, and the clicks below use them
    // without a check.
    QPushButton *compareBtn = nullptr, *previewBtn = nullptr, *insertBtn = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>()) {
        if (b->text() == "Compare")
            compareBtn = b;
        else if (b->text() == "Preview")
            previewBtn = b;
        else if (b->text() == "Insert")
            insertBtn = b;
    }
    auto* toggle = panel->findChild<QPushButton*>("pushButtonGroup");
    auto* list = panel->findChild<QListWidget*>();

    compareBtn->click();
    QCOMPARE(compared.last().at(0).toBool(), true);
    // Starting a comparison switches the list at once, not just when the panel is built again.
    QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);

    // Switching to groups ends the comparison and disables it.
    toggle->click();
    QCOMPARE(grouped.last().at(0).toBool(), true);
    // The compare button was not clicked, yet the action must report the end of the comparison, or
    // its listeners would go on comparing.
    QCOMPARE(compared.last().at(0).toBool(), false);
    QCOMPARE(toggle->text(), QString("Person"));
    QVERIFY(!compareBtn->isEnabled());
    QVERIFY(!compareBtn->isChecked());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);

    toggle->click();
    QCOMPARE(grouped.last().at(0).toBool(), false);
    QCOMPARE(toggle->text(), QString("Group"));
    // Back in person mode the button can be used again, so the switch to groups disabled it for
    // that mode alone.
    QVERIFY(compareBtn->isEnabled());

    previewBtn->click();
    insertBtn->click();
    // One click gives one signal. Just the counts are checked, as no device is listed that could
    // be previewed or inserted.
    QCOMPARE(preview.count(), 1);
    QCOMPARE(insert.count(), 1);
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
