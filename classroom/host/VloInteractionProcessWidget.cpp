#include "VloInteractionProcessWidget.h"

#include "VloAppDir.h"
#include "VloChildEventReader.h"
#include "VloEmbedTrace.h"
#include "VloInteractionKeys.h"
#include "VloLog.h"
#include "VloX11ChildWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <signal.h>

namespace {

constexpr int kStartWaitMs = 30000;
// A child that has just been started needs a moment to create its window; looking once would
// nearly always report "not found" and send the teacher away to click again.
constexpr int kNewWindowWaitMs = 3000;
constexpr int kNewWindowPollMs = 50;
// Closing: the child may still be saving students' handwriting, so it gets time before the
// signals, and a polite signal before the one it cannot refuse.
constexpr int kCloseWaitMs = 10000;
constexpr int kTerminateWaitMs = 2000;
constexpr int kKillWaitMs = 5000;

// Writing to a child that has just died fails with EPIPE; the default SIGPIPE action would end
// the whole classroom program instead.
void ignoreBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

VloInteractionProcessWidget::VloInteractionProcessWidget(QWidget* parent)
    : QssWidget(parent), m_reader(new VloChildEventReader(this)), m_process(new QProcess(this))
{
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
    closeChild();
}

int VloInteractionProcessWidget::startChild()
{
    ignoreBrokenPipes();
    m_closeRequested = false;
    m_process->setProgram(VloAppDir::path() + QStringLiteral("/Interaction"));
    m_process->setArguments({VloInteractionKeys::launchToken()});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QIODevice::ReadWrite);
    return m_process->waitForStarted(kStartWaitMs) ? 0 : -1;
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

    const QString title = QString::fromLatin1(VloInteractionKeys::kChildWindowTitle);
    WId window = VloX11ChildWindow::find(title, m_process->processId());
    if (!window && started && VloX11ChildWindow::available()) {
        QElapsedTimer waited;
        waited.start();
        while (!window && waited.elapsed() < kNewWindowWaitMs) {
            QThread::msleep(kNewWindowPollMs);
            window = VloX11ChildWindow::find(title, m_process->processId());
        }
    }
    if (!window)
        return WindowNotFound | started;

    m_childWinId = window;
    m_childWindow = QWindow::fromWinId(window);
    m_container = QWidget::createWindowContainer(m_childWindow, this,
                                                 Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    m_container->setFixedSize(size());
    m_container->move(0, 0);
    m_container->show();
    VloX11ChildWindow::addToSaveSet(window);
    // The child sizes and places itself as a screen-edge panel; inside our window that lands
    // outside the container, so every change of its geometry is answered (followChildGeometry).
    VloX11ChildWindow::watchGeometry(window);
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(QStringLiteral("embedded window %1").arg(window));
    return EmbeddedNow | started;
}

void VloInteractionProcessWidget::writeCommand(const QString& command)
{
    if (m_process->state() != QProcess::Running)
        return;
    // A command may make the child resize its window. Qt's own requests on that window (the
    // container placing it when the panel was shown or resized) must reach the server first,
    // or they would land after the child's and undo its new size.
    if (m_childWinId)
        VloX11ChildWindow::sync();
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
    // One multi-argument arg(): a subject holding "%1" stays as typed.
    writeCommand(
        QStringLiteral("%1-%2-%3").arg(QStringLiteral("vlo_cilf"), QString::number(classId), subject));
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
    if (m_process->state() == QProcess::NotRunning)
        return;
    const WId window = findChildWindow();
    if (window)
        VloX11ChildWindow::requestClose(window);
    else
        m_process->terminate();
    if (m_process->waitForFinished(kCloseWaitMs))
        return;
    if (window) {
        m_process->terminate();
        if (m_process->waitForFinished(kTerminateWaitMs))
            return;
    }
    m_process->kill();
    m_process->waitForFinished(kKillWaitMs);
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
    WId window = 0;
    QRect rect;
    if (m_childWinId && VloEmbedTrace::enabled() &&
        VloX11ChildWindow::configureNotify(eventType, message, &window, &rect) && window == m_childWinId)
        VloEmbedTrace::note(QStringLiteral("notify %1,%2 %3x%4%5")
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())
                                .arg(m_followPending ? QStringLiteral(" (follow pending)") : QString()));
    if (m_childWinId && !m_followPending && VloX11ChildWindow::configureNotify(eventType, message, &window) &&
        window == m_childWinId) {
        // Answered once after Qt has finished with the events at hand, from the window's
        // geometry at that moment: an older event's geometry could undo the child's newest size.
        m_followPending = true;
        QMetaObject::invokeMethod(this, &VloInteractionProcessWidget::followChildGeometry,
                                  Qt::QueuedConnection);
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
        VloEmbedTrace::note(QStringLiteral("host resized %1x%2 container %3")
                                .arg(event->size().width())
                                .arg(event->size().height())
                                .arg(m_container ? QStringLiteral("follows") : QStringLiteral("none")));
    if (m_container)
        m_container->setFixedSize(event->size());
    QssWidget::resizeEvent(event);
}

void VloInteractionProcessWidget::onProcessStateChanged(QProcess::ProcessState state)
{
    // Only a child that ran can end; a start that failed is reported by startChild().
    if (m_lastState == QProcess::Running && state == QProcess::NotRunning) {
        // The students' writing of a running round went with it: the log says how it ended.
        if (!m_closeRequested && m_process->exitStatus() == QProcess::CrashExit)
            VloLog::instance()->logError("the interaction program ended unexpectedly (crashed or killed)");
        else if (!m_closeRequested)
            VloLog::instance()->logError("the interaction program ended unexpectedly (exit code %d)",
                                         m_process->exitCode());
        emit sigProcessExit();
    }
    m_lastState = state;
}

WId VloInteractionProcessWidget::findChildWindow() const
{
    const WId window = VloX11ChildWindow::find(QString::fromLatin1(VloInteractionKeys::kChildWindowTitle),
                                               m_process->processId());
    return window ? window : (m_childWindow ? m_childWinId : 0);
}

void VloInteractionProcessWidget::dropContainer()
{
    delete m_container;
    m_childWinId = 0;
}

void VloInteractionProcessWidget::followChildGeometry()
{
    m_followPending = false;
    if (!m_container || !m_childWinId)
        return;
    const QRect childRect = VloX11ChildWindow::geometry(m_childWinId);
    if (VloEmbedTrace::enabled())
        VloEmbedTrace::note(QStringLiteral("follow read %1,%2 %3x%4")
                                .arg(childRect.x())
                                .arg(childRect.y())
                                .arg(childRect.width())
                                .arg(childRect.height()));
    if (childRect.isEmpty())
        return;
    // The child's width, at the right edge of the lesson window, over its whole height.
    const QWidget* lesson = parentWidget();
    const QSize area = lesson ? lesson->size() : screen()->geometry().size();
    const int width = qMin(childRect.width(), area.width());
    if (width != this->width() || area.height() != height()) {
        if (VloEmbedTrace::enabled())
            VloEmbedTrace::note(QStringLiteral("follow sets host width %1").arg(width));
        setFixedSize(width, area.height());
        move(area.width() - width, 0);
    }
    const QRect place(m_container->mapTo(m_container->window(), QPoint()), m_container->size());
    if (childRect != place) {
        if (VloEmbedTrace::enabled())
            VloEmbedTrace::note(QStringLiteral("follow sets child %1,%2 %3x%4")
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height()));
        VloX11ChildWindow::setGeometry(m_childWinId, place);
    }
}
