#pragma once

#include "VloToolWindow.h"
#include "VloWidgetGlobal.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class TitleBar;

// Picks one to four distinct seat numbers from 1 to 60 for the teacher, with a short animation:
// after Start the numbers change every 10 ms for one second, then stop on the final pick.
class VLO_WIDGET_EXPORT VloRandDlg : public VloToolWindow<QDialog>
{
    Q_OBJECT
public:
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 4;
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 60;
    static constexpr int kRollIntervalMs = 10;
    static constexpr int kRollDurationMs = 1000;

    explicit VloRandDlg(QWidget* parent);
    ~VloRandDlg() override;

    // 0 shows the count to choose; n > 0 shows the first n picked numbers instead.
    void showNumber(int n);
    // Picks n distinct numbers into the first n number labels.
    void generateUniqueRandomNumber(int n);
    // Shows the decrease button's enabled or disabled picture; it stays clickable either way.
    void EnableReduce(bool enable);

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    enum class Stage
    {
        Counting,
        Selecting,
        Picked,
    };

    void onStart();
    void onReduce();
    void onAdd();
    void onRoll();
    void setCount(int count);

    TitleBar* m_titleBar = nullptr;
    QLabel* m_labelTitle = nullptr;
    QPushButton* m_startBtn = nullptr;
    QLabel* m_labelNumber = nullptr;
    QPushButton* m_reduceBtn = nullptr;
    QPushButton* m_addBtn = nullptr;
    QLabel* m_images[kMaxCount] = {};
    QLabel* m_names[kMaxCount] = {};
    QTimer* m_rollTimer = nullptr;
    QTimer* m_stopTimer = nullptr;
    int m_count = kMinCount;
    Stage m_stage = Stage::Counting;
};
