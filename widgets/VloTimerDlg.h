#pragma once

#include "VloToolWindow.h"
#include "VloWidgetGlobal.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class TitleBar;

// The lesson's stopwatch: a frameless panel showing hours, minutes and seconds, with
// Start/Pause and Restart. It counts whole seconds while running.
class VLO_WIDGET_EXPORT VloTimerDlg : public VloToolWindow<QWidget>
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    explicit VloTimerDlg(QWidget* parent);
    ~VloTimerDlg() override;

    // Writes the counted seconds into the display.
    void showTime();
    // "hh : mm : ss", each at least two digits; hours are not wrapped.
    static QString formatTime(int seconds);

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    void onStart();
    void onRestart();
    void onTick();

    TitleBar* m_titleBar = nullptr;
    QLabel* m_labelTimer = nullptr;
    QPushButton* m_startBtn = nullptr;
    QPushButton* m_restartBtn = nullptr;
    QTimer* m_tickTimer = nullptr;
    int m_seconds = 0;
    bool m_paused = false;
};
