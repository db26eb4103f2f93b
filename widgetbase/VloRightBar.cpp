/*
 * Stacks four buttons in a column and forwards their clicks as the bar's own signals, holding no
 * state about what was chosen. Construction creates the buttons first, then lays them out and
 * connects them.
 */
#include "VloRightBar.h"

#include "ToolBarButton.h"
#include "VloShadowFrame.h"
#include "VloUtility.h"

#include <QVBoxLayout>

VloRightBar::VloRightBar(QWidget* parent) : QWidget(parent)
{
    init();
    setupUI();
    setupConnection();
    // An explicit hide survives the showing of the bar, and the layout reserves no room for hidden
    // widgets.
    m_pRandBtn->hide();
    m_pTimerBtn->hide();
}

VloRightBar::~VloRightBar() = default;

void VloRightBar::setVisible(bool visible)
{
    // isVisible() is also false while a parent is hidden, so such a bar is prepared again on each
    // call that shows it.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QWidget::setVisible(visible);
}

void VloRightBar::init()
{
    m_pWriteBtn = new ToolBarButton(tr("Write"), this);
    m_pWriteBtn->setObjectName("pushButtonWrite");
    m_pWriteBtn->setImage(":/images/icon_lianxiti.png");
    m_pVoteBtn = new ToolBarButton(tr("Vote"), this);
    m_pVoteBtn->setObjectName("pushButtonVote");
    m_pVoteBtn->setImage(":/images/icon_xuanzeti.png");
    m_pRandBtn = new ToolBarButton(tr("Rand"), this);
    m_pTimerBtn = new ToolBarButton(tr("Timer"), this);
}

void VloRightBar::setupUI()
{
    setStyleSheet(ReadAllText(":/qss/vlorightbar.qss"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pWriteBtn);
    layout->addWidget(m_pVoteBtn);
    layout->addWidget(m_pRandBtn);
    layout->addWidget(m_pTimerBtn);
}

void VloRightBar::setupConnection()
{
    // Signal-to-signal connections need no slot; the checked argument of clicked is dropped.
    connect(m_pWriteBtn, &QPushButton::clicked, this, &VloRightBar::sigClickedWrite);
    connect(m_pVoteBtn, &QPushButton::clicked, this, &VloRightBar::sigClickedVote);
    connect(m_pRandBtn, &QPushButton::clicked, this, &VloRightBar::sigClickedRand);
    connect(m_pTimerBtn, &QPushButton::clicked, this, &VloRightBar::sigClickedTimer);
}
