#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QWidget>

class ToolBarButton;

// The interaction bar beside the board: Write and Vote (Rand and Timer exist but stay hidden).
class VLO_WIDGETBASE_EXPORT VloRightBar : public QWidget
{
    Q_OBJECT
public:
    explicit VloRightBar(QWidget* parent = nullptr);
    ~VloRightBar() override;

    // A bar shown as a window of its own is set up for the screen's compositing state each time
    // it is shown.
    void setVisible(bool visible) override;

signals:
    void sigClickedWrite();
    void sigClickedVote();
    void sigClickedRand();
    void sigClickedTimer();

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    ToolBarButton* m_pWriteBtn = nullptr;
    ToolBarButton* m_pVoteBtn = nullptr;
    ToolBarButton* m_pRandBtn = nullptr;
    ToolBarButton* m_pTimerBtn = nullptr;
};
