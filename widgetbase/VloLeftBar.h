#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QWidget>

class QLabel;
class QTimer;
class ToolBarButton;

// The recording bar: the elapsed recording time and Start / Pause / Continue and Stop. The
// state moves on the clicks alone; the program acts on the signals.
class VLO_WIDGETBASE_EXPORT VloLeftBar : public QWidget
{
    Q_OBJECT
public:
    explicit VloLeftBar(QWidget* parent = nullptr);
    ~VloLeftBar() override;

    // A bar shown as a window of its own is set up for the screen's compositing state each time
    // it is shown.
    void setVisible(bool visible) override;

signals:
    void sigClickedStart();
    void sigClickedPause();
    void sigClickedResume();
    void sigClickedStop();

protected:
    void init();
    void setupUI();
    void setupConnection();
    // The elapsed time as hours (at least two digits), minutes and seconds.
    void showTime();

private:
    void onStartClicked();
    void onStopClicked();
    void onTick();

    QLabel* m_pTimeLabel = nullptr;
    ToolBarButton* m_pStartBtn = nullptr;
    ToolBarButton* m_pStopBtn = nullptr;
    QTimer* m_pTimer = nullptr;
    qint32 m_seconds = 0;
    // While paused the timer keeps running but the clock does not advance.
    bool m_bPaused = false;
};
