#pragma once

#include "QssWidget.h"

class ToolBarButton;

// The interaction panel: write, select (multiple choice), vote and answer. The activity that
// runs is checked and offers to stop; only the buttons that may act in a state are enabled.
class VLO_WIDGETBASE_EXPORT InteractActionWidget : public QssWidget
{
    Q_OBJECT
public:
    // `status` is the receiver's eGatewayStatus: 1 idle, 2 vote, 3 write, 6 select, 7 answer.
    InteractActionWidget(int status, QWidget* parent);
    ~InteractActionWidget() override;

    // Enables the buttons for the state; an unknown state changes nothing.
    void applyStatus(int status);

signals:
    void sigClickedWrite(bool checked);
    void sigClickedVote(bool checked);
    void sigClickedMulitVote(bool checked);
    void sigClickedAnswer(bool checked);

private:
    ToolBarButton* m_pWriteBtn;
    ToolBarButton* m_pSelectBtn;
    ToolBarButton* m_pVoteBtn;
    ToolBarButton* m_pAnswerBtn;
};
