#include "VloClassMainWindow.h"

#include "Action.h"
#include "BrowerWidget.h"
#include "CVelloToolBar.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "ScreenDrawWidget.h"
#include "SysettingWidget.h"
#include "VelloCanvasWidget.h"
#include "VloAppSettings.h"
#include "VloClass.h"
#include "VloDocumentPages.h"
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloLeftBar.h"
#include "VloLessonPages.h"
#include "VloLog.h"
#include "VloModeResults.h"
#include "VloNativeHooks.h"
#include "VloRandDlg.h"
#include "VloRefreshVoteResult.h"
#include "VloRightBar.h"
#include "VloScreenRecording.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloTeachFiles.h"
#include "VloTimerDlg.h"
#include "VloTrailFailureTip.h"
#include "VloUpdateCheck.h"
#include "VloUtility.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {
// The board's colour is that of the scroll area around it (":/qss/mainwidget.qss").
const char kDarkBoardRule[] = "VelloCanvasWidget { background-color: #2c3036; }";
} // namespace

VloClassMainWindow::VloClassMainWindow(int classId, QWidget* parent) : QssWidget(parent), m_nClassId(classId)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setupUI();
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/mainwidget.qss")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pScrollArea);
    setupConnections();
    // The trails table holds the open lesson only: what an earlier run left is gone.
    if (!IVloStorage::instance()->deleteTrails())
        VloLog::instance()->logError("lesson: the trails of an earlier lesson could not be removed");
    m_pCanvasWidgets->setPenStatus(PEN_MODE_PEN);
    setFocusPolicy(Qt::StrongFocus);
    // No receiver until the interaction program reports one.
    emit m_pInteraction->sigGatewayStatus(-1);
    startUpdateCheck();
}

VloClassMainWindow::~VloClassMainWindow()
{
    // Records still on their way are the window's: they go to the save thread, not with it.
    handOverRecords();
    // The overlay has no parent: nothing else would end it.
    delete m_pScreenDraw;
    // MainUI adopts the tool bar; a lesson window that never got one placed still owns it.
    if (m_pToolBar && !m_pToolBar->parent())
        delete m_pToolBar;
}

void VloClassMainWindow::setupUI()
{
    m_pToolBar = new CVelloToolBar;
    m_pToolBar->setObjectName(QStringLiteral("m_pToolBar"));

    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setBackgroundRole(QPalette::Dark);
    m_pScrollArea->setAlignment(Qt::AlignCenter);
    m_pScrollArea->setWidgetResizable(true);

    m_pCanvasWidgets = new VelloCanvasWidget(VelloCanvasWidget::CANVAS_WINDOW_MAIN);
    m_pCanvasWidgets->setObjectName(QStringLiteral("m_pCanvasWidgets"));
    m_pCanvasWidgets->setCurrentDeviceSize(kPenDeviceWidth, kPenDeviceHeight);
    // The board shows the dark of the area around it, under the white pen it starts with. It
    // paints that colour itself, so that thumbnails and saved pictures look like the board.
    m_pCanvasWidgets->setStyleSheet(m_pCanvasWidgets->styleSheet() + QLatin1Char('\n') +
                                    QLatin1String(kDarkBoardRule));
    QSize size = m_pScrollArea->size();
    m_pCanvasWidgets->setCanvasSize(size);
    m_pScrollArea->setWidget(m_pCanvasWidgets);

    // Starts the interaction program; its window shows as a panel only for a write or vote round.
    m_pInteraction = new VloInteractionProcessWidget(this);
    m_pInteraction->hide();
    m_pModeControl = new VloInteractionModeControl(m_pInteraction, this);

    m_pStatusLabel = new QLabel(this);
    m_pStatusLabel->setObjectName(QStringLiteral("m_pStatusLabel"));
    m_pRightBar = new VloRightBar(this);
    m_pLeftBar = new VloLeftBar(this);
    m_pBrowser = new BrowerWidget(this);
    m_pBrowser->hide();
    m_pTimerDlg = new VloTimerDlg(this);
    m_pTimerDlg->hide();
    m_pPages = new VloLessonPages(m_pCanvasWidgets, m_pToolBar, this);
    // Registers the conversion notify callback for as long as this window lives.
    m_pDocuments = new VloDocumentPages(m_pPages, m_pCanvasWidgets, m_pToolBar, this, &m_closeGate);
    m_pModeResults = new VloModeResults(m_pInteraction, m_pBrowser, this);
    m_pRecording = new VloScreenRecording(this);
    m_pTeachFiles = new VloTeachFiles(m_pPages, m_pCanvasWidgets, m_pToolBar, this);
    // Strokes that cannot be stored are told on the board, not only in the log.
    new VloTrailFailureTip(this);
    m_closeBound = new QTimer(this);
    m_closeBound->setSingleShot(true);
    // A coarse timer may fire a twentieth early; the log line names the bound.
    m_closeBound->setTimerType(Qt::PreciseTimer);
    connect(m_closeBound, &QTimer::timeout, this, &VloClassMainWindow::onCloseBound);
}

void VloClassMainWindow::setupConnections()
{
    CVelloToolBar* bar = m_pToolBar;
    VloInteractionProcessWidget* host = m_pInteraction;
    using Control = VloInteractionModeControl;
    using Host = VloInteractionProcessWidget;
    VloModeResults* results = m_pModeResults;
    connect(m_pLeftBar, &VloLeftBar::sigClickedStart, m_pRecording, &VloScreenRecording::start);
    connect(m_pLeftBar, &VloLeftBar::sigClickedPause, m_pRecording, &VloScreenRecording::pause);
    connect(m_pLeftBar, &VloLeftBar::sigClickedResume, m_pRecording, &VloScreenRecording::resume);
    connect(m_pLeftBar, &VloLeftBar::sigClickedStop, m_pRecording, &VloScreenRecording::stop);
    connect(host, &Host::sigShowChoiseResult, results, [this, results](int show) {
        if (show == 1 && m_closeGate.drops("the vote count page is not shown"))
            return;
        results->onShowChoiseResult(show);
    });
    connect(host, &Host::sigRename, results, [this, results](bool write) {
        if (!dropsDialogWhileClosing("the naming of a round"))
            results->onRename(write);
    });
    connect(host, &VloInteractionProcessWidget::sigConverfile, this, &VloClassMainWindow::onConverfile);
    connect(host, &VloInteractionProcessWidget::sigGatewayStatus, m_pModeControl, &Control::onGatewayStatus);
    connect(host, &Host::sigVoteResult, results, [this, results] {
        if (!m_closeGate.drops("a vote result is not read"))
            results->onVoteResult();
    });
    connect(host, &Host::sigWriteReslut, results, &VloModeResults::onWriteResult);
    connect(host, &Host::sigDeleteTip, results, [this, results](int all) {
        if (!dropsDialogWhileClosing("the question on clearing"))
            results->onDeleteTip(all);
    });
    // Saving the board as a picture also asks the interaction program for write mode, first.
    connect(Action(ACTION_SAVE_AS_PIC), &QAction::triggered, host, &Host::sendEnterWriteMode);
    connect(Action(ACTION_EXPORT_TEACH), &QAction::triggered, m_pTeachFiles, &VloTeachFiles::exportTeachFile);
    connect(Action(ACTION_OPEN_TEACH), &QAction::triggered, m_pTeachFiles, &VloTeachFiles::importTeachFile);
    connect(Action(ACTION_SYSTEM_SET), &QAction::triggered, this, &VloClassMainWindow::onSystemSettings);
    connect(Action(ACTION_SAVE_AS_PIC), &QAction::triggered, m_pPages, &VloLessonPages::saveAsImage);
    connect(bar, &CVelloToolBar::sigClickedZoomIn, this, &VloClassMainWindow::onZoom);
    connect(bar, &CVelloToolBar::sigClickedZoomOut, this, &VloClassMainWindow::onZoom);
    connect(
        bar, &CVelloToolBar::sigClickedImage, m_pPages,
        [this] {
            if (!dropsDialogWhileClosing("the picture chooser"))
                m_pPages->insertImage();
        },
        Qt::QueuedConnection);
    connect(bar, &CVelloToolBar::sigClickedMinBtn, this, &VloClassMainWindow::onClickedMinBtn);
    connect(bar, &CVelloToolBar::sigClickTeachPlan, m_pDocuments, &VloDocumentPages::openDocument);
    m_processExitConnection =
        connect(host, &VloInteractionProcessWidget::sigProcessExit, m_pModeControl, &Control::onProcessExit);
    connect(bar, &CVelloToolBar::sigClickedDevice, this, &VloClassMainWindow::onClickedDevice);
    connect(bar, &CVelloToolBar::sigClickedHistory, this, &VloClassMainWindow::onClickedHistory);
    connect(bar, &CVelloToolBar::sigExitPreviewModeBtn, this, &VloClassMainWindow::onExitPreview);
    // A person or group chosen in the device panel shows the panel where it stands.
    connect(bar, &CVelloToolBar::sigItemClicked, host, &QWidget::show, Qt::QueuedConnection);
    connect(bar, &CVelloToolBar::sigClickedSelect, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_SELECT); });
    connect(bar, &CVelloToolBar::sigClickedPen, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_PEN); });
    connect(bar, &CVelloToolBar::sigClickedPrepageBtn, m_pPages, &VloLessonPages::previousPage);
    connect(bar, &CVelloToolBar::sigClickedPageBtn, m_pPages, &VloLessonPages::showPageList);
    connect(m_pCanvasWidgets, &VelloCanvasWidget::sigAddLine, this, &VloClassMainWindow::onAddLine);
    connect(bar, &CVelloToolBar::sigClickedNextpageBtn, m_pPages, &VloLessonPages::nextPage);
    connect(bar, &CVelloToolBar::sigClickedNewpageBtn, m_pPages, &VloLessonPages::newPage);
    connect(bar, &CVelloToolBar::sigClickedPageIndex, m_pPages, &VloLessonPages::goToPage);
    connect(bar, &CVelloToolBar::sigClickedPenWidth, this,
            [this](float width) { m_pCanvasWidgets->setPenWidthF(width); });
    connect(bar, &CVelloToolBar::sigClickedPenColor, this,
            [this](const QColor& colour) { m_pCanvasWidgets->setPenColor(colour); });
    connect(bar, &CVelloToolBar::sigClickZoonInBtn, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_DRAG); });
    connect(bar, &CVelloToolBar::sigClickedEraserBtn, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_ERASER); });
    connect(bar, &CVelloToolBar::sigClearCanvas, m_pPages, &VloLessonPages::clearPage);
    connect(bar, &CVelloToolBar::sigClickedUndoBtn, m_pCanvasWidgets, &VelloCanvasWidget::undo);
    connect(bar, &CVelloToolBar::sigClickedRedoBtn, m_pCanvasWidgets, &VelloCanvasWidget::redo);
    connect(m_pDocuments, &VloDocumentPages::sigConvertTeachFailCode, this,
            &VloClassMainWindow::sigConvertTeachFailCode);
    // Queued: the failure box waits until the notify callback has returned.
    connect(
        this, &VloClassMainWindow::sigConvertTeachFailCode, m_pDocuments,
        [this](int code) {
            if (!dropsDialogWhileClosing("the box on a failed conversion"))
                m_pDocuments->onConvertTeachFailCode(code);
        },
        Qt::QueuedConnection);
    connect(bar, &CVelloToolBar::sigClickedInteract, this, &VloClassMainWindow::onClickedInteract);
    connect(bar, &CVelloToolBar::sigClickedTimer, this, &VloClassMainWindow::onClickedTimer);
    connect(bar, &CVelloToolBar::sigClickedCall, this, &VloClassMainWindow::runRandomPick);
    connect(m_pRightBar, &VloRightBar::sigClickedWrite, m_pModeControl, &Control::onWriteClicked);
    connect(m_pRightBar, &VloRightBar::sigClickedVote, m_pModeControl, &Control::onVoteClicked);
    connect(m_pRightBar, &VloRightBar::sigClickedRand, this, &VloClassMainWindow::runRandomPick);
    connect(VloRefreshVoteResult::instance(), &VloRefreshVoteResult::sigRefreshVoteResult, results,
            &VloModeResults::onRefreshVoteResult);
    connect(results, &VloModeResults::sigLoadVoteCountPage, m_pBrowser,
            &BrowerWidget::clickedShowChoiseResult);

    // What the lesson has for the interaction program goes to its standard input; the state it
    // reports shows as the status icon, and the mode handling's messages as tips.
    connect(m_pDocuments, &VloDocumentPages::sigSendCommand, this, &VloClassMainWindow::sigSendCommand);
    connect(this, &VloClassMainWindow::sigSendCommand, host, &VloInteractionProcessWidget::writeCommand);
    connect(m_pModeControl, &Control::sigStateChanged, this, &VloClassMainWindow::showStatusIcon);
    connect(m_pModeControl, &Control::sigShowTip, this, &VloClassMainWindow::showTip);
}

void VloClassMainWindow::startUpdateCheck()
{
    m_pUpdateCheck = new VloUpdateCheck(this);
    connect(m_pUpdateCheck, &VloUpdateCheck::sigFinished, this,
            [this](bool available) { m_bUpdateAvailable = available; });
    m_pUpdateCheck->start(VloAppSettings::value(QStringLiteral("UpdateHost")).toString());
}

void VloClassMainWindow::setClassInfo(int classId, const QString& subject)
{
    m_nClassId = classId;
    VloClass::instance()->setCurrentStuInfo(classId);
    m_pModeControl->setClassInfo(classId, subject);
}

bool VloClassMainWindow::checkModeBeforeExit()
{
    return !m_pModeControl->endModeBeforeExit();
}

void VloClassMainWindow::closeInteraction()
{
    if (m_closeState != CloseState::Open || m_childClosedConnection)
        return;
    // The teacher has chosen to leave: as in the close itself, nothing new starts meanwhile.
    showClosing();
    m_childClosedConnection =
        connect(m_pInteraction, &VloInteractionProcessWidget::sigChildClosed, this, [this] {
            disconnect(m_childClosedConnection);
            emit sigInteractionClosed();
        });
    m_pInteraction->closeChild();
}

void VloClassMainWindow::terminate()
{
    if (m_closeState == CloseState::Closed) {
        emit sigClosed();
        return;
    }
    if (m_terminating)
        return;
    m_terminating = true;
    beginClose();
    // The interaction program answers SIGTERM within this bound; its own close could take ten
    // seconds and more. The bound has passed already when the close was waiting for the child
    // alone. Started ahead of the host's own bound for SIGTERM, it is the one that finds a child
    // still running and says so.
    if (!m_closeBound->isActive() ||
        m_closeBound->remainingTime() > VloInteractionProcessWidget::kTerminateWaitMs)
        m_closeBound->start(VloInteractionProcessWidget::kTerminateWaitMs);
    m_pInteraction->terminateChild();
    endCloseWhenDone();
}

ScreenDrawWidget* VloClassMainWindow::screenDraw() const
{
    return m_pScreenDraw;
}

int VloClassMainWindow::interactionState() const
{
    return m_pModeControl->state();
}

CVelloToolBar* VloClassMainWindow::toolBar() const
{
    return m_pToolBar;
}

VelloCanvasWidget* VloClassMainWindow::canvas() const
{
    return m_pCanvasWidgets;
}

void VloClassMainWindow::showStatusIcon(int state)
{
    m_pStatusLabel->setPixmap(QPixmap(VloInteractionModeControl::statusIcon(state)));
    m_pStatusLabel->adjustSize();
}

void VloClassMainWindow::showTip(const QString& text, bool error)
{
    VloSysTipWidget::showTip(text, error ? 1 : 0, this);
}

void VloClassMainWindow::onSystemSettings()
{
    int customId = 0;
    int classNum = 0;
    int deviceNum = 0;
    QString firmware;
    m_pInteraction->deviceInfo(customId, classNum, deviceNum, firmware);
    SysettingWidget dialog(customId, classNum, deviceNum, firmware, m_bUpdateAvailable, nullptr);
    VloInteractionProcessWidget* host = m_pInteraction;
    connect(host, &VloInteractionProcessWidget::sigDeviceOut, &dialog, &SysettingWidget::onDeviceOut);
    connect(host, &VloInteractionProcessWidget::sigDeviceInfo, &dialog, &SysettingWidget::setDeviceInfo);
    connect(&dialog, &SysettingWidget::sigSetDeviceNum, host, &VloInteractionProcessWidget::sendDeviceConfig);
    connect(&dialog, &SysettingWidget::sigChangedStuList, host, [host](bool halfScreen) {
        host->writeCommand(
            QStringLiteral("%1-%2").arg(QStringLiteral("vlo_stulist")).arg(halfScreen ? 1 : 0));
    });
    dialog.exec();
}

void VloClassMainWindow::onClickedMinBtn()
{
    // MainUI hides itself; an overlay already open stays as it is.
    if (m_pScreenDraw)
        return;
    m_pScreenDraw = new ScreenDrawWidget(nullptr);
    connect(m_pScreenDraw, &ScreenDrawWidget::sigClickedMaxBtn, this, &VloClassMainWindow::onScreenDrawBack);
    m_pScreenDraw->showOnPrimaryScreen();
}

void VloClassMainWindow::onScreenDrawBack()
{
    emit sigMinRestore();
    if (!m_pScreenDraw)
        return;
    // The overlay is still inside its own signal: it goes once that has returned.
    m_pScreenDraw->close();
    m_pScreenDraw->deleteLater();
    m_pScreenDraw = nullptr;
}

void VloClassMainWindow::onExitPreview()
{
    m_pInteraction->sendClosePreview();
    m_pToolBar->toolButtonShowMode(true);
}

void VloClassMainWindow::onConverfile(const QString& path)
{
    m_pDocuments->convertTestPaper(path);
}

void VloClassMainWindow::onZoom(double factor)
{
    const QSize initial = m_pCanvasWidgets->getInitCanvasSize();
    QSize size(qRound(initial.width() * factor), qRound(initial.height() * factor));
    m_pCanvasWidgets->setCanvasSize(size);
    // The scroll area shows or hides its bars in a queued call after their ranges changed, and
    // the view shrinks or grows with them: the board is centred once that has happened.
    QTimer::singleShot(0, this, [this] {
        // Lays the board out again: one no larger than the view goes back to the middle, where
        // the canvas's own resizing took it out of.
        QEvent layout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_pScrollArea, &layout);
        QScrollBar* horizontal = m_pScrollArea->horizontalScrollBar();
        QScrollBar* vertical = m_pScrollArea->verticalScrollBar();
        horizontal->setValue(horizontal->maximum() / 2);
        vertical->setValue(vertical->maximum() / 2);
    });
}

void VloClassMainWindow::onAddLine(void* record)
{
    // The canvas finishes its own handling of the change before the record travels on; until
    // then the window holds it, so that a window gone meanwhile still hands it over.
    m_recordsOnTheirWay.append(record);
    if (m_recordsOnTheirWay.size() == 1)
        QMetaObject::invokeMethod(this, &VloClassMainWindow::handOverRecords, Qt::QueuedConnection);
}

void VloClassMainWindow::handOverRecords()
{
    const QList<void*> records = std::exchange(m_recordsOnTheirWay, {});
    for (void* record : records) {
        auto* trail = static_cast<tagTrails*>(record);
        ISyncSaveTrails::instance()->saveNoteTrail(trail);
    }
}

void VloClassMainWindow::onClickedInteract()
{
    m_pRightBar->setVisible(!m_pRightBar->isVisible());
}

void VloClassMainWindow::onClickedTimer()
{
    if (!m_pTimerDlg->isVisible())
        m_pTimerDlg->show();
}

void VloClassMainWindow::runRandomPick()
{
    VloRandDlg dialog(nullptr);
    dialog.exec();
}

void VloClassMainWindow::showBrowserOverWindow()
{
    if (m_pBrowser->width() != width())
        m_pBrowser->setGeometry(0, 0, width(), height());
    m_pBrowser->show();
}

void VloClassMainWindow::onClickedDevice()
{
    const bool wasHidden = m_pBrowser->isHidden();
    if (m_nBrowserPage != BrowserStudentPage || wasHidden) {
        m_pBrowser->clickedStudent(uint(m_nClassId));
        if (wasHidden)
            showBrowserOverWindow();
    } else {
        m_pBrowser->hide();
    }
    m_nBrowserPage = BrowserStudentPage;
    m_pToolBar->showToolButton(!wasHidden, 1);
}

void VloClassMainWindow::onClickedHistory()
{
    const bool wasHidden = m_pBrowser->isHidden();
    if (m_nBrowserPage != BrowserHistoryPage || wasHidden) {
        m_pBrowser->clickedHistory();
        if (wasHidden)
            showBrowserOverWindow();
    } else {
        m_pBrowser->hide();
    }
    m_nBrowserPage = BrowserHistoryPage;
    m_pToolBar->showToolButton(!wasHidden, 2);
}

void VloClassMainWindow::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    QSize size = m_pScrollArea->size();
    m_pCanvasWidgets->setCanvasSize(size);
    if (m_pInteraction->isHidden()) {
        // Out of sight below the window until a round shows the panel.
        m_pInteraction->setFixedSize(w / 2, h);
        m_pInteraction->move(w / 2, h);
    } else {
        // The panel keeps its width at the right edge.
        m_pInteraction->setFixedSize(m_pInteraction->width(), h);
        m_pInteraction->move(w - m_pInteraction->width(), 0);
    }
    m_pRightBar->move(w - m_pRightBar->width(), (h - m_pRightBar->height()) / 2);
    m_pLeftBar->move(0, (h - m_pLeftBar->height()) / 2);
    m_pStatusLabel->move(50, 50);
    m_pTimerDlg->move((w - m_pTimerDlg->width()) / 2, (h - m_pTimerDlg->height()) / 2);
    // Pages shown over the whole window keep covering it.
    if (m_pBrowser->geometry() == QRect(QPoint(0, 0), event->oldSize()))
        m_pBrowser->setGeometry(rect());
}

void VloClassMainWindow::closeEvent(QCloseEvent* event)
{
    beginClose();
    // Over at once when there is nothing to wait for.
    if (m_closeState == CloseState::Closing && closeIsDone()) {
        finishClose();
        emit sigClosed();
    }
    if (m_closeState != CloseState::Closed) {
        event->ignore();
        return;
    }
    QssWidget::closeEvent(event);
}

void VloClassMainWindow::beginClose()
{
    if (m_closeState != CloseState::Open)
        return;
    m_closeState = CloseState::Closing;
    m_closeClock.start();
    VloLog::instance()->logInfo("lesson: the close begins; the trail-save thread has %d ms to finish",
                                kCloseBoundMs);
    showClosing();
    // However the close began (Exit, a window manager, SIGTERM), the child goes through the same
    // steps and bounds, driven by the event loop: the window goes once it has ended, so nothing
    // is left for the host's destructor to wait for. A close that Exit began goes on as it is.
    m_childCloseConnection =
        connect(m_pInteraction, &VloInteractionProcessWidget::sigChildClosed, this, [this] {
            m_childClosed = true;
            endCloseWhenDone();
        });
    m_pInteraction->closeChild();
    // The lesson's last strokes may still be on their way (a queued hand-over): they go to the
    // save thread ahead of the emptying.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    ISyncSaveTrails* saver = ISyncSaveTrails::instance();
    // Connected before the request, so that an end right after it is not missed.
    m_saveThreadConnection = connect(saver, &ISyncSaveTrails::sigSaveThreadEnded, this,
                                     &VloClassMainWindow::onSaveThreadEnded, Qt::QueuedConnection);
    // The thread stores what it holds and then empties the table. Nothing to wait for when no
    // thread runs for it: none was needed, or none could be started (the log says so).
    m_saveWaitOver = saver->finishSaveThread(ISyncSaveTrails::EmptyTrails) || !saver->isFinishing();
    m_closeBound->start(kCloseBoundMs);
}

void VloClassMainWindow::showClosing()
{
    if (m_closeGate.isShut())
        return;
    m_closeGate.shut();
    disconnect(m_processExitConnection);
    // Without a loop of its own the close would let the teacher's clicks start rounds, dialogs
    // and pages; they wait instead, as the window is going. Painting and timers go on, and the
    // teacher is told why nothing answers.
    window()->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    VloSysTipWidget::showTip(tr("The lesson is closing, please wait"), 0, this, true);
}

void VloClassMainWindow::onSaveThreadEnded()
{
    m_saveWaitOver = true;
    endCloseWhenDone();
}

bool VloClassMainWindow::closeIsDone() const
{
    return m_saveWaitOver && m_childClosed;
}

void VloClassMainWindow::endCloseWhenDone()
{
    if (m_closeState == CloseState::Closing && closeIsDone())
        endClose();
}

void VloClassMainWindow::onCloseBound()
{
    if (m_closeState != CloseState::Closing)
        return;
    // The thread finishes on its own if the process lives long enough; otherwise the next start
    // empties the table, as it does at every start.
    if (!m_saveWaitOver) {
        const unsigned held = ISyncSaveTrails::instance()->getTrailsSize();
        if (m_terminating)
            VloLog::instance()->logError(
                "lesson: the program ends %lld ms into the wait for the trail-save thread; "
                "its %u trail records and the stored trails are left for the next start "
                "to empty",
                m_closeClock.elapsed(), held);
        else
            VloLog::instance()->logError(
                "lesson: the trail-save thread did not finish within %d ms; its %u trail "
                "records and the stored trails are left for the next start to empty",
                kCloseBoundMs, held);
    }
    if (m_terminating && m_pInteraction->isChildRunning()) {
        VloLog::instance()->logError(
            "lesson: the interaction program did not end within %d ms of SIGTERM; it is killed",
            VloInteractionProcessWidget::kTerminateWaitMs);
        m_pInteraction->killChild();
    }
    if (m_terminating) {
        endClose();
        return;
    }
    // The child's close has bounds of its own, and the window stays until it is over.
    m_saveWaitOver = true;
    endCloseWhenDone();
}

void VloClassMainWindow::endClose()
{
    finishClose();
    close();
    emit sigClosed();
}

void VloClassMainWindow::finishClose()
{
    m_closeBound->stop();
    disconnect(m_saveThreadConnection);
    disconnect(m_childCloseConnection);
    m_closeState = CloseState::Closed;
    QGuiApplication::restoreOverrideCursor();
}

bool VloClassMainWindow::dropsDialogWhileClosing(const char* dialog) const
{
    return m_closeGate.drops("%s is not shown", dialog);
}

bool VloClassMainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (VloNativeHooks::handleKeyboardLayoutRequest(eventType, message)) {
        *result = 0;
        return true;
    }
    return QssWidget::nativeEvent(eventType, message, result);
}
