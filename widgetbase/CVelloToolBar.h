#pragma once

#include "QssWidget.h"
#include "VloDeviceDataArray.h"

#include "VelloDeviceDefine.h"

#include <QColor>
#include <QList>

class QPushButton;
class ToolBarButton;
class VloCustomenu;

// The 70-pixel bar along the bottom of the board: page navigation, the canvas tools, teaching
// plan, undo and redo, history, timer, call, device and exit buttons, and the main menu. Every
// button becomes a signal for the classroom program; the bar itself shows the option panels in
// pop-up menus above their buttons, keeps the pen width and colour and the zoom between two
// pop-ups, and switches groups of buttons for the program's modes.
class VLO_WIDGETBASE_EXPORT CVelloToolBar : public QssWidget
{
    Q_OBJECT
public:
    explicit CVelloToolBar(QWidget* parent = nullptr);
    ~CVelloToolBar() override;

    // The page button shows "current/total".
    void setPageInfo(int current, int total);
    // Pops up the page list of the given thumbnails with the 0-based current entry; the list
    // must outlive the call. A choice is emitted as sigClickedPageIndex with the 1-based page.
    void showPageMenu(QList<QString>& pages, int current);
    // true: last, random and next instead of prevPage, page and newPage.
    void showStudentMode(bool student);
    // true: the normal buttons; false: only the exit-preview button, over the whole bar.
    void toolButtonShowMode(bool normal);
    // Kind 1 turns the device button into a return button (History hidden), kind 2 the
    // History button (device hidden), while the drawing buttons are hidden (show false).
    void showToolButton(bool show, int kind);
    void setIsExportTeach(bool enabled);
    // The receiver's state, for the interaction panel.
    void setStatus(eGatewayStatus status);
    // Replaces the group (group true) or person list and tells an open device panel.
    void setDevices(const std::deque<QString>& devices, bool group);

signals:
    void sigClickedZoomIn(double factor);
    void sigClickedZoomOut(double factor);
    void sigClickZoonInBtn();
    void sigClickedImage();
    void sigClickedMinBtn();
    void sigClickedDevice(bool checked);
    void sigClickTeachPlan();
    void sigClickedSelect();
    void sigClickedPen();
    void sigClickedPrepageBtn();
    void sigClickedNextpageBtn();
    void sigClickedNewpageBtn();
    void sigClickedPageBtn();
    void sigClickedPageIndex(int page);
    void sigClickedPenWidth(float width);
    void sigClickedPenColor(QColor colour);
    void sigClickedEraserBtn();
    void sigClearCanvas();
    void sigClickedUndoBtn();
    void sigClickedRedoBtn();
    void sigExitPreviewModeBtn();
    void sigClickedLastBtn();
    void sigClickedRandBtn();
    void sigClickedNextBtn();
    void sigClickedWrite(bool checked);
    void sigClickedVote(bool checked);
    void sigClickedMulitVote(bool checked);
    void sigClickedAnswer(bool checked);
    void sigItemClicked(const QList<int>& items, bool group);
    void sigInsertClicked();
    void sigPreviewClicked();
    void sigCompareClicked(bool compare);
    void sigGroupClicked(bool group);
    void sigOnlineStatus(VloDeviceDataArray devices, bool group);
    void sigSelectionItems(QList<int> selection);
    void sigClickedInteract();
    void sigClickedHistory();
    void sigClickedTimer();
    void sigClickedCall();
    void sigClickedExit();

protected:
    void resizeEvent(QResizeEvent* event) override;

    void init();
    void setupUI();
    void setupConnection();
    void slotClickedMenuBtn();
    void slotClickedEraserBtn();
    void slotClickedDrawPen();
    void slotClickedZoomInBtn();
    void slotClickInteractBtn();
    void slotClickDeviceBtn();
    // The zoom step as a percentage: -2 "25%" up to 5 "200%".
    QString getSaclePercentage() const;

private:
    ToolBarButton* makeButton(const char* text, const char* name, const char* image);
    // Runs a pop-up of the given height just above `button`, 10 pixels to its left; a press on
    // `button` closes it.
    void popUpAbove(VloCustomenu& menu, QWidget* button, int height);

    ToolBarButton* m_menuBtn = nullptr;
    ToolBarButton* m_prepageBtn = nullptr;
    ToolBarButton* m_pageBtn = nullptr;
    ToolBarButton* m_nextageBtn = nullptr;
    ToolBarButton* m_newpageBtn = nullptr;
    ToolBarButton* m_pLastBtn = nullptr;
    ToolBarButton* m_pRandBtn = nullptr;
    ToolBarButton* m_pNextBtn = nullptr;
    ToolBarButton* m_selectBtn = nullptr;
    ToolBarButton* m_penBtn = nullptr;
    ToolBarButton* m_eraserBtn = nullptr;
    ToolBarButton* m_zoomInBtn = nullptr;
    ToolBarButton* m_imageBtn = nullptr;
    ToolBarButton* m_deviceBtn = nullptr;
    ToolBarButton* m_intractBtn = nullptr;
    ToolBarButton* m_teachPlanBtn = nullptr;
    ToolBarButton* m_undoBtn = nullptr;
    ToolBarButton* m_redoBtn = nullptr;
    ToolBarButton* m_minBtn = nullptr;
    ToolBarButton* m_histroyBtn = nullptr;
    ToolBarButton* m_timerBtn = nullptr;
    ToolBarButton* m_callBtn = nullptr;
    ToolBarButton* m_exitBtn = nullptr;
    QPushButton* m_previewExitBtn = nullptr;
    QssWidget* m_rightWidget = nullptr;

    double m_zoomFactor = 1.0;
    int m_zoomStep = 1; // the step that the factor 1.0 stands for
    int m_penWidthIndex = 0;
    int m_penColorIndex = 8;
    int m_status = 1;
    std::deque<QString> m_personDevices;
    std::deque<QString> m_groupDevices;
    QList<int> m_personSelection;
    QList<int> m_groupSelection;
    bool m_groupMode = false;
    bool m_compare = false;
    bool m_exportTeachEnabled = false;
};
