#pragma once

#include "QssWidget.h"
#include "VloCloseGate.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

class BrowerWidget;
class CVelloToolBar;
class QLabel;
class QScrollArea;
class QTimer;
class ScreenDrawWidget;
class VelloCanvasWidget;
class VloDocumentPages;
class VloInteractionModeControl;
class VloInteractionProcessWidget;
class VloLeftBar;
class VloLessonPages;
class VloModeResults;
class VloRightBar;
class VloScreenRecording;
class VloTeachFiles;
class VloTimerDlg;
class VloUpdateCheck;

// The lesson window: the board in a scroll area, the side bars, the receiver's status icon, the
// stopwatch and the interaction program (a child process whose window shows as a panel at the
// right edge), wired to the canvas tool bar that MainUI places below it. Every committed change
// of the board goes as a trail record to the services' trail-save thread, so the trails table
// holds the open lesson.
class VloClassMainWindow : public QssWidget
{
    Q_OBJECT

public:
    // Pen device size the board maps pen samples from.
    static constexpr int kPenDeviceWidth = 17407;
    static constexpr int kPenDeviceHeight = 10751;
    // How long the close waits for the trail-save thread: a full queue at disk speed, and the
    // emptying of the trails table.
    static constexpr int kCloseBoundMs = 10000;

    VloClassMainWindow(int classId, QWidget* parent = nullptr);
    ~VloClassMainWindow() override;

    // Makes the class current for the lesson and tells the interaction program.
    void setClassInfo(int classId, const QString& subject);
    // False while a write or vote round runs: the round's naming starts instead, and the
    // program stays open.
    bool checkModeBeforeExit();
    // Ends the interaction program before the program closes (its end is no longer reported) and
    // returns at once; sigInteractionClosed follows once the child has ended or its last bound
    // has passed. Meanwhile the window paints and answers but takes no input, what arrives by
    // itself starts nothing new, and a tip and the busy cursor say that the lesson is closing.
    void closeInteraction();
    // The program ends (SIGTERM): the interaction program gets SIGTERM, and the close begins
    // unless it has. The window closes (sigClosed) once the child and the trail-save thread have
    // ended, and at the latest the child's terminate bound from now: a child still running then
    // is killed, and what the thread holds is left for the next start. When the window has
    // closed already, sigClosed follows at once.
    void terminate();

    // Placed by MainUI below this window.
    CVelloToolBar* toolBar() const;
    VelloCanvasWidget* canvas() const;
    VloLessonPages* pages() const { return m_pPages; }
    VloDocumentPages* documents() const { return m_pDocuments; }
    VloInteractionProcessWidget* interactionHost() const { return m_pInteraction; }
    VloInteractionModeControl* modeControl() const { return m_pModeControl; }
    // The desktop drawing overlay while it is open, else null.
    ScreenDrawWidget* screenDraw() const;
    int classId() const { return m_nClassId; }
    int interactionState() const;
    bool updateAvailable() const { return m_bUpdateAvailable; }

    // The page last chosen with the tool bar.
    enum BrowserPage
    {
        BrowserNoPage = 0,
        BrowserStudentPage = 1,
        BrowserHistoryPage = 2,
    };
    BrowerWidget* browser() const { return m_pBrowser; }
    int browserPage() const { return m_nBrowserPage; }
    VloModeResults* modeResults() const { return m_pModeResults; }
    VloScreenRecording* recording() const { return m_pRecording; }
    VloTeachFiles* teachFiles() const { return m_pTeachFiles; }

public slots:
    // The interaction program asks for a test paper to be converted (the host's sigConverfile).
    void onConverfile(const QString& path);

signals:
    void sigConvertTeachFailCode(int code);
    void sigMinRestore();
    // A command for the interaction program (the host's writeCommand).
    void sigSendCommand(const QString& command);
    // The window has closed for good.
    void sigClosed();
    // The close of the interaction program that closeInteraction() began is over.
    void sigInteractionClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void setupUI();
    void setupConnections();
    void startUpdateCheck();
    // The close: the window stays, painting but deaf to the teacher's input, while the
    // trail-save thread stores what it holds, empties the trails table and ends, and while the
    // interaction program is closed within the host's bounds; the window closes once both are
    // over (each reported by a queued signal), the thread's part at the latest at the bound. The
    // window's thread never waits for either: another program may hold the database as long as
    // it likes, and a child may ignore its close.
    void beginClose();
    // From the teacher's choice to leave until the end: nothing new starts, the window takes no
    // input, and a tip and the busy cursor say that the lesson is closing.
    void showClosing();
    void onSaveThreadEnded();
    bool closeIsDone() const;
    void endCloseWhenDone();
    void onCloseBound();
    // Closes the window for good; finishClose only marks the close as over.
    void endClose();
    void finishClose();
    // True once the close has begun: the dialog is then not shown, and the log says so.
    bool dropsDialogWhileClosing(const char* dialog) const;
    void showStatusIcon(int state);
    void showTip(const QString& text, bool error);
    void onSystemSettings();
    void onClickedMinBtn();
    void onScreenDrawBack();
    void onExitPreview();
    void onZoom(double factor);
    void onAddLine(void* record);
    void handOverRecords();
    void onClickedInteract();
    void onClickedTimer();
    void runRandomPick();
    // The tool bar's student-page and history buttons: each shows its page over the window, or
    // hides the browser when its page shows already.
    void onClickedDevice();
    void onClickedHistory();
    void showBrowserOverWindow();

    VelloCanvasWidget* m_pCanvasWidgets = nullptr;
    QPointer<CVelloToolBar> m_pToolBar;
    QScrollArea* m_pScrollArea = nullptr;
    QPointer<ScreenDrawWidget> m_pScreenDraw;
    VloRightBar* m_pRightBar = nullptr;
    VloLeftBar* m_pLeftBar = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    int m_nClassId = 0;
    VloInteractionProcessWidget* m_pInteraction = nullptr;
    // The interaction state and the write and vote handling around the host.
    VloInteractionModeControl* m_pModeControl = nullptr;
    // The host's end hides it; removed before the program ends the child itself.
    QMetaObject::Connection m_processExitConnection;
    enum class CloseState
    {
        Open,
        Closing,
        Closed
    };
    // Never goes back: the window does not come back.
    CloseState m_closeState = CloseState::Open;
    // Shut when the close begins: what arrives by itself from then on starts nothing new.
    VloCloseGate m_closeGate;
    QTimer* m_closeBound = nullptr;
    QElapsedTimer m_closeClock;
    QMetaObject::Connection m_saveThreadConnection;
    // The trail-save thread has ended, or the close's bound for it has passed.
    bool m_saveWaitOver = false;
    // SIGTERM came: the close ends within the interaction program's bound for SIGTERM.
    bool m_terminating = false;
    // Exit's close of the interaction program.
    QMetaObject::Connection m_childClosedConnection;
    // The close of the window waits for the interaction program's close as well.
    QMetaObject::Connection m_childCloseConnection;
    bool m_childClosed = false;
    bool m_bUpdateAvailable = false;
    VloTimerDlg* m_pTimerDlg = nullptr;
    VloUpdateCheck* m_pUpdateCheck = nullptr;
    VloLessonPages* m_pPages = nullptr;
    VloDocumentPages* m_pDocuments = nullptr;

    BrowerWidget* m_pBrowser = nullptr;
    int m_nBrowserPage = BrowserNoPage;

    // Names finished rounds, keeps their results and shows the vote count page.
    VloModeResults* m_pModeResults = nullptr;
    VloScreenRecording* m_pRecording = nullptr;
    VloTeachFiles* m_pTeachFiles = nullptr;
    // Trail records of the board not yet handed to the save thread, owned by the window.
    QList<void*> m_recordsOnTheirWay;
};
