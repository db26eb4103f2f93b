#pragma once

#include "QssWidget.h"

#include <QPointer>

class BrowerWidget;
class CVelloToolBar;
class QLabel;
class QScrollArea;
class VelloCanvasWidget;
class VloDocumentPages;
class VloLeftBar;
class VloLessonPages;
class VloRightBar;
class VloTimerDlg;
class VloUpdateCheck;

// The lesson window: the board in a scroll area, the side bars, the receiver's status icon and
// the stopwatch, wired to the canvas tool bar that MainUI places below it. Every committed
// change of the board goes as a trail record to the services' trail-save thread, so the trails
// table holds the open lesson.
class VloClassMainWindow : public QssWidget
{
    Q_OBJECT

public:
    // Pen device size the board maps pen samples from.
    static constexpr int kPenDeviceWidth = 17407;
    static constexpr int kPenDeviceHeight = 10751;

    VloClassMainWindow(int classId, QWidget* parent = nullptr);
    ~VloClassMainWindow() override;

    // Makes the class current for the lesson.
    void setClassInfo(int classId, const QString& subject);
    // False while a write or vote round runs: the exit request must end the round instead.
    bool checkModeBeforeExit();

    // Placed by MainUI below this window.
    CVelloToolBar* toolBar() const;
    VelloCanvasWidget* canvas() const;
    VloLessonPages* pages() const { return m_pPages; }
    VloDocumentPages* documents() const { return m_pDocuments; }
    int classId() const { return m_nClassId; }
    int interactionState() const { return m_nInteractionState; }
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

public slots:
    // The receiver's state as the interaction program reports it.
    void onGatewayStatus(int state);
    // The interaction program asks for a test paper to be converted (the host's sigConverfile).
    void onConverfile(const QString& path);

signals:
    void sigConvertTeachFailCode(int code);
    void sigMinRestore();
    // A command for the interaction program (the host's writeCommand).
    void sigSendCommand(const QString& command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void setupUI();
    void setupConnections();
    void startUpdateCheck();
    void onZoom(double factor);
    void onAddLine(void* record);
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
    VloRightBar* m_pRightBar = nullptr;
    VloLeftBar* m_pLeftBar = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    int m_nClassId = 0;
    int m_nInteractionState = -1;
    bool m_bUpdateAvailable = false;
    VloTimerDlg* m_pTimerDlg = nullptr;
    VloUpdateCheck* m_pUpdateCheck = nullptr;
    VloLessonPages* m_pPages = nullptr;
    VloDocumentPages* m_pDocuments = nullptr;

    BrowerWidget* m_pBrowser = nullptr;
    int m_nBrowserPage = BrowserNoPage;
};
