/*
 * Picks several different random numbers after a short rolling animation. The user sets how many,
 * and onStart then moves the dialog through its stages: counting, selecting, picked and back to
 * counting. While selecting, one timer keeps replacing the numbers on show and a second one ends
 * the roll; the numbers drawn last are the result. The count controls and the result columns share
 * one row, and showNumber decides which of them is visible.
 */
#include "VloRandDlg.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloToolDialogFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

VloRandDlg::VloRandDlg(QWidget* parent) : VloToolWindow(parent)
{
    init();
    setupUI();
    setupConnection();
    showNumber(0);
    EnableReduce(false);
}

VloRandDlg::~VloRandDlg() = default;

void VloRandDlg::init()
{
    m_titleBar = VloToolDialogFrame::addCaption(*this, tr("Rand"));

    m_labelTitle = new QLabel(tr("Please select number"), this);
    m_labelTitle->setObjectName(QStringLiteral("labelTitle"));
    m_startBtn = new QPushButton(tr("Start"), this);
    m_startBtn->setObjectName(QStringLiteral("pushButtonOK"));
    m_labelNumber = new QLabel(QString::number(m_count), this);
    m_labelNumber->setObjectName(QStringLiteral("labelNumber"));
    m_labelNumber->setAlignment(Qt::AlignCenter);
    m_reduceBtn = new QPushButton(this);
    m_reduceBtn->setObjectName(QStringLiteral("pushButtonReduce"));
    m_addBtn = new QPushButton(this);
    m_addBtn->setObjectName(QStringLiteral("pushButtonAdd"));
    // All result columns are created up front; a roll only changes their texts and visibility.
    for (int i = 0; i < kMaxCount; ++i) {
        m_images[i] = new QLabel(this);
        m_images[i]->setObjectName(QStringLiteral("labelImage"));
        // A placeholder, hidden until the first roll has replaced it.
        m_names[i] = new QLabel(QString::number(kFirstNumber), this);
        m_names[i]->setObjectName(QStringLiteral("labelName"));
        m_names[i]->setAlignment(Qt::AlignCenter);
    }
    m_rollTimer = new QTimer(this);
    m_rollTimer->setInterval(kRollIntervalMs);
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    m_stopTimer->setInterval(kRollDurationMs);
}

void VloRandDlg::setupUI()
{
    QssWidget* background = VloToolDialogFrame::install(this, QStringLiteral(":/qss/vloranddlg.qss"));

    QHBoxLayout* countGroup = VloToolDialogFrame::row(55, {m_reduceBtn, m_labelNumber, m_addBtn});

    // Hidden widgets take no space, so the stretches at both ends centre whichever group is
    // showing.
    QHBoxLayout* numberRow = VloToolDialogFrame::row(30, {VloToolDialogFrame::kStretch});
    numberRow->addLayout(countGroup);
    for (int i = 0; i < kMaxCount; ++i) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(m_images[i]);
        column->addWidget(m_names[i]);
        numberRow->addLayout(column);
    }
    numberRow->addStretch();

    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 20);
    inner->setSpacing(20);
    inner->addWidget(m_titleBar);
    inner->addWidget(m_labelTitle, 0, Qt::AlignHCenter);
    inner->addStretch();
    inner->addLayout(numberRow);
    inner->addStretch();
    inner->addWidget(m_startBtn, 0, Qt::AlignHCenter);
}

void VloRandDlg::setupConnection()
{
    connect(m_startBtn, &QPushButton::clicked, this, &VloRandDlg::onStart);
    connect(m_reduceBtn, &QPushButton::clicked, this, &VloRandDlg::onReduce);
    connect(m_addBtn, &QPushButton::clicked, this, &VloRandDlg::onAdd);
    connect(m_rollTimer, &QTimer::timeout, this, &VloRandDlg::onRoll);
    // The end of the roll acts as a click on the start button.
    connect(m_stopTimer, &QTimer::timeout, this, &VloRandDlg::onStart);
}

// Zero selects the counting view. A positive n hides the count controls and shows the first n
// columns: with n = 1 that is column 0 alone.
void VloRandDlg::showNumber(int n)
{
    const bool counting = n == 0;
    m_labelTitle->setVisible(counting);
    m_labelNumber->setVisible(counting);
    m_reduceBtn->setVisible(counting);
    m_addBtn->setVisible(counting);
    for (int i = 0; i < kMaxCount; ++i) {
        m_images[i]->setVisible(i < n);
        m_names[i]->setVisible(i < n);
    }
}

void VloRandDlg::generateUniqueRandomNumber(int n)
{
    // Keeps the index into m_names within the array.
    n = qBound(0, n, kMaxCount);
    std::vector<int> picked;
    for (int i = 0; i < n; ++i) {
        int number;
        // Draws again until the number is not among those picked. The loop can end only while the
        // range still holds an unused number, so the range must have at least kMaxCount numbers.
        do {
            // bounded() excludes its upper end, so the + 1 lets kLastNumber come up too.
            number = QRandomGenerator::global()->bounded(kFirstNumber, kLastNumber + 1);
        } while (std::find(picked.begin(), picked.end(), number) != picked.end());
        picked.push_back(number);
        m_names[i]->setText(QString::number(number));
    }
}

// Changes only the picture. The button still accepts clicks, and onReduce itself holds the lower
// limit.
void VloRandDlg::EnableReduce(bool enable)
{
    const QString picture = enable ? QStringLiteral(":/images/icon_minus.png")
                                   : QStringLiteral(":/images/icon_minus_disabled.png");
    m_reduceBtn->setStyleSheet(QStringLiteral("#pushButtonReduce{border-image:url(\"%1\");}").arg(picture));
}

// Reached from the start button and from the stop timer; the stage decides what the call means.
void VloRandDlg::onStart()
{
    switch (m_stage) {
    case Stage::Counting:
        m_stage = Stage::Selecting;
        // With the button disabled, the stop timer is what leads out of the selecting stage.
        m_startBtn->setEnabled(false);
        m_startBtn->setText(tr("Selecting"));
        // The first timeout comes one interval later, so the count controls stay visible until
        // then.
        m_rollTimer->start(kRollIntervalMs);
        m_stopTimer->start(kRollDurationMs);
        break;
    case Stage::Selecting:
        m_stage = Stage::Picked;
        m_stopTimer->stop();
        m_startBtn->setEnabled(true);
        m_startBtn->setText(tr("Restart"));
        // No further draw happens, so the labels keep the last one as the result.
        m_rollTimer->stop();
        break;
    case Stage::Picked:
        // m_count is untouched, so the next round starts from the same count.
        m_stage = Stage::Counting;
        m_startBtn->setText(tr("Start"));
        showNumber(0);
        break;
    }
}

void VloRandDlg::onReduce()
{
    if (m_count > kMinCount)
        setCount(m_count - 1);
    // Tested after the change, so the click that brings the count down to the minimum also
    // switches the picture.
    if (m_count == kMinCount)
        EnableReduce(false);
}

void VloRandDlg::onAdd()
{
    if (m_count < kMaxCount)
        setCount(m_count + 1);
    EnableReduce(true);
}

void VloRandDlg::onRoll()
{
    // The texts are set before the columns appear, so the first tick already shows drawn numbers.
    generateUniqueRandomNumber(m_count);
    showNumber(m_count);
}

// Does not check the range: onReduce and onAdd test the limits before calling it.
void VloRandDlg::setCount(int count)
{
    m_count = count;
    m_labelNumber->setText(QString::number(count));
}
