#pragma once

#include "QssWidget.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QVector>

class QTimer;
class QWindow;
class VloChildEventReader;
class VloX11TopLevelWatch;

// The classroom program's side of the interaction program: starts it as a child process, writes
// commands to its standard input, turns its standard output into signals, embeds its top-level
// window as a panel of the lesson window and ends it. The lesson window owns one host for its
// whole life and decides when commands go out and when the panel shows.
class VloInteractionProcessWidget : public QssWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Bits of embedChildWindow().
    enum EmbedResult
    {
        EmbeddedNow = 1,
        AlreadyEmbedded = 2,
        WindowNotFound = 4,
        StartedNow = 8,
        StartFailed = 16
    };
    // Closing: the child may still be saving students' handwriting, so it gets time after the
    // request to close; then a polite signal, then the one it cannot refuse, and a last wait for
    // its end after that.
    static constexpr int kCloseWaitMs = 10000;
    // How long a child gets to end on SIGTERM before SIGKILL.
    static constexpr int kTerminateWaitMs = 2000;
    static constexpr int kKillWaitMs = 5000;

    // Starts the child at once; the lesson window creates the host hidden.
    explicit VloInteractionProcessWidget(QWidget* parent = nullptr);
    // The lesson's close ends the child through closeChild() first, so a child is seldom left
    // here. One that still runs (the program ends some other way) goes on from the step its close
    // has reached, or from the first: each step is waited for only as long as is left of its
    // bound, and a child that SIGKILL has not ended within its bound is not waited for again.
    // A SIGTERM meanwhile moves it on to SIGTERM's step at once. Its end is not reported.
    ~VloInteractionProcessWidget() override;

    // Starts application folder + "/Interaction" with the launch token as its only argument.
    // 0 when it started within 30 s, else -1.
    int startChild();
    // Makes sure the child runs and its window is embedded; returns EmbedResult bits. The window
    // is the one a watch of the screen's new windows found since the child's start: the call
    // itself never looks over the screen's windows. When a child started now has no window yet,
    // the teacher is told after a while (sigChildWindowNotFound). Whenever the window was not
    // found, it is embedded when it appears, however late (sigChildWindowEmbedded); while the
    // host is hidden it stays unmapped.
    int embedChildWindow();
    // True while a new child's window is awaited before the teacher is told.
    bool isLookingForWindow() const;
    // Writes `command` as one UTF-8 text without line end; dropped unless the child runs.
    void writeCommand(const QString& command);

    void sendEnterWriteMode();
    void sendEnterVoteMode();
    void sendClosePreview();
    void sendRefreshVoteResult();
    void sendClassInfo(int classId, const QString& subject);
    void sendDeviceConfig(int customId, int classId, int deviceId);

    // Asks the child's window to close and returns at once. A child still running
    // kCloseWaitMs later gets SIGTERM and, kTerminateWaitMs later, SIGKILL. Without a window to
    // ask, SIGTERM is the request. sigChildClosed follows once the child has ended, or
    // kKillWaitMs after SIGKILL, or at once (queued) when no child runs. A close under way goes
    // on as it is. Once SIGKILL's wait has run out the close is over for that child: a later
    // closeChild(), terminateChild() or killChild() sends it nothing and only reports sigChildClosed
    // again (queued). A child started after it has gone is closed through every step again.
    void closeChild();
    // For a program that ends at once: SIGTERM, or SIGKILL, to a child that still runs; returns
    // at once. Either begins the close's steps from there, or moves a close under way on to that
    // step (never back); its end is reported as after closeChild().
    void terminateChild();
    void killChild();

    void deviceInfo(int& customId, int& classId, int& deviceId, QString& firmware) const;

    bool isChildRunning() const;
    // True from closeChild() until the next start: the child's end was asked for, not a crash.
    bool childCloseRequested() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

signals:
    void sigHideThis();
    // The child ended (crash, kill, its own close or closeChild); never while the host goes.
    void sigProcessExit();
    void sigDeviceInfo(int customId, int classId, int deviceId, const QString& firmware);
    void sigZValue(bool);
    void sigDeviceOut();
    void sigRename(bool write);
    void sigConverfile(const QString& path);
    void sigGatewayStatus(int status);
    void sigShowChoiseResult(int show);
    void sigVoteResult();
    void sigWriteReslut(const QString& name, const QString& minutes, int knowledgeId);
    void sigDeleteTip(int all);
    // The window that embedChildWindow() did not find appeared later and is embedded now.
    void sigChildWindowEmbedded();
    // The running child started by embedChildWindow() showed no window within the wait.
    void sigChildWindowNotFound();
    // The close that closeChild() began is over: the child has ended, or SIGKILL's wait ran out.
    void sigChildClosed();

public slots:
    void readChildOutput();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onProcessStateChanged(QProcess::ProcessState state);
    // The steps of closeChild(), each a bound on the step before. Over: SIGKILL's bound ran out
    // and the child still runs; its close stays over until it has gone.
    enum class CloseStep
    {
        None,
        Asked,
        Terminated,
        Killed,
        Over
    };
    void closeStep(CloseStep step);
    enum class ChildWait
    {
        Ended,
        TermCame,
        TimedOut
    };
    // Waits for the child's end until the current step's bound; with `termination` (the
    // descriptor that turns readable on SIGTERM) also until SIGTERM comes.
    ChildWait waitForChild(int termination);
    void onCloseStepOver();
    // Reports (queued) a close that is over and tells whether it was.
    bool reportIfOver();
    void reportClosed();
    WId findChildWindow() const;
    void lookForNewWindow();
    void watchForWindow();
    void stopWatchingForWindow();
    void onWindowCame(WId window);
    void embedWindow(WId window);
    void withdrawIfHidden();
    void dropContainer();
    void manageChildrenOf(WId parent);
    void onChildRequest(const QRect& rect, bool widthAsked);
    void scheduleFollow();
    void followChild();

    VloChildEventReader* m_reader;
    QProcess* m_process;
    QTimer* m_windowLookup;
    QTimer* m_closeTimer;
    CloseStep m_closeStep = CloseStep::None;
    // When the current step's bound runs out; the destructor waits no longer than this.
    QDeadlineTimer m_stepEnd;
    // Set from the child's start until its window came.
    VloX11TopLevelWatch* m_windowWatch = nullptr;
    // The child's window as the watch found it, embedded or not.
    WId m_foundWindow = 0;
    // A round asked for the window before it came: it is embedded when it comes.
    bool m_windowWanted = false;
    QPointer<QWindow> m_childWindow;
    QPointer<QWidget> m_container;
    WId m_childWinId = 0;
    // Windows whose children this host manages (the lesson window, and a hidden holder Qt may
    // keep the child in until the panel first shows): the child's own moves and resizes there
    // come to the host as requests, so the host alone sets the child's geometry.
    QVector<WId> m_managedParents;
    bool m_childManaged = false;
    // The width the child asked for last; the panel follows it.
    int m_childWidth = 0;
    // The child's geometry relative to its parent as the server reported it last.
    QRect m_childGeometry;
    bool m_resizePending = false;
    bool m_tellPending = false;
    QProcess::ProcessState m_lastState = QProcess::NotRunning;
    bool m_destroying = false;
    bool m_closeRequested = false;
    bool m_followPending = false;
};
