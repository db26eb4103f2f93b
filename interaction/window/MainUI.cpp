/*
 * Builds the window from the canvas controller, its two tool bars and the node page, then joins
 * them by signals. A click or a driver event arrives as a signal and ends in a change of window
 * size, a change of canvases shown, a command to the receiver or a reply line. The chosen devices,
 * the full-width flag and the enlarged flag are the shared state: the flags decide the width and
 * the way back from an enlarged canvas. The parts must exist before they are connected, and the
 * device is opened only after that.
 */
#include "MainUI.h"

#include "CanvasToolBar.h"
#include "ICusStorage.h"
#include "MainWidget.h"
#include "ViewToolBar.h"
#include "VloClassInfoData.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNodeWidget.h"
#include "VloPreviewCanvasItem.h"
#include "VloShowWhenEmbedded.h"
#include "VloUtility.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int kToolBarBottomMargin = 60;
constexpr int kChoiceResultDelayMs = 50;

// Read anew at each use: the screen may change while the program runs.
QRect screenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the result is an empty rectangle, so callers read a width of 0 instead of
    // following a null pointer.
    return screen ? screen->geometry() : QRect();
}

// Devices count from 1 and canvases from 0: devices {3, 1} give indexes {2, 0}, in the same order.
QList<int> canvasIndexes(const QList<int>& deviceNumbers)
{
    QList<int> indexes;
    for (int number : deviceNumbers)
        indexes << number - 1;
    return indexes;
}

} // namespace

MainUI::MainUI(VloDeviceNodeWidget* nodePage, QWidget* parent)
    : QssWidget(parent), m_pNodeWidget(nodePage ? nodePage : new VloDeviceNodeWidget(nullptr)),
      m_pShowing(new VloShowWhenEmbedded(this))
{
    m_pMainWidget = new MainWidget(this);
    m_pCanvasToolBar = new CanvasToolBar(m_pMainWidget);
    m_pViewToolBar = new ViewToolBar(m_pMainWidget);
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/mainui.qss")));

    auto* toolBars = new QHBoxLayout;
    toolBars->setContentsMargins(0, 0, 0, 0);
    toolBars->setSpacing(0);
    toolBars->addWidget(m_pCanvasToolBar);
    toolBars->addWidget(m_pViewToolBar);
    auto* canvasArea = new QVBoxLayout(m_pMainWidget);
    canvasArea->setContentsMargins(0, 0, 0, kToolBarBottomMargin);
    canvasArea->setSpacing(0);
    // The stretch takes all spare height, which pushes the tool bars down to the margin at the
    // bottom.
    canvasArea->addStretch();
    canvasArea->addLayout(toolBars);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pMainWidget);
    // Adding the page to the layout makes it a child of this window, so a page passed in by the
    // caller is from then on deleted with the window.
    layout->addWidget(m_pNodeWidget);

    connectParts();

    // Not a sub-window: Qt does not count a closed sub-window as the last window, so neither the
    // parent's close nor the window manager's would end the program.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    // Opened after connectParts, so that signals raised from here on already have their receivers.
    m_pMainWidget->openDevice();
    // The start state matches m_bCanvasMaximised being false: no view bar, and the canvases hidden
    // until devices are chosen.
    m_pViewToolBar->hide();
    m_pMainWidget->hide();
    ICusStorage::instance();
    buildTempClass();
}

MainUI::~MainUI() = default;

// A direct connection runs its slot inside the emit, on the emitting thread, and the emitter goes
// on only when the slot is done; enterMode relies on this. Connections without a type are queued
// when the signal comes from a thread other than the receiver's.
void MainUI::connectParts()
{
    MainWidget* controller = m_pMainWidget;
    VloDeviceNodeWidget* page = m_pNodeWidget;

    connect(controller, &MainWidget::sigShowStuList, page, &VloDeviceNodeWidget::setStuListVisible);
    connect(page, &VloDeviceNodeWidget::sigShowChoiseResult, this, &MainUI::showChoiceResult,
            Qt::DirectConnection);
    connect(page, &VloDeviceNodeWidget::sigResetVote, controller, &MainWidget::resetVote);
    // Raised on the driver's thread: the page reads the store again on the GUI thread.
    connect(controller, &MainWidget::sigNodeOnlineStatus, page, &VloDeviceNodeWidget::refreshNodes);
    connect(page, &VloDeviceNodeWidget::sigClickedNodeDeviceList, this, &MainUI::showDevices,
            Qt::DirectConnection);
    connect(page, &VloDeviceNodeWidget::sigUseWindow, controller, &MainWidget::reportUseWindow);
    // Runs on the thread that raises it, the driver's: it needs no widget.
    connect(controller, &MainWidget::sigExitVote, this, &MainUI::publishVote, Qt::DirectConnection);
    connect(page, &VloDeviceNodeWidget::sigWriteEnd, this, &MainUI::onWriteEnd, Qt::DirectConnection);
    connect(page, &VloDeviceNodeWidget::sigVoteEnd, this, &MainUI::onVoteEnd, Qt::DirectConnection);
    connect(page, &VloDeviceNodeWidget::sigCompare, this, &MainUI::compareChanged, Qt::DirectConnection);
    connect(controller, &MainWidget::sigShowMainUI, this, &MainUI::showWhenEmbedded, Qt::DirectConnection);
    // The clear buttons erase nothing themselves, they only write a reply: vlo_deletetip-1 from
    // this bar, vlo_deletetip-0 from the view bar.
    connect(
        m_pCanvasToolBar, &CanvasToolBar::sigClickedClear, this,
        [] { MainWidget::writeReply(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_deletetip")).arg(1)); },
        Qt::DirectConnection);
    connect(m_pCanvasToolBar, &CanvasToolBar::sigClickedInsert, controller, &MainWidget::openImageFile);
    connect(m_pCanvasToolBar, &CanvasToolBar::sigClickedFullScreen, this, &MainUI::toggleFullWidth,
            Qt::DirectConnection);
    connect(
        m_pCanvasToolBar, &CanvasToolBar::sigClickedPen, this,
        [this](bool on) {
            // Passed on as the view bar's own signals, so both bars end in the same setToolMode
            // connections below: on gives mode 1, off gives mode 0.
            if (on)
                emit m_pViewToolBar->sigClickedPen();
            else
                emit m_pViewToolBar->sigClickedHand();
        },
        Qt::DirectConnection);
    connect(m_pCanvasToolBar, &CanvasToolBar::sigClickedClose, this, &MainUI::closeCanvases,
            Qt::DirectConnection);
    connect(
        m_pViewToolBar, &ViewToolBar::sigClickedHand, this, [this] { setToolMode(0); }, Qt::DirectConnection);
    connect(
        m_pViewToolBar, &ViewToolBar::sigClickedPen, this, [this] { setToolMode(1); }, Qt::DirectConnection);
    connect(
        m_pViewToolBar, &ViewToolBar::sigClickedErase, this, [this] { setToolMode(2); },
        Qt::DirectConnection);
    connect(
        m_pViewToolBar, &ViewToolBar::sigClickedClear, this,
        [] { MainWidget::writeReply(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_deletetip")).arg(0)); },
        Qt::DirectConnection);
    connect(
        controller, &MainWidget::sigDeleteCurrentCanvas, this,
        [this] { m_pMainWidget->resetCanvas(m_nMaximisedIndex); }, Qt::DirectConnection);
    // The view bar shows only while a canvas is enlarged, so this click brings the panel back;
    // toggleMaximised does not read the index on that way, and 0 is just a filler.
    connect(
        m_pViewToolBar, &ViewToolBar::sigClickedClose, this,
        [this] { emit m_pMainWidget->sigClickedItem(0); }, Qt::DirectConnection);
    connect(controller, &MainWidget::sigEnterMode, this, &MainUI::enterMode, Qt::DirectConnection);
    connect(controller, &MainWidget::sigClickedItem, this, &MainUI::toggleMaximised, Qt::DirectConnection);
    // Also raised on the driver's thread; the label is a widget, so the count is taken and shown
    // on the GUI thread.
    connect(
        controller, &MainWidget::sigNodeOnlineStatus, this,
        [this] { m_pNodeWidget->setOnlineCount(VloDeviceNodeStatusDS::instance()->getOnlineCount()); },
        Qt::QueuedConnection);
}

void MainUI::buildTempClass()
{
    // One made-up student for each canvas, with number, group and key all equal: entry 3 has group
    // 3 and, untranslated, the name "student3".
    QHash<int, sClassStuTag> roster;
    for (int number = 1; number <= MainWidget::kCanvasCount; ++number) {
        sClassStuTag student;
        student.groupId = number;
        student.stuName = (tr("student") + QString::number(number)).toUtf8().toStdString();
        roster.insert(number, student);
    }
    VloClassInfoData::instance()->initTempClass(roster);
}

int MainUI::wideWidth() const
{
    const int screenWidth = screenGeometry().width();
    // Integer division rounds down: a screen 1367 wide gives 683. toggleFullWidth compares with
    // the same division, so the two must stay alike.
    return m_bFullWidth ? screenWidth : screenWidth / 2;
}

void MainUI::setPanelWidth(int width)
{
    const QRect screen = screenGeometry();
    if (width == kNodePageWidth)
        m_pMainWidget->hide();
    else if (m_pMainWidget->isHidden())
        m_pMainWidget->show();
    // On a 1920 by 1080 screen a width of 960 gives a panel of 960 by 1010 at x = 960, touching
    // the right edge. The fixed size also keeps the user from resizing it.
    setFixedSize(width, screen.height() - kBottomMargin);
    move(screen.width() - width, 0);
}

void MainUI::showWhenEmbedded()
{
    m_pShowing->show();
}

void MainUI::showChoiceResult(bool show)
{
    if (show) {
        // The receiver takes the report request only after a short pause.
        QThread::msleep(kChoiceResultDelayMs);
        m_pMainWidget->sendCommand(MainWidget::kCommandReportVote);
    } else {
        // Here `show` is false, so the reply is vlo_ocrw-0.
        MainWidget::writeReply(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_ocrw")).arg(int(show)));
    }
}

void MainUI::showDevices(const QList<int>& deviceNumbers)
{
    // Only a closed panel is given a width; one already open keeps the width it has.
    if (m_pMainWidget->isHidden())
        setPanelWidth(wideWidth());
    m_selectedDevices = deviceNumbers;
    m_pMainWidget->showCanvases(canvasIndexes(m_selectedDevices));
}

void MainUI::compareChanged()
{
    // Narrows the view to the first chosen device: with {4, 7} chosen, node 4 is selected and
    // canvas 3 shown. With nothing chosen both lists are empty.
    QList<int> first;
    if (!m_selectedDevices.isEmpty())
        first << m_selectedDevices.first();
    m_pNodeWidget->selectNodes(first);
    m_pMainWidget->showCanvases(canvasIndexes(first));
}

void MainUI::toggleFullWidth()
{
    const int half = screenGeometry().width() / 2;
    // Decided by the real width, not by the old flag: on a 1920 screen 960 goes to 1920, and 1920,
    // like any other width, goes to 960.
    m_bFullWidth = width() == half;
    setPanelWidth(wideWidth());
}

void MainUI::setToolMode(int mode)
{
    // The mode is kept in two places, the controller and a static setting of the canvas items, and
    // both must change together. 0 is the hand, 1 the pen, 2 the eraser.
    m_pMainWidget->setToolMode(mode);
    VloPreviewCanvasItem::setToolMode(mode);
}

void MainUI::onWriteEnd()
{
    MainWidget::writeReply(QStringLiteral("vlo_writerename"));
}

void MainUI::onVoteEnd()
{
    MainWidget::writeReply(QStringLiteral("vlo_voterename"));
    m_pMainWidget->showVoteAnswers();
}

void MainUI::closeEvent(QCloseEvent* event)
{
    // Comes before the base class handles the close, while the controller still exists.
    m_pMainWidget->stopHandOvers();
    QssWidget::closeEvent(event);
}

void MainUI::publishVote()
{
    // Zeroed first, so a field the store leaves unset does not carry stray memory into the
    // published result. The record is local to this call, so nothing is shared between threads
    // here.
    vote_multi record{};
    VloDeviceNodeStatusDS::instance()->getStuVoteResult(record);
    m_pMainWidget->publishVoteResult(record);
}

void MainUI::enterMode(bool write)
{
    // An enlarged canvas goes back first: closing the canvases alone would leave a narrow window
    // with the node page still hidden and the next zoom click bringing back instead of enlarging.
    if (m_bCanvasMaximised)
        toggleMaximised(m_nMaximisedIndex);
    // Runs closeCanvases before the next line, so the window is back at the node page, with
    // nothing selected, when the new mode starts.
    emit m_pCanvasToolBar->sigClickedClose();
    if (write) {
        m_pMainWidget->resetAllCanvases();
        m_pMainWidget->sendCommand(MainWidget::kCommandStartWrite);
        m_pMainWidget->markWriteStart();
    } else {
        m_pMainWidget->clearVoteResults();
        m_pMainWidget->setMultiVote(true);
    }
    m_pNodeWidget->setWriteMode(write);
}

void MainUI::closeCanvases()
{
    // m_bFullWidth stays as it is, so the next choice of devices opens the panel at the width last
    // used.
    setPanelWidth(kNodePageWidth);
    m_selectedDevices.clear();
    m_pMainWidget->showCanvases({});
    m_pNodeWidget->selectNodes(m_selectedDevices);
}

void MainUI::toggleMaximised(int index)
{
    // The same signal enlarges and brings back, so the flag flips first and everything below
    // follows its new value. A call made twice undoes itself, which is why enterMode checks the
    // flag before calling.
    m_bCanvasMaximised = !m_bCanvasMaximised;
    const bool maximised = m_bCanvasMaximised;
    VloPreviewCanvasItem::setZoomIconHidden(maximised);
    m_pMainWidget->setMaximisedLook(maximised);
    m_pCanvasToolBar->setVisible(!maximised);
    m_pViewToolBar->setVisible(maximised);
    m_pNodeWidget->setVisible(!maximised);
    if (maximised) {
        const QRect screen = screenGeometry();
        // Set directly because setPanelWidth would leave the bottom margin free; an enlarged
        // canvas takes the full height.
        setFixedSize(screen.width(), screen.height());
        move(0, 0);
        // Kept after the canvas goes back; enterMode and the deletion of the current canvas use
        // it.
        m_nMaximisedIndex = index;
        m_pMainWidget->showCanvases({index});
        return;
    }
    // Back to mode 0, so a pen or eraser picked in the enlarged view does not stay active on the
    // small canvases.
    emit m_pViewToolBar->sigClickedHand();
    setPanelWidth(wideWidth());
    m_pMainWidget->resetZoom();
    // Enlarging left m_selectedDevices alone, so the earlier choice can be shown and marked again.
    m_pMainWidget->showCanvases(canvasIndexes(m_selectedDevices));
    m_pNodeWidget->selectNodes(m_selectedDevices);
    m_pMainWidget->startRefreshTimer();
}
