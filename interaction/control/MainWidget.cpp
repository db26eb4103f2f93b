/*
 * Carries commands, receiver events and canvas input to the canvases, the receiver and the
 * classroom program. A command text read by the StdinThread is queued to dispatchCommand, split
 * there and run one command at a time by runCommand. Receiver events enter through onDeviceNotify
 * and onPenDataNotify; pen samples and page numbers are queued from there, so that the canvases
 * change on the GUI thread. A write round is timed from markWriteStart and stored by endWriteMode,
 * whose reply waits in the result sender until the handwriting files are written.
 */
#include "MainWidget.h"

#include "ICusStorage.h"
#include "InteractiveView.h"
#include "StdinThread.h"
#include "StuDevicePreviewWidget.h"
#include "Vlo24GDevice.h"
#include "VloChildCommand.h"
#include "VloClassInfoData.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNotifyDefine.h"
#include "VloLineProtocol.h"
#include "VloLog.h"
#include "VloNotify.h"
#include "VloPageBackgroundCache.h"
#include "VloPaintDelayProbe.h"
#include "VloPreviewCanvasItem.h"
#include "VloReplyWriter.h"
#include "VloUtility.h"
#include "VloWriteResultSender.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

// Both pauses block the thread that runs them, which also holds back painting and queued pen
// samples.
constexpr int kVoteRequestDelayMs = 50;
constexpr int kVoteResetPauseMs = 100;

// endWriteMode and endVoteMode ignore a choice that is neither of these two values.
constexpr int kChoiceKeep = 0;
constexpr int kChoiceDiscard = 2;

qint64 currentSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

VloDeviceNodeStatusDS* nodeStatus()
{
    return VloDeviceNodeStatusDS::instance();
}

} // namespace

MainWidget::MainWidget(QWidget* parent) : QssWidget(parent), m_grid(nullptr)
{
    m_pDevice = new Vlo24GDevice;
    m_refreshTimer = new QTimer(this);
    m_writeResults = new VloWriteResultSender(this);
    connect(m_writeResults, &VloWriteResultSender::sigAllSent, this, &MainWidget::sigWriteResultsSent);
    // Single shot with a zero interval: several startRefreshTimer calls before the event loop runs
    // again end in one repaint.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);

    setStyleSheet(ReadAllText(QStringLiteral(":/qss/mainwidget.qss")));

    // Connected before the driver's callbacks are registered: pens may write from the first
    // moment, and a sample queued before the connection would be lost.
    connect(this, &MainWidget::sigOnMassData, this, &MainWidget::onMassData, Qt::QueuedConnection);
    // `this` comes back as the `user` argument of both static callbacks; the destructor must pass
    // the same function and pointer pairs to DeleteNotify.
    AddNotify(NOTIFY_TYPE_COMMON, &MainWidget::onDeviceNotify, this);
    AddNotify(NOTIFY_TYPE_MASS_DATA, &MainWidget::onPenDataNotify, this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    createCanvasItems();

    // The canvas area: the frame in which the grid of canvases is shown.
    m_pStuDevicePreview = new StuDevicePreviewWidget(this);
    m_pStuDevicePreview->setObjectName(QStringLiteral("m_pStuDevicePreview"));
    m_pStuDevicePreview->setStyleSheet(QStringLiteral("#m_pStuDevicePreview { background:#d8d8d8;}"));
    m_pStuDevicePreview->setScrollBarsHidden(true);
    m_pStuDevicePreview->view()->setScene(m_grid.scene());
    m_grid.setFrame(m_pStuDevicePreview);
    m_pStuDevicePreview->raise();
    lower();

    auto* reader = new StdinThread(this);
    // The signal is raised on the reader's thread while this widget lives on the GUI thread, so
    // the texts are queued and handled in the order they were read.
    connect(reader, &StdinThread::receivedCommand, this, &MainWidget::dispatchCommand);
    // Raised and received on the GUI thread, this connection is direct: the emit in runCommand
    // returns only after askForVote has paused and sent its command.
    connect(this, &MainWidget::sigRrfreshVoteResult, this, &MainWidget::askForVote);
    // Queued, so the images are loaded after the remaining commands of the same text have run.
    connect(this, &MainWidget::sigOpenImage, this, &MainWidget::loadPageImages, Qt::QueuedConnection);
    connect(VloPageBackgroundCache::instance(), &VloPageBackgroundCache::sigPageLoaded, this, [this] {
        for (VloPreviewCanvasItem* item : m_grid.items())
            item->refresh();
    });
    connect(m_pStuDevicePreview, &StuDevicePreviewWidget::sigClickItem, this, &MainWidget::sigClickedItem);
    connect(m_pStuDevicePreview, &StuDevicePreviewWidget::sigLeft, this, &MainWidget::showPrevPage);
    connect(m_pStuDevicePreview, &StuDevicePreviewWidget::sigRight, this, &MainWidget::showNextPage);
    connect(m_pStuDevicePreview->view(), &InteractiveView::sigZoom, this, &MainWidget::zoomStep);
    // Only the canvases in the grid are repainted here, unlike a loaded page, which refreshes all
    // items.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        for (int index : m_grid.shownIndexes())
            m_grid.item(index)->refresh();
    });
    // Started last, when every connection above exists, so the first command finds its receivers.
    reader->start(QThread::InheritPriority);
}

MainWidget::~MainWidget()
{
    // A vote answer that waits for this thread must not keep the driver's release waiting.
    m_voteAnswerHandOver.cancel();
    delete m_pDevice;
    m_pDevice = nullptr;
    DeleteNotify(&MainWidget::onDeviceNotify, this);
    DeleteNotify(&MainWidget::onPenDataNotify, this);
}

void MainWidget::createCanvasItems()
{
    m_grid.createCanvasItems();
}

void MainWidget::layoutCanvases(float scale)
{
    m_grid.layoutCanvases(scale, size());
}

void MainWidget::showCanvases(const QList<int>& indexes)
{
    m_grid.showCanvases(indexes, size());
}

void MainWidget::setToolMode(int mode)
{
    m_pStuDevicePreview->setToolMode(mode);
}

void MainWidget::setMaximisedLook(bool on)
{
    m_pStuDevicePreview->view()->setTouchEnabled(on);
    m_grid.scene()->setBackgroundBrush(QColor(on ? QStringLiteral("#000000") : QStringLiteral("#d8d8d8")));
}

void MainWidget::resetZoom()
{
    m_zoom = 1.0f;
}

// Moves the scale by 0.05 a step between about 1.0 and 3.0: twenty steps in from 1.0 give about
// 2.0. At a limit the scale stays, but the layout and repaint still run.
void MainWidget::zoomStep(bool in)
{
    if (in && m_zoom < 3.0f)
        m_zoom += 0.05f;
    else if (!in && m_zoom > 1.0f)
        m_zoom -= 0.05f;
    layoutCanvases(m_zoom);
    startRefreshTimer();
}

void MainWidget::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    m_pStuDevicePreview->resize(event->size());
    layoutCanvases(1.0f);
    m_pStuDevicePreview->move(0, 0);
}

// May return null, so callers that take an index from a signal or the driver test the result
// first.
VloPreviewCanvasItem* MainWidget::canvasItem(int index) const
{
    return m_grid.item(index);
}

// ---- replies

void MainWidget::writeReply(const QString& text)
{
    VloReplyWriter::writeReply(text);
}

void MainWidget::requestHide()
{
    writeReply(QStringLiteral("vlo_scm"));
}

void MainWidget::reportUseWindow()
{
    writeReply(QStringLiteral("vlo_cnsw"));
}

void MainWidget::reportDeviceOut()
{
    writeReply(QStringLiteral("vlo_deviceout"));
}

void MainWidget::sendDeviceInfo(const st_device_info* info)
{
    const uint8_t* version = info->version;
    QString text;
    // Four zero bytes count as no version, and the reply then ends after the device id.
    if (version[0] == 0 && version[1] == 0 && version[2] == 0 && version[3] == 0) {
        text = QStringLiteral("%1-%2-%3-%4")
                   .arg(QStringLiteral("vlo_devinfo"))
                   .arg(info->customid)
                   .arg(info->classid)
                   .arg(info->deviceid);
    } else {
        // The version bytes are promoted to int and print as numbers: ids 1, 2, 3 with version
        // bytes 1, 0, 2, 5 give "vlo_devinfo-1-2-3-1-0-2-5".
        text = QStringLiteral("%1-%2-%3-%4-%5-%6-%7-%8")
                   .arg(QStringLiteral("vlo_devinfo"))
                   .arg(info->customid)
                   .arg(info->classid)
                   .arg(info->deviceid)
                   .arg(version[0])
                   .arg(version[1])
                   .arg(version[2])
                   .arg(version[3]);
    }
    qDebug().noquote() << text;
    writeReply(text);
}

void MainWidget::publishVoteResult(const vote_multi& record)
{
    // The announcement follows a successful publish, so the classroom program is not told of a
    // record that was not placed.
    if (m_voteBlock.publish(record))
        writeReply(QStringLiteral("vlo_voteresult"));
}

// ---- commands

void MainWidget::dispatchCommand(const QString& text)
{
    qDebug().noquote() << QString(24, QLatin1Char('=')) + text;
    // One text may hold several commands; they run in the order in which parse returns them.
    for (const VloChildCommand& command : VloChildCommand::parse(text))
        runCommand(command);
}

void MainWidget::runCommand(const VloChildCommand& command)
{
    if (command.kind == VloChildCommand::ClassInfo) {
        // The window is asked for whatever the parts say.
        emit sigShowMainUI();
        if (command.partsOk)
            classInfo(command);
        return;
    }
    // The cases below index `parts` without checks of their own and rely on this test.
    if (!command.partsOk)
        return;
    switch (command.kind) {
    case VloChildCommand::HideCanvasArea:
        m_pStuDevicePreview->hide();
        break;
    case VloChildCommand::ShowCanvasArea:
        m_pStuDevicePreview->show();
        break;
    case VloChildCommand::EnterWriteMode:
        emit sigEnterMode(true);
        break;
    case VloChildCommand::EnterVoteMode:
        emit sigEnterMode(false);
        break;
    case VloChildCommand::DeviceConfig:
        m_pDevice->setConfig(command.number(1), command.number(2), command.number(3));
        break;
    case VloChildCommand::WriteRename:
        // The name is stored and echoed: nothing in it may split the reply.
        endWriteMode(command.choice(1), VloLineProtocol::cleanText(command.parts.at(2)));
        break;
    case VloChildCommand::VoteRename:
        endVoteMode(command.choice(1), VloLineProtocol::cleanText(command.parts.at(2)));
        break;
    case VloChildCommand::ConvertFile:
        convertedPages(command.parts.at(1));
        break;
    case VloChildCommand::RefreshVote:
        emit sigRrfreshVoteResult();
        break;
    case VloChildCommand::DeleteTip:
        // Non-zero resets all canvases here; zero leaves the choice of the current canvas to the
        // signal's receiver.
        if (command.number(1) != 0)
            resetAllCanvases();
        else
            emit sigDeleteCurrentCanvas();
        break;
    case VloChildCommand::StuList:
        emit sigShowStuList(command.number(1) != 0);
        break;
    // ClassInfo was handled before the switch; both are listed so that the switch names them
    // without acting.
    case VloChildCommand::ClassInfo:
    case VloChildCommand::None:
        break;
    }
}

void MainWidget::classInfo(const VloChildCommand& command)
{
    // Kept beyond this call: endWriteMode looks up the subject of a finished round under this
    // class.
    m_classId = command.number(1);
    VloClassInfoData* roster = VloClassInfoData::instance();
    if (m_classId == 0)
        roster->initTempClass();
    else
        roster->loadClassInfo(m_classId);
    // Stored and, as the knowledge point's subject, read by the classroom program.
    roster->setSubject(VloLineProtocol::cleanText(command.parts.at(2)));
}

void MainWidget::convertedPages(const QString& folder)
{
    QStringList files;
    // Pages are numbered from 1 without gaps, and the first missing number ends the list: with
    // 1.jpg, 2.jpg and 4.jpg two pages are found. With no 1.jpg the signal carries an empty list.
    for (int number = 1;; ++number) {
        const QString path = QStringLiteral("%1/%2.jpg").arg(folder).arg(number);
        if (!QFile::exists(path))
            break;
        files << path;
    }
    emit sigOpenImage(files);
}

void MainWidget::askForVote()
{
    // A blocking pause, as every receiver pause here: commands that follow keep their order.
    QThread::msleep(kVoteRequestDelayMs);
    sendCommand(kCommandReportVote);
}

// ---- write and vote modes

void MainWidget::sendCommand(int code)
{
    m_pDevice->send(code);
}

void MainWidget::setMultiVote(bool on)
{
    // Cleared before the receiver changes mode, so answer events counted earlier do not add to the
    // 64 that end the next vote. The driver's thread increments the same counter, hence the
    // atomic.
    m_exitVoteCount = 0;
    m_pDevice->voteMulit(on);
}

void MainWidget::resetVote()
{
    // The order matters: the receiver leaves voting first, gets a pause, and the old answers are
    // cleared before voting is switched on again, so the clearing cannot wipe answers to the new
    // vote.
    sendCommand(kCommandStartWrite);
    QThread::msleep(kVoteResetPauseMs);
    clearVoteResults();
    setMultiVote(true);
}

void MainWidget::clearVoteResults()
{
    // Both copies have to go: showVoteAnswers fills the canvas texts from the node status, so
    // answers left there would reappear.
    for (VloPreviewCanvasItem* item : m_grid.items())
        item->clearVoteText();
    nodeStatus()->clearVoteResult();
}

void MainWidget::resetAllCanvases()
{
    for (VloPreviewCanvasItem* item : m_grid.items())
        item->reset();
    // The backgrounds are shared by all items through a static call, so they are cleared once,
    // after the loop.
    VloPreviewCanvasItem::clearBackgrounds();
}

void MainWidget::markWriteStart()
{
    m_writeStartTime = currentSeconds();
}

int MainWidget::writeMinutes() const
{
    // Zero marks a write mode that was never started, not a moment in time.
    if (m_writeStartTime == 0)
        return 0;
    const qint64 seconds = currentSeconds() - m_writeStartTime;
    // A started minute counts in full: 61 seconds give 1 + 1 = 2, while 120 seconds give exactly
    // 2.
    return int(seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
}

void MainWidget::saveHandwriting(int knowledgeId)
{
    for (VloPreviewCanvasItem* item : m_grid.items())
        item->saveHandwriting(knowledgeId);
}

void MainWidget::showVoteAnswers()
{
    for (int index = 0; index < kCanvasCount; ++index) {
        const QString answer = nodeStatus()->deviceVoteResult(index);
        // A node without an answer reads as the character 0.
        if (answer.isEmpty() || answer.at(0).isNull())
            continue;
        // Hidden canvases get their text too; the second argument tells the item whether it is in
        // the grid now.
        m_grid.item(index)->setVoteText(answer, m_grid.shownIndexes().contains(index));
    }
}

// Ends the round on the receiver first and stores it afterwards. If the subject is not found or
// the knowledge point is not stored, the error is logged and no write result is queued, although
// the receiver has already been stopped and the window asked to hide.
void MainWidget::endWriteMode(int choice, const QString& name)
{
    if (choice != kChoiceKeep && choice != kChoiceDiscard)
        return;
    sendCommand(kCommandEndWrite);
    requestHide();
    if (choice == kChoiceDiscard)
        return;

    ICusStorage* storage = ICusStorage::instance();
    int subjectId = 0;
    if (!storage->getSubjectID(nodeStatus()->getSubject(), m_classId, subjectId)) {
        VloLog::instance()->logError("write mode not kept: no subject for class %d", m_classId);
        return;
    }
    // Taken once, so the stored duration and the one in the reply are the same.
    const int minutes = writeMinutes();
    int knowledgeId = 0;
    if (!storage->addKnowledge(subjectId, name, QString::number(minutes), knowledgeId)) {
        VloLog::instance()->logError("write mode not kept: knowledge point of subject %d not stored",
                                     subjectId);
        return;
    }
    // Needs the id that addKnowledge has just filled in, so it cannot move up. For name "Algebra",
    // 3 minutes and id 17 the reply queued next reads "vlo_writeresult-Algebra-3-17".
    saveHandwriting(knowledgeId);
    // Every file of the round is queued by now. The parent keeps the round as saved once told:
    // the reply waits for the files, while commands and pens go on being served. One arg() call:
    // a name holding "%1" stays as it is.
    m_writeResults->add(knowledgeId, QStringLiteral("%1-%2-%3-%4")
                                         .arg(QStringLiteral("vlo_writeresult"), name,
                                              QString::number(minutes), QString::number(knowledgeId)));
}

void MainWidget::sendWriteResultsBy(const QDeadlineTimer& deadline)
{
    m_writeResults->sendAllBy(deadline);
}

void MainWidget::endVoteMode(int choice, const QString& title)
{
    if (choice != kChoiceKeep && choice != kChoiceDiscard)
        return;
    // Set before the end command goes out, so that whatever the receiver reports in response finds
    // the choice and title in place. A discarded vote passes here too, with its choice stored
    // beside the title.
    nodeStatus()->setDeviceVoteTitle(choice, title.toUtf8().toStdString());
    sendCommand(kCommandEndVote);
    requestHide();
}

// ---- class, device and canvas commands

void MainWidget::openImageFile()
{
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Open Image"), QString(),
                                     tr("Image Files (*.png *.jpg *.bmp *.doc *.docx *.ppt *.pptx *.pdf)"));
    // The dialog returns an empty name when it is cancelled.
    if (file.isEmpty())
        return;
    // The last three characters are enough to pick out images: "Photo.JPG" gives "jpg", while
    // "notes.docx" gives "ocx" and goes to the classroom program for conversion. A ConvertFile
    // command then names the folder of page images.
    const QString suffix = file.right(3).toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp"))
        loadPageImages(QStringList{file});
    else
        writeReply(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_convertfile"), file));
}

void MainWidget::loadPageImages(const QStringList& files)
{
    // Read at the size of the largest page a canvas shows: one canvas alone on the screen.
    const QSize screen = this->screen()->size();
    // One canvas at scale 1.0 on the whole screen, whatever the grid shows now, so the images need
    // not be read again when a canvas is enlarged.
    const VloCanvasGrid::Layout alone = VloCanvasGrid::compute(screen.width(), screen.height(), 1.0f, 1);
    VloPreviewCanvasItem::loadBackgrounds(files, QSize(alone.cellWidth, alone.cellHeight));
    for (int index = 0; index < kCanvasCount; ++index)
        refreshCanvas(index);
}

void MainWidget::resetCanvas(int index)
{
    if (VloPreviewCanvasItem* item = canvasItem(index))
        item->reset();
}

void MainWidget::refreshCanvas(int index)
{
    if (VloPreviewCanvasItem* item = canvasItem(index)) {
        // The background is set before the repaint, so the repaint already includes it.
        item->showBackground();
        item->refresh();
    }
}

void MainWidget::showPrevPage(int index)
{
    if (VloPreviewCanvasItem* item = canvasItem(index))
        item->prevPage();
}

void MainWidget::showNextPage(int index)
{
    if (VloPreviewCanvasItem* item = canvasItem(index))
        item->nextPage();
}

void MainWidget::startRefreshTimer()
{
    // Starting a running timer restarts it. A QTimer must be started from its own thread, here the
    // GUI thread.
    m_refreshTimer->start();
}

void MainWidget::stopHandOvers()
{
    // Final: the hand-over has no way back from cancelled, so later vote answers are dropped
    // without waiting. The destructor's second cancel does no harm.
    m_voteAnswerHandOver.cancel();
}

// ---- device events

bool MainWidget::openDevice()
{
    // An open receiver counts as success and does not arm a second information report.
    if (m_pDevice->isOpen())
        return true;
    if (m_pDevice->getDeviceCount() < 1)
        return false;
    // Armed before open(), because the information event may arrive on the driver's thread before
    // open() returns.
    m_reportNextDeviceInfo = true;
    return m_pDevice->open();
}

void MainWidget::onDeviceNotify(int code, void* data, void* user)
{
    auto* self = static_cast<MainWidget*>(user);
    // Codes outside the known range are dropped before the switch. What `data` points to depends
    // on the code, so each case makes its own cast and skips a null pointer.
    if (!self || code < 0 || code > NOTIFY_MASS_SHOW_PAGE)
        return;
    switch (code) {
    case NOTIFY_DEVICE_CHANGED:
        if (data) {
            const auto* change = static_cast<const device_changed_info*>(data);
            if (change->plugged)
                self->openDevice();
            else
                self->onDeviceRemoved(change->productId);
        }
        break;
    case NOTIFY_GATEWAY_STATUS:
        if (data)
            writeReply(QStringLiteral("%1-%2")
                           .arg(QStringLiteral("vlo_gatewaystatus"))
                           .arg(*static_cast<const int32_t*>(data)));
        break;
    case NOTIFY_ONLINE_STATUS:
        emit self->sigNodeOnlineStatus();
        break;
    case NOTIFY_VOTE_ANSWER:
        if (data) {
            // Copied by value: after a cancel, run() returns while the queued call may still
            // exist, and a pointer into the driver's data could then be stale.
            const vote_answer_info answer = *static_cast<const vote_answer_info*>(data);
            self->m_voteAnswerHandOver.run(
                self, [self, answer] { self->onVoteAnswer(answer.node, answer.answer); });
        }
        break;
    case NOTIFY_DEVICE_INFO:
        // exchange() reads and disarms in one step, so one openDevice lets a single information
        // event through, even if two arrive close together.
        if (data && self->m_reportNextDeviceInfo.exchange(false))
            self->sendDeviceInfo(static_cast<const st_device_info*>(data));
        break;
    case NOTIFY_EXIT_VOTE:
        emit self->sigExitVote();
        break;
    case NOTIFY_EXIT_VOTE_MULTI:
        // Every 64th event raises one exit signal: events 1 to 63 only count, and the 64th resets
        // the counter before the signal, so the next vote starts from zero.
        if (++self->m_exitVoteCount >= kExitVotePackets) {
            self->m_exitVoteCount = 0;
            emit self->sigExitVote();
        }
        break;
    case NOTIFY_SET_DEVICE_NUM:
        // Not tied to the armed flag: each of these events is reported.
        if (data)
            self->sendDeviceInfo(static_cast<const st_device_info*>(data));
        break;
    case NOTIFY_MASS_SHOW_PAGE:
        if (data) {
            const auto* shown = static_cast<const show_page_info*>(data);
            self->onMassShowPage(shown->node, &shown->page);
        }
        break;
    }
}

void MainWidget::onPenDataNotify(int node, void* data, void* user)
{
    auto* self = static_cast<MainWidget*>(user);
    if (!self || !data)
        return;
    const auto* sample = static_cast<const pen_info*>(data);
    // The fields travel as plain values, so nothing refers to the driver's sample once this
    // callback has returned.
    emit self->sigOnMassData(node, sample->x, sample->y, sample->state);
}

void MainWidget::onMassData(int index, int x, int y, int flag)
{
    VloPreviewCanvasItem* item = canvasItem(index);
    if (!item)
        return;
    // The casts keep the low 16 bits of each coordinate.
    item->addPenPoint(quint16(x), quint16(y), flag);
    // The probe is optional. The cache key is read after the point was added, so it identifies the
    // stroke layer with this sample in it.
    if (VloPaintDelayProbe* probe = VloPaintDelayProbe::instance())
        probe->sampleTaken(index, item->strokeLayer().cacheKey());
}

// Which node answered and what it chose play no part: any answer ends the vote. The driver's
// thread waits in the hand-over until the command has been sent.
void MainWidget::onVoteAnswer(int, int)
{
    sendCommand(kCommandEndVote);
}

void MainWidget::onDeviceRemoved(int productId)
{
    // Losing the gateway takes all nodes offline, so their status is zeroed before the signal
    // tells receivers to read it. Other devices leave the node status alone, but their removal is
    // reported as well.
    if (Vlo24GDevice::getDeviceType(productId) == Gateway) {
        const uint8_t offline[VloDeviceNodeStatusDS::kNodeCount] = {};
        nodeStatus()->setNodeDeviceStatus(offline);
        emit sigNodeOnlineStatus();
    }
    reportDeviceOut();
}

void MainWidget::onMassShowPage(int node, const page_info* page)
{
    // The queued call uses the grid item without a null test and relies on this range check.
    if (node < 0 || node >= kCanvasCount)
        return;
    // Only the low six bits hold the count: 0x43 gives 3, and the largest count is 63. Both values
    // are read now because `page` belongs to the driver and the call runs later.
    const int count = page->count & 0x3F;
    const int current = page->current;
    QMetaObject::invokeMethod(
        this, [this, node, count, current] { m_grid.item(node)->setPageInfo(count, current); },
        Qt::QueuedConnection);
}
