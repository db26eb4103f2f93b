#pragma once

#include "QssWidget.h"
#include "VelloDeviceDefine.h"
#include "VloBlockingHandOver.h"
#include "VloCanvasGrid.h"
#include "VloVoteBlockWriter.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>

class StuDevicePreviewWidget;
class QTimer;
class Vlo24GDevice;
class VloPreviewCanvasItem;
class VloWriteResultSender;
struct VloChildCommand;

// The interaction program's controller: owns the receiver device, the standard-input reader, the
// students' canvases and the vote block; recognises the classroom program's commands, turns the
// device events into replies and signals, and runs the write and vote modes.
//
// Threads: everything runs on the GUI thread except the notify callbacks, which run on the
// receiver driver's thread and only call the device middleware, write replies, update the two
// atomic members and raise signals (a vote answer waits for the GUI thread through a hand-over
// that closing the window gives up).
class MainWidget : public QssWidget
{
    Q_OBJECT
public:
    static constexpr int kCanvasCount = 60;
    // Multiple-choice answer events that make up the end of one vote.
    static constexpr int kExitVotePackets = 64;
    // Receiver commands; their meaning is the receiver's.
    static constexpr int kCommandReportVote = 2;
    static constexpr int kCommandEndVote = 3;
    static constexpr int kCommandStartWrite = 4;
    static constexpr int kCommandEndWrite = 5;

    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // Replies to the classroom program, each written whole on standard output.
    static void writeReply(const QString& text);
    void requestHide();
    void reportUseWindow();
    void reportDeviceOut();
    void sendDeviceInfo(const st_device_info* info);

    // Places the record in the vote block and announces it; on the driver's thread.
    void publishVoteResult(const vote_multi& record);

    // Opens the receiver when one is attached; arms one device-information report.
    bool openDevice();
    static void onDeviceNotify(int code, void* data, void* user);
    static void onPenDataNotify(int node, void* data, void* user);
    void onDeviceRemoved(int productId);
    void onMassShowPage(int node, const page_info* page);

    void sendCommand(int code);
    void setMultiVote(bool on);
    void clearVoteResults();
    void resetAllCanvases();
    void markWriteStart();
    void saveHandwriting(int knowledgeId);
    void showVoteAnswers();

    void openImageFile();
    void resetCanvas(int index);
    void refreshCanvas(int index);
    void showPrevPage(int index);
    void showNextPage(int index);
    void startRefreshTimer();

    // The window is closing: vote answers no longer wait for the GUI thread.
    void stopHandOvers();
    // The program is ending: the results of ended write rounds go out as their handwriting files
    // come, and at `deadline` at the latest; sigWriteResultsSent follows the last.
    void sendWriteResultsBy(const QDeadlineTimer& deadline);

    // The canvas of pen node index (0..59), or null.
    VloPreviewCanvasItem* canvasItem(int index) const;
    StuDevicePreviewWidget* canvasArea() const { return m_pStuDevicePreview; }
    const QList<int>& shownIndexes() const { return m_grid.shownIndexes(); }
    float zoom() const { return m_zoom; }

    // The grid of canvases: which canvases it holds, in order, and its scale.
    void layoutCanvases(float scale);
    void showCanvases(const QList<int>& indexes);
    // The canvas area's tool: hand, mark pen or eraser (PreviewToolMode).
    void setToolMode(int mode);
    // The enlarged look: touch zoom on, black behind the canvas.
    void setMaximisedLook(bool on);
    void resetZoom();

public slots:
    void dispatchCommand(const QString& text);
    void onMassData(int index, int x, int y, int flag);
    void onVoteAnswer(int node, int answer);
    void loadPageImages(const QStringList& files);
    void resetVote();

signals:
    void sigOnMassData(int index, int x, int y, int flag);
    void sigNodeOnlineStatus();
    // Connected directly: the vote block is published on the thread that raises it.
    void sigExitVote();
    void sigShowMainUI();
    void sigEnterMode(bool write);
    void sigRrfreshVoteResult();
    void sigDeleteCurrentCanvas();
    void sigShowStuList(bool show);
    void sigOpenImage(const QStringList& files);
    void sigClickedItem(int index);
    // Every write result waiting when the program began to end has gone out.
    void sigWriteResultsSent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createCanvasItems();
    void zoomStep(bool in);
    void runCommand(const VloChildCommand& command);
    void classInfo(const VloChildCommand& command);
    void endWriteMode(int choice, const QString& name);
    void endVoteMode(int choice, const QString& title);
    void convertedPages(const QString& folder);
    void askForVote();
    // Minutes of the write mode, rounded up; 0 when it never started.
    int writeMinutes() const;

    Vlo24GDevice* m_pDevice = nullptr;
    StuDevicePreviewWidget* m_pStuDevicePreview = nullptr;
    // The scene, the 60 canvas items and the canvases shown in the grid.
    VloCanvasGrid m_grid;
    float m_zoom = 1.0f;
    std::atomic<bool> m_reportNextDeviceInfo{false};
    // The temporary class until the classroom program names one.
    int m_classId = 0;
    VloVoteBlockWriter m_voteBlock;
    qint64 m_writeStartTime = 0;
    QTimer* m_refreshTimer = nullptr;
    VloWriteResultSender* m_writeResults = nullptr;
    std::atomic<int> m_exitVoteCount{0};
    VloBlockingHandOver m_voteAnswerHandOver;
};
