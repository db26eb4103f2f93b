/*
 * Counts seconds with a repeating QTimer: each tick that is not paused adds one to m_seconds and
 * redraws the label. The text of the start button doubles as the state, "Start" meaning stopped or
 * paused and "Pause" meaning running, so onStart() serves both clicks. Restart is enabled by
 * starting and disabled by pausing.
 */
#include "VloTimerDlg.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloToolDialogFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

VloTimerDlg::VloTimerDlg(QWidget* parent) : VloToolWindow(parent)
{
    // Creates the widgets that the next two calls connect and lay out, so it has to run first.
    init();
    setupConnection();
    setupUI();
    m_restartBtn->setEnabled(false);
    setFixedSize(470, 320);
}

VloTimerDlg::~VloTimerDlg() = default;

void VloTimerDlg::init()
{
    m_titleBar = VloToolDialogFrame::addCaption(*this, tr("Timer"));

    m_labelTimer = new QLabel(formatTime(0), this);
    m_labelTimer->setObjectName(QStringLiteral("labelTimer"));
    // Fixed names: the style sheet selects the buttons by them in every language.
    m_startBtn = new QPushButton(tr("Start"), this);
    m_startBtn->setObjectName(QStringLiteral("pushButtonStart"));
    m_restartBtn = new QPushButton(tr("Restart"), this);
    m_restartBtn->setObjectName(QStringLiteral("pushButtonRestart"));
    m_tickTimer = new QTimer(this);
}

void VloTimerDlg::setupConnection()
{
    connect(m_startBtn, &QPushButton::clicked, this, &VloTimerDlg::onStart);
    connect(m_restartBtn, &QPushButton::clicked, this, &VloTimerDlg::onRestart);
    connect(m_tickTimer, &QTimer::timeout, this, &VloTimerDlg::onTick);
}

void VloTimerDlg::setupUI()
{
    QssWidget* background = VloToolDialogFrame::install(this, QStringLiteral(":/qss/vlotimerdlg.qss"));

    QWidget* const stretch = VloToolDialogFrame::kStretch;
    QHBoxLayout* buttonRow = VloToolDialogFrame::row(20, {stretch, m_startBtn, m_restartBtn, stretch});

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 35, 20, 35);
    content->setSpacing(12);
    content->addWidget(m_labelTimer, 0, Qt::AlignHCenter);
    content->addLayout(buttonRow);
    VloToolDialogFrame::stack(background, m_titleBar, content);
}

void VloTimerDlg::showTime()
{
    m_labelTimer->setText(formatTime(m_seconds));
}

// 3725 seconds give 1 hour, (3725 - 3600) / 60 = 2 minutes and 3725 % 60 = 5 seconds: "01 : 02 :
// 05".
QString VloTimerDlg::formatTime(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds - hours * 3600) / 60;
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1 : %2 : %3")
        .arg(hours, 2, 10, zero)
        .arg(minutes, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

void VloTimerDlg::onStart()
{
    if (m_startBtn->text() == tr("Start")) {
        m_paused = false;
        m_startBtn->setText(tr("Pause"));
        m_restartBtn->setEnabled(true);
        // Starting a timer that is still running begins its interval anew, so after a pause the
        // next second is counted a full kTickMs later.
        m_tickTimer->start(kTickMs);
        return;
    }
    // The tick keeps running while paused; its ticks are ignored.
    m_paused = true;
    m_startBtn->setText(tr("Start"));
    m_restartBtn->setEnabled(false);
}

void VloTimerDlg::onRestart()
{
    m_tickTimer->stop();
    // Has to be reset before showTime(), which reads it.
    m_seconds = 0;
    showTime();
    m_startBtn->setText(tr("Start"));
}

void VloTimerDlg::onTick()
{
    if (m_paused)
        return;
    ++m_seconds;
    showTime();
}
