#include "VloInteractionProcessWidget.h"

#include "VloAppDir.h"
#include "VloChildEventReader.h"
#include "VloEmbedTrace.h"
#include "VloInteractionKeys.h"
#include "VloLineProtocol.h"
#include "VloLog.h"
#include "VloTermNotifier.h"
#include "VloX11ChildWindow.h"
#include "VloX11TopLevelWatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kStartWaitMs = 30000;
// A child that has just been started needs a moment to create its window; reporting "not found"
// at once would send the teacher away to click again. So the window is awaited (the board stays
// responsive meanwhile) for a while before the teacher is told: a slow start under load included,
// a child that never shows a window not forever. A window that comes after that while is still
// embedded (onWindowCame).
constexpr int kNewWindowWaitMs = 10000;

// Writing to a child that has just died fails with EPIPE; the default SIGPIPE action would end
// the whole classroom program instead.
void ignoreBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

// A child SIGKILL did not end is held in the kernel: its QProcess would kill it again and wait
// for it as it goes. So the process object outlives its widget, kept here (for the life of the
// program if need be) until it has reaped its child and is deleted.
void keepUntilEnded(QProcess* process)
{
    static QSet<QProcess*>* const kept = new QSet<QProcess*>;
    kept->insert(process);
    process->setParent(nullptr);
    QObject::connect(process, &QObject::destroyed, [process] { kept->remove(process); });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A window of this application, such as the hidden holder Qt keeps a foreign window in until
// its container shows.
bool isOwnWindow(WId window)
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [window](const QWindow* candidate) {
        return candidate->handle() && candidate->winId() == window;
    });
}

} // namespace

VloInteractionProcessWidget::VloInteractionProcessWidget(QWidget* parent)
    : QssWidget(parent), m_reader(new VloChildEventReader(this)), m_process(new QProcess(this)),
      m_windowLookup(new QTimer(this)), m_closeTimer(new QTimer(this))
{
    m_windowLookup->setSingleShot(true);
    m_windowLookup->setInterval(kNewWindowWaitMs);
    m_closeTimer->setSingleShot(true);
    // The bounds are promises to the child as much as limits: a coarse timer would cut them short.
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_closeTimer, &QTimer::timeout, this, &VloInteractionProcessWidget::onCloseStepOver);
    connect(m_windowLookup, &QTimer::timeout, this, &VloInteractionProcessWidget::lookForNewWindow);
    using R = VloChildEventReader;
    using H = VloInteractionProcessWidget;
    connect(m_reader, &R::sigHideThis, this, &H::sigHideThis);
    connect(m_reader, &R::sigDeviceInfo, this, &H::sigDeviceInfo);
    connect(m_reader, &R::sigZValue, this, &H::sigZValue);
    connect(m_reader, &R::sigDeviceOut, this, &H::sigDeviceOut);
    connect(m_reader, &R::sigRename, this, &H::sigRename);
    connect(m_reader, &R::sigConverfile, this, &H::sigConverfile);
    connect(m_reader, &R::sigGatewayStatus, this, &H::sigGatewayStatus);
    connect(m_reader, &R::sigShowChoiseResult, this, &H::sigShowChoiseResult);
    connect(m_reader, &R::sigVoteResult, this, &H::sigVoteResult);
    connect(m_reader, &R::sigWriteReslut, this, &H::sigWriteReslut);
    connect(m_reader, &R::sigDeleteTip, this, &H::sigDeleteTip);

    connect(m_process, &QProcess::readyReadStandardOutput, this, &H::readChildOutput);
    connect(m_process, &QProcess::stateChanged, this, &H::onProcessStateChanged);
    connect(this, &H::sigHideThis, this, &QWidget::hide, Qt::QueuedConnection);
    setMouseTracking(true);
    QCoreApplication::instance()->installNativeEventFilter(this);
    startChild();
}

VloInteractionProcessWidget::~VloInteractionProcessWidget()
{
    // The lesson window is already half gone: nothing the child still says may reach it.
    blockSignals(true);
    QCoreApplication::instance()->removeNativeEventFilter(this);
    m_closeTimer->stop();
    if (m_process->state() == QProcess::NotRunning)
        return;
    // No event loop drives the steps any more: each is waited for here, for what is left of it.
    // Nor does one report SIGTERM: the wait looks for it itself, and it moves the child on to
    // SIGTERM's bound at once, as it does during the lesson.
    m_closeRequested = true;
    if (m_closeStep == CloseStep::None)
        closeStep(CloseStep::Asked);
    int termination = VloTermNotifier::pendingDescriptor();
    while (m_closeStep != CloseStep::Over) {
        const ChildWait end = waitForChild(termination);
        if (end == ChildWait::Ended)
            break;
        if (end == ChildWait::TermCame) {
            termination = -1;
            VloLog::instance()->logInfo("SIGTERM while the interaction program's end is awaited");
            if (m_closeStep == CloseStep::Asked)
                closeStep(CloseStep::Terminated);
            continue;
        }
        if (m_closeStep == CloseStep::Killed) {
            VloLog::instance()->logError("the interaction program has not ended %d ms after SIGKILL",
                                         kKillWaitMs);
            break;
        }
        closeStep(m_closeStep == CloseStep::Asked ? CloseStep::Terminated : CloseStep::Killed);
    }
    m_closeTimer->stop();
    if (m_process->state() != QProcess::NotRunning)
        keepUntilEnded(m_process);
}

VloInteractionProcessWidget::ChildWait VloInteractionProcessWidget::waitForChild(int termination)
{
    const int child = int(::syscall(SYS_pidfd_open, pid_t(m_process->processId()), 0));
    if (child >= 0) {
        pollfd watched[] = {{child, POLLIN, 0}, {termination, POLLIN, 0}};
        int ready = 0;
        do {
            ready =
                ::poll(watched, termination >= 0 ? 2 : 1, int(qMax<qint64>(0, m_stepEnd.remainingTime())));
        } while (ready < 0 && errno == EINTR);
        ::close(child);
        if (ready > 0 && watched[0].revents == 0)
            return ChildWait::TermCame;
    }
    // Reaps a child that has ended. Without a process descriptor (a kernel older than 5.3) this
    // is the whole wait, and SIGTERM waits for the step's end.
    return m_process->waitForFinished(int(qMax<qint64>(0, m_stepEnd.remainingTime()))) ? ChildWait::Ended
                                                                                       : ChildWait::TimedOut;
}

int VloInteractionProcessWidget::startChild()
{
    ignoreBrokenPipes();
    m_closeRequested = false;
    m_process->setProgram(VloAppDir::path() + QStringLiteral("/Interaction"));
    m_process->setArguments({VloInteractionKeys::launchToken()});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watchForWindow();
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(kStartWaitMs)) {
        stopWatchingForWindow();
        return -1;
    }
    if (m_windowWatch)
        m_windowWatch->start(m_process->processId());
    return 0;
}

int VloInteractionProcessWidget::embedChildWindow()
{
    int started = 0;
    if (m_process->state() != QProcess::Running) {
        if (startChild() != 0)
            return StartFailed;
        dropContainer();
        started = StartedNow;
    }
    if (m_childWindow && m_container)
        return AlreadyEmbedded | started;
    // The watch has seen and checked every window the child made: a press never looks over the
    // screen's windows itself.
    if (m_foundWindow) {
        embedWindow(m_foundWindow);
        return EmbeddedNow | started;
    }
    m_windowWanted = true;
    if (started && m_windowWatch)
        m_windowLookup->start();
    return WindowNotFound | started;
}

bool VloInteractionProcessWidget::isLookingForWindow() const
{
    return m_windowLookup->isActive();
}

void VloInteractionProcessWidget::lookForNewWindow()
{
    // The watch embeds the window whenever it comes; the teacher is told it is still loading.
    if (m_process->state() == QProcess::Running && !m_container)
        emit sigChildWindowNotFound();
}

void VloInteractionProcessWidget::watchForWindow()
{
    // Made before the child starts, so that none of its windows comes unseen; it then follows the
    // child's window until it comes, however late.
    stopWatchingForWindow();
    m_foundWindow = 0;
    m_windowWanted = false;
    m_windowWatch = new VloX11TopLevelWatch(QString::fromLatin1(VloInteractionKeys::kChildWindowTitle), this);
    if (!m_windowWatch->isActive()) {
        stopWatchingForWindow();
        return;
    }
    connect(m_windowWatch, &VloX11TopLevelWatch::sigWindowFound, this,
            &VloInteractionProcessWidget::onWindowCame);
}

void VloInteractionProcessWidget::stopWatchingForWindow()
{
    if (!m_windowWatch)
        return;
    // It may be reporting right now.
    m_windowWatch->disconnect(this);
    m_windowWatch->deleteLater();
    m_windowWatch = nullptr;
}

void VloInteractionProcessWidget::onWindowCame(WId window)
{
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(
            QStringLiteral("window %1 came%2").arg(window).arg(m_windowWanted ? ", awaited" : ""));
    stopWatchingForWindow();
    m_foundWindow = window;
    // Until a round asks for it the window stays where the child keeps it, off the screen.
    if (!m_windowWanted)
        return;
    embedWindow(window);
    emit sigChildWindowEmbedded();
}

void VloInteractionProcessWidget::embedWindow(WId window)
{
    m_windowLookup->stop();
    m_windowWanted = false;
    m_childWinId = window;
    // Its geometry events from now on, so that no change after the reading below goes unseen.
    VloX11ChildWindow::watchGeometry(window);
    m_childWindow = QWindow::fromWinId(window);
    m_container = QWidget::createWindowContainer(m_childWindow, this,
                                                 Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    m_container->setFixedSize(size());
    m_container->move(0, 0);
    // The child sizes and places itself as a screen-edge panel, while the container places it
    // too: with two writers the server keeps whichever request comes last, in an order neither
    // controls. So the host manages the child's parents: the child's moves and resizes become
    // requests that the host answers (onChildRequest), and only the host sets its geometry.
    m_childManaged = false;
    manageChildrenOf(this->window()->winId());
    m_childManaged = m_managedParents.contains(this->window()->winId());
    const WId holder = VloX11ChildWindow::parent(window);
    if (holder != this->window()->winId() && isOwnWindow(holder))
        manageChildrenOf(holder);
    m_childGeometry = VloX11ChildWindow::geometry(window);
    m_childWidth = m_childGeometry.width();
    m_resizePending = false;
    m_tellPending = false;
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(QStringLiteral("embedded window %1 in %2 at %3 managed %4")
                                .arg(window)
                                .arg(holder)
                                .arg(rectText(m_childGeometry))
                                .arg(m_childManaged));
    m_container->show();
    VloX11ChildWindow::addToSaveSet(window);
    // Qt keeps it in an unmapped holder while the host is hidden. Once the caller has had its
    // chance to show the panel, a window still hidden is withdrawn as well: the container maps it
    // when the panel shows, and the child's own requests to map it wait for that
    // (nativeEventFilter). Withdrawing one that is about to show would only make the child redraw.
    QMetaObject::invokeMethod(this, &VloInteractionProcessWidget::withdrawIfHidden, Qt::QueuedConnection);
}

void VloInteractionProcessWidget::withdrawIfHidden()
{
    if (m_container && m_childWinId && !m_container->isVisible())
        VloX11ChildWindow::unmap(m_childWinId);
}

void VloInteractionProcessWidget::writeCommand(const QString& command)
{
    if (m_process->state() != QProcess::Running)
        return;
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(QStringLiteral("command %1").arg(command));
    m_process->write(command.toUtf8());
}

void VloInteractionProcessWidget::sendEnterWriteMode()
{
    writeCommand(QStringLiteral("vlo_sgwwm"));
}

void VloInteractionProcessWidget::sendEnterVoteMode()
{
    writeCommand(QStringLiteral("vlo_sgvm"));
}

void VloInteractionProcessWidget::sendClosePreview()
{
    writeCommand(QStringLiteral("vlo_ecpvm"));
}

void VloInteractionProcessWidget::sendRefreshVoteResult()
{
    writeCommand(QStringLiteral("vlo_cvwpt"));
}

void VloInteractionProcessWidget::sendClassInfo(int classId, const QString& subject)
{
    // One multi-argument arg(): a subject holding "%1" stays as typed. The child would cut the
    // command at a "vlo_" word and run the rest as a command of its own.
    writeCommand(
        QStringLiteral("%1-%2-%3")
            .arg(QStringLiteral("vlo_cilf"), QString::number(classId), VloLineProtocol::cleanText(subject)));
}

void VloInteractionProcessWidget::sendDeviceConfig(int customId, int classId, int deviceId)
{
    const QString command = QStringLiteral("%1-%2-%3-%4")
                                .arg(QStringLiteral("vlo_devcfg"), QString::number(customId),
                                     QString::number(classId), QString::number(deviceId));
    qDebug().noquote() << command;
    writeCommand(command);
}

void VloInteractionProcessWidget::closeChild()
{
    m_closeRequested = true;
    if (m_process->state() == QProcess::NotRunning) {
        reportClosed();
        return;
    }
    if (reportIfOver())
        return;
    if (m_closeStep == CloseStep::None)
        closeStep(CloseStep::Asked);
}

void VloInteractionProcessWidget::terminateChild()
{
    m_closeRequested = true;
    if (m_process->state() == QProcess::NotRunning || reportIfOver())
        return;
    if (m_closeStep == CloseStep::None || m_closeStep == CloseStep::Asked)
        closeStep(CloseStep::Terminated);
}

void VloInteractionProcessWidget::killChild()
{
    m_closeRequested = true;
    if (m_process->state() == QProcess::NotRunning || reportIfOver())
        return;
    // SIGKILL at most once: a close in its step goes on as it is.
    if (m_closeStep != CloseStep::Killed)
        closeStep(CloseStep::Killed);
}

bool VloInteractionProcessWidget::reportIfOver()
{
    // A child that outlived SIGKILL is never asked again, nor waited for once more: the close
    // that sent it is over for good.
    if (m_closeStep != CloseStep::Over)
        return false;
    reportClosed();
    return true;
}

void VloInteractionProcessWidget::reportClosed()
{
    // The caller connects after the call as well as before it.
    QMetaObject::invokeMethod(this, &VloInteractionProcessWidget::sigChildClosed, Qt::QueuedConnection);
}

void VloInteractionProcessWidget::closeStep(CloseStep step)
{
    m_closeStep = step;
    int bound = 0;
    switch (step) {
    case CloseStep::Asked:
        bound = kCloseWaitMs;
        if (const WId window = findChildWindow()) {
            VloX11ChildWindow::requestClose(window);
            break;
        }
        // Without a window to ask, SIGTERM is the request.
        m_closeStep = CloseStep::Terminated;
        m_process->terminate();
        break;
    case CloseStep::Terminated:
        bound = kTerminateWaitMs;
        m_process->terminate();
        break;
    case CloseStep::Killed:
        bound = kKillWaitMs;
        m_process->kill();
        break;
    case CloseStep::None:
    case CloseStep::Over:
        return;
    }
    m_stepEnd = QDeadlineTimer(bound, Qt::PreciseTimer);
    m_closeTimer->start(bound);
}

void VloInteractionProcessWidget::onCloseStepOver()
{
    switch (m_closeStep) {
    case CloseStep::Asked:
        VloLog::instance()->logError("the interaction program did not close within %d ms; it gets SIGTERM",
                                     kCloseWaitMs);
        closeStep(CloseStep::Terminated);
        return;
    case CloseStep::Terminated:
        VloLog::instance()->logError("the interaction program did not end after SIGTERM; it is killed");
        closeStep(CloseStep::Killed);
        return;
    case CloseStep::Killed:
        // Held in the kernel (a stalled disk): the lesson does not wait for it any longer.
        VloLog::instance()->logError("the interaction program has not ended %d ms after SIGKILL",
                                     kKillWaitMs);
        m_closeStep = CloseStep::Over;
        emit sigChildClosed();
        return;
    case CloseStep::None:
    case CloseStep::Over:
        return;
    }
}

void VloInteractionProcessWidget::deviceInfo(int& customId, int& classId, int& deviceId,
                                             QString& firmware) const
{
    m_reader->deviceInfo(customId, classId, deviceId, firmware);
}

bool VloInteractionProcessWidget::isChildRunning() const
{
    return m_process->state() == QProcess::Running;
}

bool VloInteractionProcessWidget::childCloseRequested() const
{
    return m_closeRequested;
}

bool VloInteractionProcessWidget::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    Q_UNUSED(result)
    using Event = VloX11ChildWindow::Event;
    const Event event = VloX11ChildWindow::event(eventType, message);
    switch (event.kind) {
    case Event::ConfigureRequest:
    case Event::MapRequest:
        if (!m_managedParents.contains(event.parent))
            return false;
        if (!m_childWinId || event.window != m_childWinId) {
            // Not ours to manage: carried out as asked.
            VloX11ChildWindow::grant(message);
            return true;
        }
        if (event.kind == Event::MapRequest) {
            if (VloEmbedTrace::enabled())
                VloEmbedTrace::note(QStringLiteral("child asks to be mapped"));
            // Mapped while the panel shows; the container maps it when the panel shows again.
            if (m_container && m_container->isVisible())
                VloX11ChildWindow::map(m_childWinId);
            return true;
        }
        onChildRequest(event.rect, event.widthAsked);
        return true;
    case Event::Configured:
        if (!m_childWinId || event.window != m_childWinId)
            return false;
        if (VloEmbedTrace::enabled())
            VloEmbedTrace::note(QStringLiteral("notify %1").arg(rectText(event.rect)));
        m_childGeometry = event.rect;
        // Without management the child's geometry is the only hint of what it wants.
        if (!m_childManaged) {
            m_childWidth = event.rect.width();
            m_resizePending = true;
        }
        scheduleFollow();
        return false;
    case Event::Reparented:
        if (m_childWinId && event.window == m_childWinId && VloEmbedTrace::enabled())
            VloEmbedTrace::note(QStringLiteral("child reparented into %1").arg(event.parent));
        return false;
    case Event::Other:
        break;
    }
    return false;
}

void VloInteractionProcessWidget::readChildOutput()
{
    m_reader->feed(m_process->readAllStandardOutput());
}

void VloInteractionProcessWidget::resizeEvent(QResizeEvent* event)
{
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(
            QStringLiteral("host resized %1x%2").arg(event->size().width()).arg(event->size().height()));
    if (m_container) {
        m_container->setFixedSize(event->size());
        scheduleFollow();
    }
    QssWidget::resizeEvent(event);
}

void VloInteractionProcessWidget::moveEvent(QMoveEvent* event)
{
    if (m_container)
        scheduleFollow();
    QssWidget::moveEvent(event);
}

void VloInteractionProcessWidget::showEvent(QShowEvent* event)
{
    if (m_container)
        scheduleFollow();
    QssWidget::showEvent(event);
}

void VloInteractionProcessWidget::onProcessStateChanged(QProcess::ProcessState state)
{
    // Only a child that ran can end; a start that failed is reported by startChild().
    if (m_lastState == QProcess::Running && state == QProcess::NotRunning) {
        stopWatchingForWindow();
        // The students' writing of a running round went with it: the log says how it ended.
        if (!m_closeRequested && m_process->exitStatus() == QProcess::CrashExit)
            VloLog::instance()->logError("the interaction program ended unexpectedly (crashed or killed)");
        else if (!m_closeRequested)
            VloLog::instance()->logError("the interaction program ended unexpectedly (exit code %d)",
                                         m_process->exitCode());
        emit sigProcessExit();
        // The close belonged to this child: the next one's begins from the first step. One that
        // SIGKILL's bound ended was reported then.
        const CloseStep step = std::exchange(m_closeStep, CloseStep::None);
        m_closeTimer->stop();
        if (step != CloseStep::None && step != CloseStep::Over)
            emit sigChildClosed();
    }
    m_lastState = state;
}

WId VloInteractionProcessWidget::findChildWindow() const
{
    // What the watch found and checked: no look over the screen's windows on the GUI thread.
    return m_childWindow ? m_childWinId : m_foundWindow;
}

void VloInteractionProcessWidget::dropContainer()
{
    m_windowLookup->stop();
    delete m_container;
    m_childWinId = 0;
}

void VloInteractionProcessWidget::manageChildrenOf(WId parent)
{
    if (m_managedParents.contains(parent))
        return;
    if (VloX11ChildWindow::redirectChildren(parent))
        m_managedParents << parent;
    else
        VloLog::instance()->logError("the interaction window's parent is managed by another program");
}

void VloInteractionProcessWidget::onChildRequest(const QRect& rect, bool widthAsked)
{
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(
            QStringLiteral("child asks %1%2").arg(rectText(rect)).arg(widthAsked ? "" : " (no width)"));
    // Only the width is the child's to choose: the panel keeps the right edge and the whole
    // height. A request without a width (a move) leaves the width asked for before.
    if (widthAsked)
        m_childWidth = rect.width();
    m_resizePending = true;
    // Even when nothing changes the child must learn where it is, or it would keep the
    // geometry it asked for as its own.
    m_tellPending = true;
    scheduleFollow();
}

void VloInteractionProcessWidget::scheduleFollow()
{
    // Answered once Qt has finished with the events at hand, from the newest state.
    if (m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, &VloInteractionProcessWidget::followChild, Qt::QueuedConnection);
}

void VloInteractionProcessWidget::followChild()
{
    m_followPending = false;
    if (!m_container || !m_childWinId)
        return;
    if (m_resizePending) {
        m_resizePending = false;
        // The child's width, at the right edge of the lesson window, over its whole height.
        const QWidget* lesson = parentWidget();
        const QSize area = lesson ? lesson->size() : screen()->geometry().size();
        const int width = qBound(1, m_childWidth, area.width());
        if (width != this->width() || area.height() != height()) {
            if (VloEmbedTrace::enabled())
                VloEmbedTrace::note(QStringLiteral("host follows width %1").arg(width));
            setFixedSize(width, area.height());
            move(area.width() - width, 0);
        }
    }
    // A hidden panel's child is placed by the container when the panel shows.
    if (!m_container->isVisible())
        return;
    const QRect place(m_container->mapTo(m_container->window(), QPoint()), m_container->size());
    // Qt skips placing a foreign window where it believes the window is already; the server's
    // word decides.
    if (m_childGeometry != place) {
        if (VloEmbedTrace::enabled())
            VloEmbedTrace::note(QStringLiteral("host places child %1").arg(rectText(place)));
        VloX11ChildWindow::setGeometry(m_childWinId, place);
    }
    if (m_tellPending && m_childManaged) {
        m_tellPending = false;
        VloX11ChildWindow::tellGeometry(m_childWinId,
                                        QRect(m_container->mapToGlobal(QPoint()), m_container->size()));
    }
}
