/*
 * Builds the board's tool bar and turns clicks on its buttons into signals. Buttons are made
 * first, then laid out, then connected; most clicks are simply passed on, while the menu, pen,
 * eraser and zoom buttons open a pop-up above the bar. Pop-ups are built anew for each opening and
 * block until closed, so the choices that must outlast them, such as pen width, zoom step and
 * device selection, are kept in members. Other methods switch groups of buttons between normal,
 * student, preview and return states.
 */
#include "CVelloToolBar.h"

#include "Action.h"
#include "DeviceAction.h"
#include "EraserAction.h"
#include "InteractAction.h"
#include "PenAction.h"
#include "ToolBarButton.h"
#include "VloCustomenu.h"
#include "VloUtility.h"
#include "ZoomInAction.h"
#include "pageListAction.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>

namespace {

// Pen width choice -> stroke width.
float penWidthFor(int index)
{
    // An unknown index gets the same width as choice 1.
    switch (index) {
    case 0:
        return 1.2f;
    case 1:
        return 2.0f;
    case 2:
        return 4.0f;
    default:
        return 2.0f;
    }
}

// Pen colour choice -> colour name; the panel's grid shows the same colours.
const char* penColourFor(int index)
{
    static const char* const names[9] = {"#ff0000", "#f6a623", "#9ac925", "#f29c9f", "#7ecef4",
                                         "#5f52a0", "#000000", "#999999", "#ffffff"};
    // An index outside 0 to 8 falls back to black, which is also choice 6.
    return index >= 0 && index < 9 ? names[index] : "#000000";
}

// Zoom steps run from -2 to 5; getSaclePercentage() has one label for each, so widening this range
// needs new labels there.
const int kMaxZoomStep = 5;
const int kMinZoomStep = -2;

} // namespace

CVelloToolBar::CVelloToolBar(QWidget* parent) : QssWidget(parent)
{
    // The order matters: the layout and the connections use the buttons made by init(), and the
    // calls after them set the starting visibility.
    init();
    setupUI();
    setupConnection();
    showStudentMode(false);
    toolButtonShowMode(true);
    // The pen starts as the selected tool, so the very first press on it already opens its pop-up.
    m_penBtn->setChecked(true);
    m_undoBtn->hide();
    m_redoBtn->hide();
}

CVelloToolBar::~CVelloToolBar() = default;

// `text` is marked with QT_TR_NOOP by the callers and translated here.
ToolBarButton* CVelloToolBar::makeButton(const char* text, const char* name, const char* image)
{
    // The callers' marker only lets the translation tools find the literal; the lookup itself
    // happens in this tr() call. A null image leaves the button without a picture, as for the page
    // button, which shows text instead.
    auto* button = new ToolBarButton(tr(text), m_rightWidget);
    button->setObjectName(name);
    if (image)
        button->setImage(QStringLiteral(":/images/") + image);
    return button;
}

void CVelloToolBar::init()
{
    m_rightWidget = new QssWidget(this);
    m_rightWidget->setObjectName("m_rightWidget");

    m_menuBtn = makeButton(QT_TR_NOOP("menu"), "m_menuBtn", "menu.png");
    m_prepageBtn = makeButton(QT_TR_NOOP("prevPage"), "m_prepageBtn", "previous_page.png");
    m_pageBtn = makeButton(QT_TR_NOOP("page"), "m_pageBtn", nullptr);
    // Shown until setPageInfo() supplies the real numbers.
    m_pageBtn->setImageText("1/1");
    m_nextageBtn = makeButton(QT_TR_NOOP("nextPage"), "m_nextageBtn", "next_page.png");
    m_newpageBtn = makeButton(QT_TR_NOOP("newPage"), "m_newpageBtn", "new_page.png");
    m_pLastBtn = makeButton(QT_TR_NOOP("last"), "m_pLastBtn", "previous_page.png");
    m_pRandBtn = makeButton(QT_TR_NOOP("random"), "m_pRandBtn", "random.png");
    m_pNextBtn = makeButton(QT_TR_NOOP("next"), "m_pNextBtn", "next_page.png");
    m_selectBtn = makeButton(QT_TR_NOOP("select"), "m_selectBtn", "choose.png");
    m_penBtn = makeButton(QT_TR_NOOP("pen"), "m_penBtn", "pen.png");
    m_eraserBtn = makeButton(QT_TR_NOOP("eraser"), "m_eraserBtn", "eraser.png");
    m_zoomInBtn = makeButton(QT_TR_NOOP("zoom"), "m_zoomInBtn", "amplification.png");
    // Auto-exclusive buttons under the same parent form a group: checking one unchecks the others,
    // and the checked one cannot be unchecked by clicking it.
    for (ToolBarButton* tool : {m_selectBtn, m_penBtn, m_eraserBtn, m_zoomInBtn}) {
        tool->setCheckable(true);
        tool->setAutoExclusive(true);
    }
    m_imageBtn = makeButton(QT_TR_NOOP("pic"), "m_imageBtn", "image.png");
    m_deviceBtn = makeButton(QT_TR_NOOP("device"), "m_deviceBtn", "equipment.png");
    // Checkable but not exclusive, so it toggles on its own and leaves the selected tool alone.
    m_deviceBtn->setCheckable(true);
    // Made and connected, but not placed on the bar: it stays hidden.
    m_intractBtn = makeButton(QT_TR_NOOP("interactive"), "m_intractBtn", "interactive.png");
    m_intractBtn->hide();
    m_teachPlanBtn = makeButton(QT_TR_NOOP("teachPlan"), "m_teachPlanBtn", "lesson_plan.png");
    m_undoBtn = makeButton(QT_TR_NOOP("undo"), "m_undoBtn", "backout.png");
    m_redoBtn = makeButton(QT_TR_NOOP("redo"), "m_redoBtn", "reduction.png");
    m_minBtn = makeButton(QT_TR_NOOP("min"), "m_minBtn", "windows.png");
    m_histroyBtn = makeButton(QT_TR_NOOP("History"), "m_histroyBtn", "historical_record.png");
    m_histroyBtn->setCheckable(true);
    m_timerBtn = makeButton(QT_TR_NOOP("Timer"), "m_timerBtn", "timing.png");
    m_callBtn = makeButton(QT_TR_NOOP("Call"), "m_callBtn", "random.png");
    m_exitBtn = makeButton(QT_TR_NOOP("exit"), "m_exitBtn", "class_over.png");

    // Its parent is the bar itself and not m_rightWidget, because it must be visible while that
    // widget is hidden.
    m_previewExitBtn = new QPushButton(tr("Press ESC or click here to exit the preview mode"), this);
    m_previewExitBtn->setObjectName("m_previewExitBtn");
    m_previewExitBtn->hide();
}

void CVelloToolBar::setupUI()
{
    setStyleSheet(ReadAllText(":/qss/vellotoolbar.qss"));
    setFocusPolicy(Qt::StrongFocus);

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // Both share one layout, but toolButtonShowMode() shows only one at a time, and a hidden
    // widget takes no room.
    bar->addWidget(m_previewExitBtn);
    bar->addWidget(m_rightWidget);

    auto* right = new QHBoxLayout(m_rightWidget);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    for (QWidget* w : {m_exitBtn, m_menuBtn, m_prepageBtn, m_pageBtn, m_nextageBtn, m_newpageBtn, m_pLastBtn,
                       m_pRandBtn, m_pNextBtn})
        right->addWidget(w);
    // The two stretches share the spare width, which keeps the groups at the left, in the middle
    // and at the right.
    right->addStretch();
    for (QWidget* w :
         {m_selectBtn, m_penBtn, m_eraserBtn, m_zoomInBtn, m_imageBtn, m_teachPlanBtn, m_undoBtn, m_redoBtn})
        right->addWidget(w);
    right->addStretch();
    for (QWidget* w : {m_minBtn, m_histroyBtn, m_timerBtn, m_callBtn, m_deviceBtn})
        right->addWidget(w);
}

void CVelloToolBar::setupConnection()
{
    connect(m_menuBtn, &QPushButton::clicked, this, &CVelloToolBar::slotClickedMenuBtn);
    // Pressed is emitted before the click changes the checked state, so the eraser and pen
    // handlers can still see whether their tool was selected beforehand. With clicked, the button
    // would be checked by then and each click would open the pop-up.
    connect(m_eraserBtn, &QPushButton::pressed, this, &CVelloToolBar::slotClickedEraserBtn);
    connect(m_penBtn, &QPushButton::pressed, this, &CVelloToolBar::slotClickedDrawPen);
    connect(m_zoomInBtn, &QPushButton::pressed, this, &CVelloToolBar::slotClickedZoomInBtn);
    connect(m_deviceBtn, &QPushButton::clicked, this, &CVelloToolBar::sigClickedDevice);

    // Passes a click on as a signal without arguments, dropping the checked flag of clicked(). The
    // member pointer is captured by value, because the inner lambda outlives this call.
    const auto forward = [this](QPushButton* button, void (CVelloToolBar::*signal)()) {
        connect(button, &QPushButton::clicked, this, [this, signal] { emit(this->*signal)(); });
    };
    forward(m_prepageBtn, &CVelloToolBar::sigClickedPrepageBtn);
    forward(m_pageBtn, &CVelloToolBar::sigClickedPageBtn);
    forward(m_nextageBtn, &CVelloToolBar::sigClickedNextpageBtn);
    forward(m_newpageBtn, &CVelloToolBar::sigClickedNewpageBtn);
    forward(m_pLastBtn, &CVelloToolBar::sigClickedLastBtn);
    forward(m_pRandBtn, &CVelloToolBar::sigClickedRandBtn);
    forward(m_pNextBtn, &CVelloToolBar::sigClickedNextBtn);
    forward(m_selectBtn, &CVelloToolBar::sigClickedSelect);
    forward(m_imageBtn, &CVelloToolBar::sigClickedImage);
    forward(m_intractBtn, &CVelloToolBar::sigClickedInteract);
    forward(m_teachPlanBtn, &CVelloToolBar::sigClickTeachPlan);
    forward(m_undoBtn, &CVelloToolBar::sigClickedUndoBtn);
    forward(m_redoBtn, &CVelloToolBar::sigClickedRedoBtn);
    forward(m_minBtn, &CVelloToolBar::sigClickedMinBtn);
    forward(m_histroyBtn, &CVelloToolBar::sigClickedHistory);
    forward(m_timerBtn, &CVelloToolBar::sigClickedTimer);
    forward(m_callBtn, &CVelloToolBar::sigClickedCall);
    forward(m_exitBtn, &CVelloToolBar::sigClickedExit);
    forward(m_previewExitBtn, &CVelloToolBar::sigExitPreviewModeBtn);
}

// Opens the menu 10 pixels left of the button and the given height above its top edge, and returns
// when it closes. A button at (500, 1000) and height 220 give (490, 780). The height should match
// that of the menu, so that its lower edge meets the button.
void CVelloToolBar::popUpAbove(VloCustomenu& menu, QWidget* button, int height)
{
    menu.setOpenedBy(button);
    menu.exec(button->mapToGlobal(QPoint(-10, 0)) - QPoint(0, height));
}

void CVelloToolBar::slotClickedMenuBtn()
{
    // The menu lives on the stack, but its entries are shared actions owned by the application, so
    // they survive it.
    VloCustomenu menu;
    menu.setFixedWidth(150);
    menu.addAction(Action(ACTION_OPEN_TEACH, QIcon(":/images/openteachres.png"), tr("openteach")));
    QAction* exportTeach =
        Action(ACTION_EXPORT_TEACH, QIcon(":/images/exportteachres.png"), tr("exporteach"));
    // Set at each opening, as the action is shared; a call of setIsExportTeach() thus takes effect
    // the next time the menu opens.
    exportTeach->setEnabled(m_exportTeachEnabled);
    menu.addAction(exportTeach);
    menu.addAction(Action(ACTION_SAVE_AS_PIC, QIcon(":/images/save.png"), tr("saveaspic")));
    menu.addAction(Action(ACTION_SYSTEM_SET, QIcon(":/images/system.png"), tr("system set")));
    // Only the icon is set here; the text stays as it stands on the shared action.
    QAction* exit = Action(ACTION_EXIT);
    exit->setIcon(QIcon(":/images/exit.png"));
    menu.addAction(exit);
    menu.setOpenedBy(m_menuBtn);
    // Uses its own offset, 10 pixels to the right and 380 up, and not the one of popUpAbove().
    menu.exec(m_menuBtn->mapToGlobal(QPoint(10, 0)) - QPoint(0, 380));
}

void CVelloToolBar::slotClickedEraserBtn()
{
    // Emitted on every press, before the decision about the pop-up, so listeners hear of the tool
    // in either case.
    emit sigClickedEraserBtn();
    // The press that selects the eraser opens nothing; a press on the selected eraser does.
    if (!m_eraserBtn->isChecked())
        return;
    VloCustomenu menu;
    menu.setFixedWidth(210);
    // The menu is the parent, so the action and its connections end with it when this method
    // returns.
    auto* action = new EraserAction(&menu);
    connect(action, &EraserAction::sigClearCanvas, this, &CVelloToolBar::sigClearCanvas);
    menu.addAction(action);
    popUpAbove(menu, m_eraserBtn, 150);
    // The pop-up took the mouse release: the button must not stay pressed.
    m_eraserBtn->setDown(false);
}

void CVelloToolBar::slotClickedDrawPen()
{
    emit sigClickedPen();
    // As with the eraser, the press that selects the pen opens nothing.
    if (!m_penBtn->isChecked())
        return;
    VloCustomenu menu;
    menu.setFixedSize(280, 220);
    // The stored indexes let the new panel start from the last choices.
    auto* action = new PenAction(m_penWidthIndex, m_penColorIndex, &menu);
    // The index is kept for the next opening, while listeners get the stroke width: choice 0 is
    // sent as 1.2.
    connect(action, &PenAction::clickedPenWidthBtn, this, [this](ePenWidth width) {
        m_penWidthIndex = width;
        emit sigClickedPenWidth(penWidthFor(width));
    });
    // Listeners get a colour, not the index: choice 3 is sent as #f29c9f.
    connect(action, &PenAction::clickedColorBtn, this, [this](ePenColor colour) {
        emit sigClickedPenColor(QColor(penColourFor(colour)));
        m_penColorIndex = colour;
    });
    menu.addAction(action);
    popUpAbove(menu, m_penBtn, 220);
    m_penBtn->setDown(false);
}

void CVelloToolBar::slotClickedZoomInBtn()
{
    emit sigClickZoonInBtn();
    // Unlike pen and eraser, zoom is checked at once and its pop-up opens on the first press.
    m_zoomInBtn->setChecked(true);
    VloCustomenu menu;
    menu.setFixedSize(208, 132);
    auto* action = new ZoomInAction(getSaclePercentage(), &menu);
    // The action is captured so that its label can be updated while the pop-up is still open.
    connect(action, &ZoomInAction::sigClickedZoomIn, this, [this, action] {
        if (m_zoomStep >= kMaxZoomStep)
            return;
        // Zooming in by 1.25 and out by 0.8 cancel each other: 1.0 becomes 1.25 and then 1.0
        // again. The step moves along with the factor; the label comes from the step, the signal
        // carries the factor.
        m_zoomFactor *= 1.25;
        ++m_zoomStep;
        action->setScaleText(getSaclePercentage());
        emit sigClickedZoomIn(m_zoomFactor);
    });
    connect(action, &ZoomInAction::sigClickedZoomOut, this, [this, action] {
        // Never below the board's own size.
        if (m_zoomStep <= kMinZoomStep || m_zoomFactor <= 1.0)
            return;
        m_zoomFactor *= 0.8;
        --m_zoomStep;
        action->setScaleText(getSaclePercentage());
        emit sigClickedZoomOut(m_zoomFactor);
    });
    menu.addAction(action);
    popUpAbove(menu, m_zoomInBtn, 132);
    m_zoomInBtn->setDown(false);
}

// Opens the page list with the given page as the current one; a chosen entry goes out as
// sigClickedPageIndex.
void CVelloToolBar::showPageMenu(QList<QString>& pages, int current)
{
    VloCustomenu menu;
    menu.setFixedSize(220, 530);
    auto* action = new pageListAction(pages, current, &menu);
    connect(action, &pageListAction::sigClickedItem, this, &CVelloToolBar::sigClickedPageIndex);
    menu.addAction(action);
    popUpAbove(menu, m_pageBtn, 530);
}

// The button's click only emits sigClickedInteract; this pop-up opens through a separate call. It
// is built with the status last given to setStatus().
void CVelloToolBar::slotClickInteractBtn()
{
    VloCustomenu menu;
    menu.setFixedSize(305, 120);
    auto* action = new InteractAction(m_status, &menu);
    connect(action, &InteractAction::sigClickedWrite, this, &CVelloToolBar::sigClickedWrite);
    connect(action, &InteractAction::sigClickedVote, this, &CVelloToolBar::sigClickedVote);
    connect(action, &InteractAction::sigClickedMulitVote, this, &CVelloToolBar::sigClickedMulitVote);
    connect(action, &InteractAction::sigClickedAnswer, this, &CVelloToolBar::sigClickedAnswer);
    menu.addAction(action);
    popUpAbove(menu, m_intractBtn, 120);
}

// A click on the device button only emits sigClickedDevice, and the pop-up opens through this
// separate call. Persons and groups each have their own device list and selection, and m_groupMode
// picks the pair that is shown.
void CVelloToolBar::slotClickDeviceBtn()
{
    VloCustomenu menu;
    auto* action =
        new DeviceAction(m_groupMode ? m_groupDevices : m_personDevices,
                         m_groupMode ? m_groupSelection : m_personSelection, m_groupMode, m_compare, &menu);
    connect(action, &DeviceAction::sigInsertClicked, this, &CVelloToolBar::sigInsertClicked);
    connect(action, &DeviceAction::sigPreviewClicked, this, &CVelloToolBar::sigPreviewClicked);
    // The selection is stored under the current mode, so that the next opening can show it again.
    connect(action, &DeviceAction::sigItemClicked, this, [this](const QList<int>& items, bool group) {
        (m_groupMode ? m_groupSelection : m_personSelection) = items;
        emit sigItemClicked(items, group);
    });
    // Remembered because the next pop-up is a new object and gets this value on creation.
    connect(action, &DeviceAction::sigCompareClicked, this, [this](bool compare) {
        m_compare = compare;
        emit sigCompareClicked(compare);
    });
    // The mode changes first, then setDevices() sends the list of the new mode to the open pop-up
    // through sigOnlineStatus. It gets a copy, since it assigns to the very member the list comes
    // from. Both selections are dropped, so nothing picked before the switch carries over.
    connect(action, &DeviceAction::sigGroupClicked, this, [this](bool group) {
        m_groupMode = group;
        setDevices(std::deque<QString>(group ? m_groupDevices : m_personDevices), group);
        m_personSelection.clear();
        m_groupSelection.clear();
    });
    // Passes the bar's signals on to the open pop-up; the connections vanish with the action.
    connect(this, &CVelloToolBar::sigSelectionItems, action, &DeviceAction::sigSelectionItems);
    connect(this, &CVelloToolBar::sigOnlineStatus, action, &DeviceAction::sigOnlineStatus);
    menu.addAction(action);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Placed by the screen and not by the button: x is 7% of the screen width, y leaves 390 pixels
    // above the height of the bar. On 1920 x 1080 with a bar 60 high, that is (134, 630).
    menu.exec(QPoint(int(screen.width() * 0.14) / 2, screen.height() - 390 - height()));
}

QString CVelloToolBar::getSaclePercentage() const
{
    // Each step adds 25 points, starting from 25% at -2: step 1 reads 100% and step 5 reads 200%.
    switch (m_zoomStep) {
    case -2:
        return "25%";
    case -1:
        return "50%";
    case 0:
        return "75%";
    case 1:
        return "100%";
    case 2:
        return "125%";
    case 3:
        return "150%";
    case 4:
        return "175%";
    case 5:
        return "200%";
    default:
        return "other";
    }
}

// Page 3 of 12 appears as 3/12.
void CVelloToolBar::setPageInfo(int current, int total)
{
    m_pageBtn->setImageText(QString::number(current) + "/" + QString::number(total));
}

// Swaps three page buttons for the three that step through students; they share one row, so the
// hidden ones leave no gap.
void CVelloToolBar::showStudentMode(bool student)
{
    m_prepageBtn->setVisible(!student);
    m_pageBtn->setVisible(!student);
    m_newpageBtn->setVisible(!student);
    m_pLastBtn->setVisible(student);
    m_pRandBtn->setVisible(student);
    m_pNextBtn->setVisible(student);
}

// Exactly one of the two is shown: the normal buttons, or the exit button of the preview.
void CVelloToolBar::toolButtonShowMode(bool normal)
{
    m_rightWidget->setVisible(normal);
    m_previewExitBtn->setVisible(!normal);
}

// Hides or shows the tools while one button stays as the way back. With show false, kind 1 hides
// the history button and turns the device button into Return; kind 2 does the reverse. Any other
// kind changes only the common tools.
void CVelloToolBar::showToolButton(bool show, int kind)
{
    if (kind == 1) {
        m_histroyBtn->setVisible(show);
        m_deviceBtn->setImage(show ? ":/images/equipment.png" : ":/images/icon_return.png");
        m_deviceBtn->setButtonText(show ? tr("device") : tr("Return"));
    } else if (kind == 2) {
        m_deviceBtn->setVisible(show);
        m_histroyBtn->setImage(show ? ":/images/historical_record.png" : ":/images/icon_return.png");
        m_histroyBtn->setButtonText(show ? tr("History") : tr("Return"));
    }
    // These include the page buttons that showStudentMode() hides, so whichever of the two methods
    // runs last decides about them.
    for (ToolBarButton* w : {m_prepageBtn, m_pageBtn, m_nextageBtn, m_newpageBtn, m_selectBtn, m_penBtn,
                             m_eraserBtn, m_zoomInBtn, m_imageBtn, m_teachPlanBtn, m_timerBtn, m_callBtn})
        w->setVisible(show);
}

void CVelloToolBar::setIsExportTeach(bool enabled)
{
    m_exportTeachEnabled = enabled;
}

void CVelloToolBar::setStatus(eGatewayStatus status)
{
    m_status = status;
}

// Stores the list for the given mode and announces it even if the other mode is on display; the
// group flag tells receivers which list it is.
void CVelloToolBar::setDevices(const std::deque<QString>& devices, bool group)
{
    (group ? m_groupDevices : m_personDevices) = devices;
    emit sigOnlineStatus(devices, group);
}

// Runs while the button is hidden too, so it already has the right size when the preview starts.
void CVelloToolBar::resizeEvent(QResizeEvent* event)
{
    // The exit-preview button covers the whole bar.
    m_previewExitBtn->setFixedSize(event->size());
}
