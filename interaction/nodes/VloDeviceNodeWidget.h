#pragma once

#include "QssWidget.h"

#include <QList>

class QLabel;
class QPushButton;
class VloDeviceNodeDelegate;
class VloDeviceNodeListView;
class VloDeviceNodeModel;

// The node status page, a 200-pixel column: the count of online pens, an optional empty band
// (the StuList setting), the class's students with their online state and the buttons of the
// current mode (write: compare, show all, end; vote: statistics, answer again, end). Its signals
// carry device numbers (1..60), never canvas indexes.
class VloDeviceNodeWidget : public QssWidget
{
    Q_OBJECT

public:
    static constexpr int kStuListGapHeight = 250;

    explicit VloDeviceNodeWidget(QWidget* parent = nullptr);
    ~VloDeviceNodeWidget() override;

    void refreshNodes();
    void setOnlineCount(int count);
    // true: write mode, false: vote mode. Switches compare and statistics off, with their signals.
    void setWriteMode(bool write);
    void setStuListVisible(bool visible);
    // Clears the selection, then makes each listed student's row current in turn.
    void selectNodes(const QList<int>& deviceNumbers);

    VloDeviceNodeListView* nodeList() const { return m_pNodeList; }
    VloDeviceNodeDelegate* nodeDelegate() const { return m_pDelegate; }

signals:
    void sigResetVote();
    void sigClickedNodeDeviceList(QList<int> deviceNumbers);
    void sigCompare(bool on);
    void sigWriteEnd();
    void sigVoteEnd();
    void sigUseWindow();
    void sigShowChoiseResult(bool show);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onPreviewClicked();
    void onCompareClicked(bool on);
    void onResetClicked();

    QLabel* m_pOnlineLabel;
    QWidget* m_pStuListGap;
    VloDeviceNodeListView* m_pNodeList;
    VloDeviceNodeModel* m_pModel;
    VloDeviceNodeDelegate* m_pDelegate;
    QPushButton* m_pushButtonCompare;
    QPushButton* m_pushButtonPreview;
    QPushButton* m_pushButtonWriteEnd;
    QPushButton* m_pushButtonAnaylize;
    QPushButton* m_pushButtonReset;
    QPushButton* m_pushButtonVoteEnd;
};
