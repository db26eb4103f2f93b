/*
 * Runs a recording clock whose state is the start button's caption: a click compares it with the
 * translated words, switches to the next one and emits the matching signal. A one-second timer
 * feeds the count, and stopping returns the caption to its first state.
 */
#include "VloLeftBar.h"

#include "ToolBarButton.h"
#include "VloShadowFrame.h"
#include "VloUtility.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

VloLeftBar::VloLeftBar(QWidget* parent) : QWidget(parent)
{
    // The order matters: the layout and the connections use the widgets and the timer that init()
    // creates.
    init();
    setupUI();
    setupConnection();
    m_pTimeLabel->hide();
    m_pStopBtn->hide();
}

VloLeftBar::~VloLeftBar() = default;

void VloLeftBar::setVisible(bool visible)
{
    // Preparation comes before the base call shows the widget, and a repeated show of a visible
    // bar skips it.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QWidget::setVisible(visible);
}

void VloLeftBar::init()
{
    m_pTimeLabel = new QLabel("00:00:00", this);
    m_pTimeLabel->setAlignment(Qt::AlignCenter);
    m_pStartBtn = new ToolBarButton(tr("Start"), this);
    m_pStartBtn->setObjectName("pushButtonStart");
    m_pStartBtn->setImage(":/images/icon_record.png");
    m_pStopBtn = new ToolBarButton(tr("Stop"), this);
    m_pStopBtn->setObjectName("pushButtonPause");
    m_pStopBtn->setImage(":/images/icon_record_complete.png");
    m_pTimer = new QTimer(this);
}

void VloLeftBar::setupUI()
{
    setStyleSheet(ReadAllText(":/qss/vloleftbar.qss"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTimeLabel);
    layout->addWidget(m_pStartBtn);
    layout->addWidget(m_pStopBtn);
}

void VloLeftBar::setupConnection()
{
    connect(m_pStartBtn, &QPushButton::clicked, this, &VloLeftBar::onStartClicked);
    connect(m_pStopBtn, &QPushButton::clicked, this, &VloLeftBar::onStopClicked);
    connect(m_pTimer, &QTimer::timeout, this, &VloLeftBar::onTick);
}

void VloLeftBar::onStartClicked()
{
    const QString text = m_pStartBtn->buttonText();
    if (text == tr("Start")) {
        // Only a fresh start resets the count; continuing after a pause keeps it.
        m_seconds = 0;
        m_bPaused = false;
        m_pStartBtn->setImage(":/images/icon_pause.png");
        m_pStartBtn->setButtonText(tr("Pause"));
        // Shows zero at once; otherwise the previous recording's time would stay until the first
        // tick.
        showTime();
        m_pTimer->start(1000);
        emit sigClickedStart();
    } else if (text == tr("Pause")) {
        m_bPaused = true;
        m_pStartBtn->setImage(":/images/icon_record.png");
        m_pStartBtn->setButtonText(tr("Continue"));
        emit sigClickedPause();
    } else if (text == tr("Continue")) {
        m_bPaused = false;
        m_pStartBtn->setImage(":/images/icon_pause.png");
        m_pStartBtn->setButtonText(tr("Pause"));
        emit sigClickedResume();
    }
    // Reached from every caption, after the signal, so a directly connected slot of the first
    // start runs while these two are still hidden.
    m_pTimeLabel->show();
    m_pStopBtn->show();
}

void VloLeftBar::onStopClicked()
{
    // The count keeps its last value here until the next start clears it.
    m_pTimer->stop();
    m_pTimeLabel->hide();
    m_pStopBtn->hide();
    m_pStartBtn->setImage(":/images/icon_record.png");
    m_pStartBtn->setButtonText(tr("Start"));
    emit sigClickedStop();
}

void VloLeftBar::onTick()
{
    if (m_bPaused)
        return;
    ++m_seconds;
    showTime();
}

void VloLeftBar::showTime()
{
    // For example, 3725 seconds give h = 1, m = 125 / 60 = 2 and s = 5, shown as 01:02:05.
    const int h = m_seconds / 3600;
    const int m = (m_seconds - h * 3600) / 60;
    const int s = m_seconds % 60;
    m_pTimeLabel->setText(
        QString("%1:%2:%3").arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0')));
}
