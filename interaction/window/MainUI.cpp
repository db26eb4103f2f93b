#include "MainUI.h"

#include "ICusStorage.h"
#include "MainWidget.h"
#include "VloClassInfoData.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloUtility.h"

#include <QCloseEvent>
#include <QHBoxLayout>

MainUI::MainUI(QWidget* nodePage, QWidget* parent) : QssWidget(parent), m_pNodeWidget(nodePage)
{
    m_pMainWidget = new MainWidget(this);
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/mainui.qss")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pMainWidget);
    if (m_pNodeWidget)
        layout->addWidget(m_pNodeWidget);

    // Runs on the thread that raises it, the driver's: it needs no widget.
    connect(m_pMainWidget, &MainWidget::sigExitVote, this, &MainUI::publishVote, Qt::DirectConnection);
    connect(m_pMainWidget, &MainWidget::sigShowMainUI, this, [this] {
        if (isHidden())
            show();
    });
    connect(m_pMainWidget, &MainWidget::sigDeleteCurrentCanvas, this,
            [this] { m_pMainWidget->resetCanvas(m_nMaximisedIndex); });
    connect(m_pMainWidget, &MainWidget::sigEnterMode, this, &MainUI::enterMode);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    m_pMainWidget->openDevice();
    m_pMainWidget->hide();
    ICusStorage::instance();
    buildTempClass();
}

MainUI::~MainUI() = default;

void MainUI::buildTempClass()
{
    QHash<int, sClassStuTag> roster;
    for (int number = 1; number <= MainWidget::kCanvasCount; ++number) {
        sClassStuTag student;
        student.groupId = number;
        student.stuName = (tr("student") + QString::number(number)).toUtf8().toStdString();
        roster.insert(number, student);
    }
    VloClassInfoData::instance()->initTempClass(roster);
}

void MainUI::onWriteEnd()
{
    MainWidget::writeReply(QStringLiteral("vlo_writerename"));
}

void MainUI::onVoteEnd()
{
    MainWidget::writeReply(QStringLiteral("vlo_voterename"));
    m_pMainWidget->showVoteAnswers();
}

void MainUI::closeEvent(QCloseEvent* event)
{
    m_pMainWidget->stopHandOvers();
    QssWidget::closeEvent(event);
}

void MainUI::publishVote()
{
    vote_multi record{};
    VloDeviceNodeStatusDS::instance()->getStuVoteResult(record);
    m_pMainWidget->publishVoteResult(record);
}

void MainUI::enterMode(bool write)
{
    closeCanvases();
    if (write) {
        m_pMainWidget->resetAllCanvases();
        m_pMainWidget->sendCommand(MainWidget::kCommandStartWrite);
        m_pMainWidget->markWriteStart();
    } else {
        m_pMainWidget->clearVoteResults();
        m_pMainWidget->setMultiVote(true);
    }
}

void MainUI::closeCanvases()
{
    m_pMainWidget->hide();
}
