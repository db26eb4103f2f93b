#include "VloClassMainWindow.h"

#include "Action.h"
#include "BrowerWidget.h"
#include "CVelloToolBar.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloAppSettings.h"
#include "VloClass.h"
#include "VloDocumentPages.h"
#include "VloInteractionModeControl.h"
#include "VloLeftBar.h"
#include "VloLessonPages.h"
#include "VloLog.h"
#include "VloNativeHooks.h"
#include "VloRandDlg.h"
#include "VloRightBar.h"
#include "VloStorageDefine.h"
#include "VloTimerDlg.h"
#include "VloUpdateCheck.h"
#include "VloUtility.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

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
    onGatewayStatus(-1);
    startUpdateCheck();
}

VloClassMainWindow::~VloClassMainWindow()
{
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
    QSize size = m_pScrollArea->size();
    m_pCanvasWidgets->setCanvasSize(size);
    m_pScrollArea->setWidget(m_pCanvasWidgets);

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
    m_pDocuments = new VloDocumentPages(m_pPages, m_pCanvasWidgets, m_pToolBar, this);
}

void VloClassMainWindow::setupConnections()
{
    CVelloToolBar* bar = m_pToolBar;
    connect(m_pDocuments, &VloDocumentPages::sigSendCommand, this, &VloClassMainWindow::sigSendCommand);
    connect(m_pDocuments, &VloDocumentPages::sigConvertTeachFailCode, this,
            &VloClassMainWindow::sigConvertTeachFailCode);
    connect(Action(ACTION_SAVE_AS_PIC), &QAction::triggered, m_pPages, &VloLessonPages::saveAsImage);
    connect(bar, &CVelloToolBar::sigClickedImage, m_pPages, &VloLessonPages::insertImage,
            Qt::QueuedConnection);
    connect(bar, &CVelloToolBar::sigClickTeachPlan, m_pDocuments, &VloDocumentPages::openDocument);
    connect(bar, &CVelloToolBar::sigClickedZoomIn, this, &VloClassMainWindow::onZoom);
    connect(bar, &CVelloToolBar::sigClickedZoomOut, this, &VloClassMainWindow::onZoom);
    connect(bar, &CVelloToolBar::sigClickedDevice, this, &VloClassMainWindow::onClickedDevice);
    connect(bar, &CVelloToolBar::sigClickedHistory, this, &VloClassMainWindow::onClickedHistory);
    connect(bar, &CVelloToolBar::sigClickedSelect, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_SELECT); });
    connect(bar, &CVelloToolBar::sigClickedPen, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_PEN); });
    // Queued: the canvas finishes its own handling of the stroke before the record travels on.
    connect(m_pCanvasWidgets, &VelloCanvasWidget::sigAddLine, this, &VloClassMainWindow::onAddLine,
            Qt::QueuedConnection);
    connect(bar, &CVelloToolBar::sigClickedPenWidth, this,
            [this](float width) { m_pCanvasWidgets->setPenWidthF(width); });
    connect(bar, &CVelloToolBar::sigClickedPenColor, this,
            [this](const QColor& colour) { m_pCanvasWidgets->setPenColor(colour); });
    connect(bar, &CVelloToolBar::sigClickZoonInBtn, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_DRAG); });
    connect(bar, &CVelloToolBar::sigClickedEraserBtn, this,
            [this] { m_pCanvasWidgets->setPenStatus(PEN_MODE_ERASER); });
    connect(bar, &CVelloToolBar::sigClickedPrepageBtn, m_pPages, &VloLessonPages::previousPage);
    connect(bar, &CVelloToolBar::sigClickedPageBtn, m_pPages, &VloLessonPages::showPageList);
    connect(bar, &CVelloToolBar::sigClickedNextpageBtn, m_pPages, &VloLessonPages::nextPage);
    connect(bar, &CVelloToolBar::sigClickedNewpageBtn, m_pPages, &VloLessonPages::newPage);
    connect(bar, &CVelloToolBar::sigClickedPageIndex, m_pPages, &VloLessonPages::goToPage);
    connect(bar, &CVelloToolBar::sigClearCanvas, m_pPages, &VloLessonPages::clearPage);
    connect(bar, &CVelloToolBar::sigClickedUndoBtn, m_pCanvasWidgets, &VelloCanvasWidget::undo);
    connect(bar, &CVelloToolBar::sigClickedRedoBtn, m_pCanvasWidgets, &VelloCanvasWidget::redo);
    connect(bar, &CVelloToolBar::sigClickedInteract, this, &VloClassMainWindow::onClickedInteract);
    connect(bar, &CVelloToolBar::sigClickedTimer, this, &VloClassMainWindow::onClickedTimer);
    connect(bar, &CVelloToolBar::sigClickedCall, this, &VloClassMainWindow::runRandomPick);
    connect(m_pRightBar, &VloRightBar::sigClickedRand, this, &VloClassMainWindow::runRandomPick);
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
    Q_UNUSED(subject)
    m_nClassId = classId;
    VloClass::instance()->setCurrentStuInfo(classId);
}

bool VloClassMainWindow::checkModeBeforeExit()
{
    return m_nInteractionState < 2;
}

CVelloToolBar* VloClassMainWindow::toolBar() const
{
    return m_pToolBar;
}

VelloCanvasWidget* VloClassMainWindow::canvas() const
{
    return m_pCanvasWidgets;
}

void VloClassMainWindow::onGatewayStatus(int state)
{
    m_nInteractionState = state;
    m_pStatusLabel->setPixmap(QPixmap(VloInteractionModeControl::statusIcon(state)));
    m_pStatusLabel->adjustSize();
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
    // The scroll area learns the new size before the bars are centred.
    m_pScrollArea->widget()->updateGeometry();
    QCoreApplication::sendPostedEvents(m_pScrollArea, QEvent::LayoutRequest);
    m_pScrollArea->horizontalScrollBar()->setValue(m_pScrollArea->horizontalScrollBar()->maximum() / 2);
    m_pScrollArea->verticalScrollBar()->setValue(m_pScrollArea->verticalScrollBar()->maximum() / 2);
}

void VloClassMainWindow::onAddLine(void* record)
{
    auto* trail = static_cast<tagTrails*>(record);
    ISyncSaveTrails::instance()->saveNoteTrail(trail);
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
    IVloStorage::instance()->deleteTrails();
    QssWidget::closeEvent(event);
}

bool VloClassMainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (VloNativeHooks::handleKeyboardLayoutRequest(eventType, message)) {
        *result = 0;
        return true;
    }
    return QssWidget::nativeEvent(eventType, message, result);
}
