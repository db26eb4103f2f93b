// Mouse events go through the window system, as a user's would (grabs included).
#define QTEST_QPA_MOUSE_HANDLING

#include "Action.h"
#include "CVelloToolBar.h"
#include "DeviceActionWidget.h"
#include "InteractActionWidget.h"
#include "ToolBarButton.h"
#include "VloCustomenu.h"
#include "VloModalAnswer.h"
#include "VloPenDefine.h"
#include "VloWait.h"
#include "pageListWidget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Reaches the pop-ups that the bar keeps to itself.
class ToolBarProbe : public CVelloToolBar
{
public:
    using CVelloToolBar::getSaclePercentage;
    using CVelloToolBar::slotClickDeviceBtn;
    using CVelloToolBar::slotClickInteractBtn;
};

// The canvas toolbar: its pop-ups opened by real presses and answered from inside their menus.
class TestToolBar : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, then init() and cleanup() around each test function, and
    // around each data row where a function has a matching _data slot. The row functions therefore
    // get a fresh bar for every row.
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void firstPressSelectsSecondPressOpens_data();
    void firstPressSelectsSecondPressOpens();
    void zoomStepsAndLabels();
    void penColoursAndWidths();
    void mainMenuEntries();
    void pageLabelAndPageMenu();
    void modeSwitches();
    void interactionPanelForwarding();
    void devicePanelKeepsModeAndSelection();
    void buttonsEmitTheirSignals();
    void clickThatClosesAPopUp_data();
    void clickThatClosesAPopUp();

private:
    // Looks the button up by object name and returns null when no ToolBarButton has that name. The
    // callers use the result unchecked, so renaming an object in the bar makes these tests crash
    // instead of failing with a message. The exit-preview button is looked up as a plain
    // QPushButton instead.
    ToolBarButton* button(const char* name) { return m_bar->findChild<ToolBarButton*>(name); }
    // Presses and releases `b`; `inside` runs on the pop-up the press opens, which is then closed.
    bool pressOpening(QPushButton* b, const std::function<void(VloCustomenu*)>& inside);

    // Owned by the fixture: created in init(), deleted in cleanup(), and null in between.
    ToolBarProbe* m_bar = nullptr;
};

void TestToolBar::initTestCase()
{
    // QSignalSpy can record an argument only if its type is known to the meta-object system;
    // devicePanelKeepsModeAndSelection() reads device lists back out of a spy.
    qRegisterMetaType<VloDeviceDataArray>();
}

void TestToolBar::init()
{
    // A new bar each time keeps the chosen tool, zoom step, pen choices and device mode of one
    // test from leaking into the next.
    m_bar = new ToolBarProbe;
    m_bar->setGeometry(0, 500, 1400, 70);
    m_bar->show();
    // The visibility checks, the global positions and the mouse events sent through the window
    // system all need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
}

void TestToolBar::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
}

// The press does not return while the pop-up is open, so the work on the menu has to run from a
// handler set up beforehand. The result is true only if a VloCustomenu appeared and was handled;
// otherwise the reason is printed as a warning and the caller's QVERIFY fails.
bool TestToolBar::pressOpening(QPushButton* b, const std::function<void(VloCustomenu*)>& inside)
{
    // Has to exist before the press below, because no later line of this function runs until the
    // pop-up has closed. The returned string is the verdict: empty for success, otherwise the
    // failure text.
    VloModalAnswer answer([inside](QWidget* window) -> QString {
        auto* menu = qobject_cast<VloCustomenu*>(window);
        if (!menu)
            return QStringLiteral("not the kit's menu: %1").arg(window->metaObject()->className());
        inside(menu);
        // Closing the menu is what ends the pop-up and lets mousePress() return.
        menu->close();
        return QString();
    });
    QTest::mousePress(b, Qt::LeftButton);
    // By now the pop-up is closed, so this release goes to the button and completes the click that
    // the press began.
    QTest::mouseRelease(b, Qt::LeftButton);
    if (!answer.done())
        qWarning("%s", qPrintable(answer.failure()));
    return answer.done();
}

void TestToolBar::construction()
{
    // Other tests build on this start state: penColoursAndWidths() expects its very first press on
    // the pen to open the panel.
    QVERIFY(button("m_penBtn")->isChecked());
    // isHidden() is about the widget's own hidden state, while isVisible() also depends on its
    // ancestors. A button that is hidden itself passes here whatever its parents do.
    QVERIFY(button("m_undoBtn")->isHidden());
    QVERIFY(button("m_redoBtn")->isHidden());
    QVERIFY(button("m_intractBtn")->isHidden());
    QVERIFY(m_bar->findChild<QPushButton*>("m_previewExitBtn")->isHidden());
    // Not in student mode.
    for (const char* shown : {"m_prepageBtn", "m_pageBtn", "m_newpageBtn", "m_nextageBtn"})
        QVERIFY2(button(shown)->isVisible(), shown);
    for (const char* hidden : {"m_pLastBtn", "m_pRandBtn", "m_pNextBtn"})
        QVERIFY2(!button(hidden)->isVisible(), hidden);
    QCOMPARE(button("m_pageBtn")->findChild<QLabel*>("m_imageLabel")->text(), QString("1/1"));
    QCOMPARE(m_bar->height(), 70);
    QCOMPARE(button("m_penBtn")->size(), QSize(70, 70));
    QCOMPARE(m_bar->getSaclePercentage(), QString("100%"));
    // Auto-exclusive buttons with the same parent uncheck one another, which is how a click on the
    // select button takes the mark off the pen in later tests.
    for (const char* checkable : {"m_selectBtn", "m_penBtn", "m_eraserBtn", "m_zoomInBtn"})
        QVERIFY(button(checkable)->isCheckable() && button(checkable)->autoExclusive());
}

void TestToolBar::firstPressSelectsSecondPressOpens_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("panel");
    // The second column is a class name, compared with metaObject()->className(), not an object
    // name.
    QTest::newRow("pen") << "m_penBtn"
                         << "penActionWiget";
    QTest::newRow("eraser") << "m_eraserBtn"
                            << "QssWidget";
}

void TestToolBar::firstPressSelectsSecondPressOpens()
{
    QFETCH(QString, tool);
    QFETCH(QString, panel);
    // The two spies are added together below, so one body serves both rows: whichever tool the row
    // names, its own signal has to bring the sum to 1 and then to 2.
    QSignalSpy pen(m_bar, &CVelloToolBar::sigClickedPen);
    QSignalSpy eraser(m_bar, &CVelloToolBar::sigClickedEraserBtn);
    ToolBarButton* b = button(qPrintable(tool));

    // Select another tool first, so this one is not checked.
    QTest::mouseClick(button("m_selectBtn"), Qt::LeftButton);
    // Without this the pen row would start on a checked pen, and the press meant to select would
    // open the panel instead.
    QVERIFY(!b->isChecked());
    {
        // The first press selects the tool and opens nothing.
        VloModalAnswer guard(VloModalAnswer::closeWindow(), 1000);
        // If a window did open here, the guard would close it, so the test fails at the next line
        // instead of hanging. The guard ends with this block and so cannot answer the pop-up
        // opened further down.
        QTest::mousePress(b, Qt::LeftButton);
        QVERIFY(!guard.done());
        QTest::mouseRelease(b, Qt::LeftButton);
    }
    QVERIFY(b->isChecked());
    QCOMPARE(pen.count() + eraser.count(), 1);

    // A press on the selected tool opens its panel.
    QString shown;
    QVERIFY(pressOpening(b, [&](VloCustomenu* menu) {
        // Only direct children of the menu count, so a widget of the same class nested deeper in a
        // panel is not mistaken for the panel itself.
        for (QWidget* w : menu->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Compares the exact class: a subclass of the expected panel would not match, as it
            // would with qobject_cast.
            if (w->metaObject()->className() == panel)
                shown = panel;
        }
    }));
    QCOMPARE(shown, panel);
    // The press that opens the panel also emits the tool's signal once more.
    QCOMPARE(pen.count() + eraser.count(), 2);
    QVERIFY(b->isChecked());
    // The pop-up opens in the middle of a press, so the button could be left drawn as pressed if
    // it missed the release.
    QVERIFY(!b->isDown());
}

void TestToolBar::zoomStepsAndLabels()
{
    QSignalSpy in(m_bar, &CVelloToolBar::sigClickedZoomIn);
    QSignalSpy out(m_bar, &CVelloToolBar::sigClickedZoomOut);
    QSignalSpy pressed(m_bar, &CVelloToolBar::sigClickZoonInBtn);
    QStringList labels;
    // Builds the handler for one pop-up. It notes the label once before clicking and once after
    // each click, so 5 clicks give 6 labels.
    auto clicks = [&labels](const char* buttonName, int times) {
        // The button name and the count are copied because the outer lambda has returned by the
        // time the pop-up runs this one; only the list, which lives in the test function, is held
        // by reference.
        return [&labels, buttonName, times](VloCustomenu* menu) {
            auto* label = menu->findChild<QLabel*>("pSacleFactorLabel");
            labels << label->text();
            for (int i = 0; i < times; ++i) {
                menu->findChild<QPushButton*>(buttonName)->click();
                labels << label->text();
            }
        };
    };

    // The zoom button opens its panel on every press, also the first.
    QVERIFY(pressOpening(button("m_zoomInBtn"), clicks("pZoomInBtn", 5)));
    QVERIFY(button("m_zoomInBtn")->isChecked());
    QCOMPARE(labels, (QStringList{"100%", "125%", "150%", "175%", "200%", "200%"}));
    // Five clicks but four signals: the fifth comes at the 200% limit, changes nothing and emits
    // nothing.
    QCOMPARE(in.count(), 4);
    // The label and the factor run on different scales. The label adds 25 points a step, while the
    // factor is multiplied by 1.25: 1.25, 1.25 x 1.25 = 1.5625, then 1.953125 and 2.44140625. The
    // label "200%" thus goes with a factor of about 2.44.
    const QList<double> upFactors{1.25, 1.5625, 1.953125, 2.44140625};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(in.at(i).at(0).toDouble(), upFactors[i]);

    // The state survives the pop-up; four steps back reach exactly 1.0, and no further.
    labels.clear();
    QVERIFY(pressOpening(button("m_zoomInBtn"), clicks("pZoomOutBtn", 5)));
    QCOMPARE(labels, (QStringList{"200%", "175%", "150%", "125%", "100%", "100%"}));
    QCOMPARE(out.count(), 4);
    // Each step back divides by 1.25: 2.44140625 / 1.25 = 1.953125, and the fourth step gives 1.0.
    // The fifth click is again ignored.
    const QList<double> downFactors{1.953125, 1.5625, 1.25, 1.0};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(out.at(i).at(0).toDouble(), downFactors[i]);
    QCOMPARE(m_bar->getSaclePercentage(), QString("100%"));
    // One signal for each press on the toolbar button; the clicks inside the panel do not add to
    // it.
    QCOMPARE(pressed.count(), 2);
}

void TestToolBar::penColoursAndWidths()
{
    QSignalSpy colours(m_bar, &CVelloToolBar::sigClickedPenColor);
    QSignalSpy widths(m_bar, &CVelloToolBar::sigClickedPenWidth);
    const char* names[9] = {"pRedBtn",    "pOrangeBtn", "pGreenBtn", "pPickBtn", "pLightBlueBtn",
                            "pPurpleBtn", "pBlackBtn",  "pGrayBtn",  "pWhiteBtn"};
    QStringList checkedAtStart;
    // The pen is checked at construction: the first press opens the panel.
    QVERIFY(pressOpening(button("m_penBtn"), [&](VloCustomenu* menu) {
        // The search is recursive and covers colour and width buttons alike, so exactly one
        // checked name from each group is expected.
        for (QPushButton* b : menu->findChildren<QPushButton*>()) {
            if (b->isChecked())
                checkedAtStart << b->objectName();
        }
        // The clicks follow the order of the array, which must match the colours expected below.
        // White comes last and so is the colour that stays chosen.
        for (const char* name : names)
            menu->findChild<QPushButton*>(name)->click();
        // Starts with width 3, since width 1 is already checked, and ends on width 3 so that the
        // kept choice differs from the initial one.
        for (const char* name : {"penWidth3", "penWidth1", "penWidth2", "penWidth3"})
            menu->findChild<QPushButton*>(name)->click();
    }));
    // Sorting makes the comparison independent of the order of the child widgets. Capitals sort
    // before small letters, so "pWhiteBtn" comes before "penWidth1".
    checkedAtStart.sort();
    QCOMPARE(checkedAtStart, (QStringList{"pWhiteBtn", "penWidth1"}));

    const QStringList expected{"#ff0000", "#f6a623", "#9ac925", "#f29c9f", "#7ecef4",
                               "#5f52a0", "#000000", "#999999", "#ffffff"};
    QCOMPARE(colours.count(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(colours.at(i).at(0).value<QColor>().name(), expected[i]);
    // Follows the click order 3, 1, 2, 3: the buttons stand for widths 4.0, 1.2 and 2.0, not for
    // the numbers in their names.
    const QList<float> expectedWidths{4.0f, 1.2f, 2.0f, 4.0f};
    QCOMPARE(widths.count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(widths.at(i).at(0).toFloat(), expectedWidths[i]);

    // The choices are kept for the next pop-up.
    QStringList checkedNext;
    QVERIFY(pressOpening(button("m_penBtn"), [&](VloCustomenu* menu) {
        for (QPushButton* b : menu->findChildren<QPushButton*>()) {
            if (b->isChecked())
                checkedNext << b->objectName();
        }
        // The names are collected before this click, so black does not show in checkedNext; it
        // only proves that the second pop-up still forwards colours.
        menu->findChild<QPushButton*>("pBlackBtn")->click();
    }));
    checkedNext.sort();
    QCOMPARE(checkedNext, (QStringList{"pWhiteBtn", "penWidth3"}));
    QCOMPARE(colours.last().at(0).value<QColor>(), QColor(Qt::black));
}

void TestToolBar::mainMenuEntries()
{
    int systemSet = 0;
    // The performer connects before any menu exists.
    QMetaObject::Connection c = connect(Action(ACTION_SYSTEM_SET), &QAction::triggered, [&] { ++systemSet; });
    // The text given here is the one expected as the last menu entry below.
    Action(ACTION_EXIT, "Exit System");

    QStringList texts;
    // Starts as true, so the check for false after the menu closes also shows that the handler has
    // read the action.
    bool exportEnabled = true;
    QPoint at;
    // Returns void so that QVERIFY and QCOMPARE can be used in it: on failure they return without
    // a value, which would not compile in the handler that returns a QString. Such a failure
    // leaves only this lambda, though the test is still marked as failed.
    auto look = [&](VloCustomenu* menu) {
        texts.clear();
        for (QAction* a : menu->actions()) {
            texts << a->text();
            QVERIFY(!a->icon().isNull());
        }
        exportEnabled = Action(ACTION_EXPORT_TEACH)->isEnabled();
        at = menu->pos();
        QCOMPARE(menu->width(), 150);
    };
    VloModalAnswer answer([&](QWidget* w) -> QString {
        auto* menu = qobject_cast<VloCustomenu*>(w);
        if (!menu)
            return "no menu";
        look(menu);
        // Choosing an entry closes the menu by itself, so this handler needs no close().
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(Action(ACTION_SYSTEM_SET)).center());
        return QString();
    });
    QTest::mouseClick(button("m_menuBtn"), Qt::LeftButton);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(texts, (QStringList{"openteach", "exporteach", "saveaspic", "system set", "Exit System"}));
    QVERIFY(!exportEnabled);
    QCOMPARE(systemSet, 1);
    // The menu's corner lies 10 to the right of the button's left edge and 380 above its top. With
    // the button at global (0, 500), the menu would be at (10, 120).
    QCOMPARE(at, button("m_menuBtn")->mapToGlobal(QPoint(10, 0)) - QPoint(0, 380));
    // The lambda refers to the local counter and the connection has no context object, so it must
    // go before the counter does.
    disconnect(c);

    m_bar->setIsExportTeach(true);
    // The setting shows in the action once the menu is opened again. exportEnabled is false from
    // the first round, so a true value can only come from this one.
    VloModalAnswer again([&](QWidget* w) -> QString {
        exportEnabled = Action(ACTION_EXPORT_TEACH)->isEnabled();
        w->close();
        return QString();
    });
    QTest::mouseClick(button("m_menuBtn"), Qt::LeftButton);
    QVERIFY(again.done());
    QVERIFY(exportEnabled);
}

void TestToolBar::pageLabelAndPageMenu()
{
    m_bar->setPageInfo(3, 12);
    QCOMPARE(button("m_pageBtn")->findChild<QLabel*>("m_imageLabel")->text(), QString("3/12"));

    QSignalSpy chosen(m_bar, &CVelloToolBar::sigClickedPageIndex);
    QTemporaryDir dir;
    // The paths only name files in the temporary folder; none is created, so the three rows have
    // to come from the list of paths alone.
    QList<QString> pages{dir.filePath("a.jpg"), dir.filePath("b.jpg"), dir.filePath("c.jpg")};
    int rows = 0;
    int current = -1;
    VloModalAnswer answer([&](QWidget* w) -> QString {
        auto* list = w->findChild<pageListWidget*>();
        if (!list)
            return "no page list";
        rows = list->count();
        current = list->currentRow();
        // An item view takes its clicks on the viewport, and visualItemRect() is in the viewport's
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        w->close();
        return QString();
    });
    m_bar->showPageMenu(pages, 2);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(rows, 3);
    QCOMPARE(current, 2);
    QCOMPARE(chosen.count(), 1);
    // The signal counts pages from 1 while the list counts rows from 0: the click on row 1 reports
    // page 2. The index passed to showPageMenu() is a row, as the check of the current row shows.
    QCOMPARE(chosen.at(0).at(0).toInt(), 2);
}

void TestToolBar::modeSwitches()
{
    const QStringList drawing{"m_prepageBtn", "m_pageBtn",      "m_nextageBtn", "m_newpageBtn",
                              "m_selectBtn",  "m_penBtn",       "m_eraserBtn",  "m_zoomInBtn",
                              "m_imageBtn",   "m_teachPlanBtn", "m_timerBtn",   "m_callBtn"};
    // Uses isVisible(), so a button also counts as gone when only a widget around it is hidden.
    auto visible = [this](const QString& name) { return button(qPrintable(name))->isVisible(); };

    m_bar->showStudentMode(true);
    QVERIFY(!visible("m_prepageBtn") && !visible("m_pageBtn") && !visible("m_newpageBtn"));
    QVERIFY(visible("m_pLastBtn") && visible("m_pRandBtn") && visible("m_pNextBtn"));
    // The next-page button is the one page button that stays in student mode.
    QVERIFY(visible("m_nextageBtn"));
    m_bar->showStudentMode(false);

    // Device view (kind 1): History and the drawing buttons go, the device button returns.
    m_bar->showToolButton(false, 1);
    for (const QString& name : drawing)
        QVERIFY2(!visible(name), qPrintable(name));
    QVERIFY(!visible("m_histroyBtn"));
    QVERIFY(visible("m_deviceBtn"));
    QCOMPARE(button("m_deviceBtn")->buttonText(), QString("Return"));
    // The second argument has to name the same view as when leaving, because it decides which of
    // the two buttons changes its text between "Return" and its usual one.
    m_bar->showToolButton(true, 1);
    for (const QString& name : drawing)
        QVERIFY2(visible(name), qPrintable(name));
    QVERIFY(visible("m_histroyBtn"));
    QCOMPARE(button("m_deviceBtn")->buttonText(), QString("device"));

    // History view (kind 2): the device button goes, History returns.
    m_bar->showToolButton(false, 2);
    QVERIFY(!visible("m_deviceBtn"));
    QCOMPARE(button("m_histroyBtn")->buttonText(), QString("Return"));
    m_bar->showToolButton(true, 2);
    QVERIFY(visible("m_deviceBtn"));
    QCOMPARE(button("m_histroyBtn")->buttonText(), QString("History"));

    // Preview mode: only the exit-preview button, over the whole bar.
    QSignalSpy exitPreview(m_bar, &CVelloToolBar::sigExitPreviewModeBtn);
    m_bar->toolButtonShowMode(false);
    auto* exitBtn = m_bar->findChild<QPushButton*>("m_previewExitBtn");
    QVERIFY(exitBtn->isVisible());
    QVERIFY(!m_bar->findChild<QWidget*>("m_rightWidget")->isVisible());
    // Resizing while in preview mode shows that the exit button follows the bar's width and is not
    // just sized once on entry.
    m_bar->resize(1500, 70);
    QCOMPARE(exitBtn->size(), QSize(1500, 70));
    // The click has to report the wish to leave; the test then switches the mode back itself.
    QTest::mouseClick(exitBtn, Qt::LeftButton);
    QCOMPARE(exitPreview.count(), 1);
    m_bar->toolButtonShowMode(true);
    QVERIFY(!exitBtn->isVisible());
    QVERIFY(m_bar->findChild<QWidget*>("m_rightWidget")->isVisible());
}

void TestToolBar::interactionPanelForwarding()
{
    QSignalSpy write(m_bar, &CVelloToolBar::sigClickedWrite);
    // Set before the panel exists, so the panel has to pick the status up when it is created.
    m_bar->setStatus(GatewayWrite);
    QString text;
    VloModalAnswer answer([&](QWidget* w) -> QString {
        auto* panel = w->findChild<InteractActionWidget*>();
        if (!panel)
            return "no interaction panel";
        auto* writeBtn = panel->findChild<ToolBarButton*>("pWriteBtn");
        text = writeBtn->buttonText();
        writeBtn->click();
        w->close();
        return QString();
    });
    // Called directly because the interaction button is hidden in a new bar and cannot take a real
    // press. The call returns only after the handler has closed the pop-up.
    m_bar->slotClickInteractBtn();
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(text, QString("stop write"));
    QCOMPARE(write.count(), 1);
    // With writing in progress the button reads "stop write", and the click asks for writing to be
    // off.
    QCOMPARE(write.at(0).at(0).toBool(), false);
}

void TestToolBar::devicePanelKeepsModeAndSelection()
{
    QSignalSpy online(m_bar, &CVelloToolBar::sigOnlineStatus);
    QSignalSpy compared(m_bar, &CVelloToolBar::sigCompareClicked);
    // The flag tells the two lists apart: false stores the persons, true the groups. Each call
    // also emits the online status, hence the count of 2.
    m_bar->setDevices({"p1", "p2"}, false);
    m_bar->setDevices({"g1"}, true);
    QCOMPARE(online.count(), 2);

    QString toggleText;
    auto pressToggle = [&](QWidget* w) -> QString {
        auto* panel = w->findChild<DeviceActionWidget*>();
        if (!panel)
            return "no device panel";
        auto* toggle = panel->findChild<QPushButton*>("pushButtonGroup");
        // Read before the click, so it names the mode that the click leads to: "Group" while the
        // panel shows persons.
        toggleText = toggle->text();
        toggle->click();
        w->close();
        return QString();
    };
    {
        VloModalAnswer answer(pressToggle);
        m_bar->slotClickDeviceBtn();
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
    // From person mode to group mode: the group list goes to the open panel.
    QCOMPARE(toggleText, QString("Group"));
    QCOMPARE(online.count(), 3);
    QCOMPARE(online.last().at(0).value<VloDeviceDataArray>(), (VloDeviceDataArray{"g1"}));
    QCOMPARE(online.last().at(1).toBool(), true);
    QCOMPARE(compared.last().at(0).toBool(), false);

    // The next pop-up opens in group mode.
    {
        VloModalAnswer answer(pressToggle);
        m_bar->slotClickDeviceBtn();
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
    // The first pop-up has been closed, so the group mode must have been kept outside it for the
    // second to offer "Person". Clicking it brings back the list stored first.
    QCOMPARE(toggleText, QString("Person"));
    QCOMPARE(online.last().at(0).value<VloDeviceDataArray>(), (VloDeviceDataArray{"p1", "p2"}));
}

void TestToolBar::buttonsEmitTheirSignals()
{
    // Pairs each button with a signal that takes no arguments; the device button's signal carries
    // a bool and is checked on its own below.
    const struct
    {
        const char* button;
        void (CVelloToolBar::*signal)();
    } table[] = {
        {"m_prepageBtn", &CVelloToolBar::sigClickedPrepageBtn},
        {"m_pageBtn", &CVelloToolBar::sigClickedPageBtn},
        {"m_nextageBtn", &CVelloToolBar::sigClickedNextpageBtn},
        {"m_newpageBtn", &CVelloToolBar::sigClickedNewpageBtn},
        {"m_selectBtn", &CVelloToolBar::sigClickedSelect},
        {"m_imageBtn", &CVelloToolBar::sigClickedImage},
        {"m_teachPlanBtn", &CVelloToolBar::sigClickTeachPlan},
        {"m_minBtn", &CVelloToolBar::sigClickedMinBtn},
        {"m_histroyBtn", &CVelloToolBar::sigClickedHistory},
        {"m_timerBtn", &CVelloToolBar::sigClickedTimer},
        {"m_callBtn", &CVelloToolBar::sigClickedCall},
        {"m_exitBtn", &CVelloToolBar::sigClickedExit},
        {"m_undoBtn", &CVelloToolBar::sigClickedUndoBtn},
        {"m_redoBtn", &CVelloToolBar::sigClickedRedoBtn},
        {"m_pLastBtn", &CVelloToolBar::sigClickedLastBtn},
        {"m_pRandBtn", &CVelloToolBar::sigClickedRandBtn},
        {"m_pNextBtn", &CVelloToolBar::sigClickedNextBtn},
        {"m_intractBtn", &CVelloToolBar::sigClickedInteract},
    };
    for (const auto& row : table) {
        // A new spy for every row starts at zero, so clicks on earlier buttons are not counted.
        QSignalSpy spy(m_bar, row.signal);
        // click() needs no mouse event, so the buttons hidden in a new bar, such as undo and the
        // student buttons, are covered too.
        button(row.button)->click();
        QVERIFY2(spy.count() == 1, row.button);
    }
    QSignalSpy device(m_bar, &CVelloToolBar::sigClickedDevice);
    button("m_deviceBtn")->click();
    button("m_deviceBtn")->click();
    QCOMPARE(device.count(), 2);
    // The device button works as a toggle: the first click asks for the device view, the second
    // for the way back.
    QCOMPARE(device.at(0).at(0).toBool(), true);
    QCOMPARE(device.at(1).at(0).toBool(), false);
}

namespace {

// How the pointer reaches the program while a pop-up is open: the window under the pointer gets
// the press, or the pop-up's own window does, as when X granted it the pointer grab.
enum class Route
{
    UnderPointer,
    PopUpGrab
};

// A teacher's click: press and release in one go (a tap on a touch board, xdotool click), or the
// release only after the press has reached the program.
enum class Pace
{
    Quick,
    Slow
};

// The mouse events a widget gets, as "press" and "release".
class MouseLog : public QObject
{
public:
    // The filter sees events before the widget does. It does not own the widget.
    explicit MouseLog(QWidget* widget) { widget->installEventFilter(this); }
    QStringList events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A double click would arrive as a different event type and leave no "press" here, which
        // is why systemMouse() keeps its events far apart in time.
        if (event->type() == QEvent::MouseButtonPress)
            events << QStringLiteral("press");
        else if (event->type() == QEvent::MouseButtonRelease)
            events << QStringLiteral("release");
        // Returning false passes the event on, so logging does not change what the button does.
        return false;
    }
};

// One left-button event from the window system at `global`, delivered to `window` at once,
// without the event processing that QTest's mouse functions add after each event.
void systemMouse(QWindow* window, const QPoint& global, QEvent::Type type)
{
    // Far from QTest's own times, and apart from each other: never a double click.
    static ulong timestamp = 1u << 30;
    timestamp += 1000;
    const bool press = type == QEvent::MouseButtonPress;
    // The position is given relative to the receiving window. On the grab route that is the
    // pop-up, and the point may lie outside it. The button state is the one after the event: left
    // for a press, none for a release.
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, press ? Qt::LeftButton : Qt::NoButton,
                        Qt::LeftButton, type, Qt::NoModifier, int(timestamp));
}

} // namespace

void TestToolBar::clickThatClosesAPopUp_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("tool");
    // The two enums travel as int, which needs no meta-type declaration, and are cast back where
    // they are used.
    QTest::addColumn<int>("pace");
    QTest::addColumn<int>("route");

    const struct
    {
        const char* button;
        const char* act;
        const char* tool; // the tool marked after the click; empty: the opener's stays marked
    } targets[] = {
        {"m_selectBtn", "select", "m_selectBtn"}, {"m_newpageBtn", "newPage", ""},
        {"m_penBtn", "pen", "m_penBtn"},          {"m_eraserBtn", "eraser", "m_eraserBtn"},
        {"m_zoomInBtn", "zoom", "m_zoomInBtn"},
    };
    const struct
    {
        const char* button;
        const char* name;
    } openers[] = {{"m_penBtn", "pen"}, {"m_eraserBtn", "eraser"}, {"m_zoomInBtn", "zoom"}};
    // The pen and eraser pop-ups get four targets each, as zoom is skipped, and the zoom pop-up
    // gets all five. That is 13 pairs, times two paces and two routes: 52 rows.
    for (const auto& popUp : openers) {
        const char* opener = popUp.button;
        for (const auto& target : targets) {
            // The opener's own button only closes its pop-up: nothing acts, the opener stays marked.
            const bool own = qstrcmp(opener, target.button) == 0;
            // (The zoom button opens its own pop-up from any other.)
            if (!own && !qstrcmp(target.button, "m_zoomInBtn"))
                continue;
            for (Pace pace : {Pace::Quick, Pace::Slow}) {
                for (Route route : {Route::UnderPointer, Route::PopUpGrab}) {
                    // For the pen pop-up, the pen button gives an empty act and keeps "m_penBtn"
                    // marked, the new-page button gives "newPage" and also keeps the pen marked,
                    // and the eraser button gives "eraser" and moves the mark to "m_eraserBtn".
                    QTest::addRow("%s pop-up, %s, %s, %s", popUp.name, target.act,
                                  pace == Pace::Quick ? "quick" : "slow",
                                  route == Route::UnderPointer ? "under pointer" : "grab")
                        << opener << target.button << (own ? "" : target.act)
                        << (own || !*target.tool ? opener : target.tool) << int(pace) << int(route);
                }
            }
        }
    }
}

// Opens a pop-up with a raw press, sends the closing click from the handler while that press is
// still being processed, and then checks that the click acted exactly once on the button under it,
// or not at all if that is the opener's own button.
void TestToolBar::clickThatClosesAPopUp()
{
    QFETCH(QString, opener);
    QFETCH(QString, target);
    QFETCH(QString, act);
    QFETCH(QString, tool);
    QFETCH(int, pace);
    QFETCH(int, route);
    ToolBarButton* openBtn = button(qPrintable(opener));
    ToolBarButton* targetBtn = button(qPrintable(target));

    QStringList acts;
    // The lambdas write to a local list; the connections end when cleanup() deletes the bar.
    connect(m_bar, &CVelloToolBar::sigClickedSelect, this, [&] { acts << "select"; });
    connect(m_bar, &CVelloToolBar::sigClickedNewpageBtn, this, [&] { acts << "newPage"; });
    connect(m_bar, &CVelloToolBar::sigClickedPen, this, [&] { acts << "pen"; });
    connect(m_bar, &CVelloToolBar::sigClickedEraserBtn, this, [&] { acts << "eraser"; });
    connect(m_bar, &CVelloToolBar::sigClickZoonInBtn, this, [&] { acts << "zoom"; });
    MouseLog targetLog(targetBtn);

    // The eraser opens its pop-up only once it is the chosen tool.
    if (opener == "m_eraserBtn")
        QTest::mouseClick(openBtn, Qt::LeftButton);
    // The pen is checked from the start and zoom opens on any press. An unchecked opener would
    // only be selected, and no pop-up would come.
    QVERIFY(opener == "m_zoomInBtn" || openBtn->isChecked());

    // Worked out in global coordinates, since the same point is sent to either the bar's or the
    // pop-up's window.
    const QPoint at = targetBtn->mapToGlobal(targetBtn->rect().center());
    bool opened = false;
    VloModalAnswer answer([&](QWidget* window) -> QString {
        auto* menu = qobject_cast<VloCustomenu*>(window);
        if (!menu)
            return QStringLiteral("not the kit's menu: %1").arg(window->metaObject()->className());
        opened = true;
        // The release of the press that opened the pop-up reaches it while it is open.
        systemMouse(m_bar->windowHandle(), openBtn->mapToGlobal(openBtn->rect().center()),
                    QEvent::MouseButtonRelease);
        // The press that opened the pop-up has already emitted the opener's signal and, where the
        // opener is also the target, been logged. Only what the closing click causes may count.
        acts.clear();
        targetLog.events.clear();
        QWindow* into = Route(route) == Route::PopUpGrab ? menu->windowHandle() : m_bar->windowHandle();
        systemMouse(into, at, QEvent::MouseButtonPress);
        // Sent from within the handler, so the release arrives before the program has returned to
        // its event loop. For the slow pace it follows further down.
        if (Pace(pace) == Pace::Quick)
            systemMouse(into, at, QEvent::MouseButtonRelease);
        // The handler does not close the menu: the click just sent has to do that.
        return QString();
    });
    // A pop-up that the click opens again is closed by this, so that the test goes on to fail.
    VloModalAnswer reopened(VloModalAnswer::closeWindow());
    // The press runs the pop-up until the answer's click closes it.
    systemMouse(m_bar->windowHandle(), openBtn->mapToGlobal(openBtn->rect().center()),
                QEvent::MouseButtonPress);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QVERIFY(opened);

    // The sign that the press was taken differs: on another button it is that button being down,
    // on the opener's own it is that no pop-up is open and the button is up.
    if (Pace(pace) == Pace::Slow) {
        // The button is held until the program has taken the press (the pop-up is closed by then),
        // and released over the window under the pointer.
        if (act.isEmpty())
            VLO_TRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget() && !openBtn->isDown(),
                                        VloWait::kWaitMs);
        else
            VLO_TRY_VERIFY_WITH_TIMEOUT(targetBtn->isDown(), VloWait::kWaitMs);
        // Goes to the bar on both routes, because the pop-up and its grab are gone by now.
        systemMouse(m_bar->windowHandle(), at, QEvent::MouseButtonRelease);
    }

    // Everything the click set off was posted before this: once it has run, the click has acted.
    bool settled = false;
    QMetaObject::invokeMethod(
        this, [&settled] { settled = true; }, Qt::QueuedConnection);
    VLO_TRY_VERIFY_WITH_TIMEOUT(settled, VloWait::kWaitMs);

    QVERIFY2(!reopened.done(), qPrintable("a pop-up opened again: " + reopened.windowClass()));
    QVERIFY(!QApplication::activePopupWidget());
    // The whole list is compared, so an act that ran twice fails just like a missing or a wrong
    // one.
    QCOMPARE(acts, act.isEmpty() ? QStringList() : QStringList{act});
    // On another button the press must arrive once and be followed by its release. On the opener's
    // own button only the press is ruled out, since it would open the pop-up again; a stray
    // release is allowed.
    if (!act.isEmpty())
        QCOMPARE(targetLog.events, (QStringList{"press", "release"}));
    else
        QCOMPARE(targetLog.events.count("press"), 0);
    QVERIFY2(button(qPrintable(tool))->isChecked(), qPrintable(tool + " is not marked"));
    QVERIFY(!targetBtn->isDown());
    QVERIFY(!openBtn->isDown());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
