/*
 * Wraps the lesson window and its tool bar in one window and ties their signals to hiding, showing
 * and closing it. Leaving runs in stages: onExitSystem asks, closeSystem has the interaction
 * program ended, and sigInteractionClosed then calls close(). closeEvent passes that on to the
 * lesson window, which refuses until its own close is over and then emits sigClosed, so that
 * close() runs a second time.
 */
#include "MainUI.h"

#include "Action.h"
#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "VloClass.h"
#include "VloClassMainWindow.h"
#include "VloStorageDefine.h"
#include "VloUtility.h"

#include <QAction>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <set>

MainUI::MainUI(QWidget* parent)
    : QssWidget(parent, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    m_pMainWindow = new VloClassMainWindow(0, this);
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/mainui.qss")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pMainWindow);
    // The layout makes this window the tool bar's parent, so the lesson window's destructor leaves
    // it alone.
    layout->addWidget(m_pMainWindow->toolBar());

    connect(m_pMainWindow->toolBar(), &CVelloToolBar::sigClickedMinBtn, this, &QWidget::hide);
    connect(m_pMainWindow, &VloClassMainWindow::sigMinRestore, this, &QWidget::show);
    connect(Action(ACTION_EXIT, tr("Exit System")), &QAction::triggered, this, &MainUI::onExitSystem);
    connect(m_pMainWindow->toolBar(), &CVelloToolBar::sigClickedExit, this, &MainUI::onExitSystem);
    connect(m_pMainWindow, &VloClassMainWindow::sigClosed, this, &QWidget::close);
    // Queued, so that the close starts from the event loop and not inside the interaction
    // program's own end signal.
    connect(m_pMainWindow, &VloClassMainWindow::sigInteractionClosed, this, &QWidget::close,
            Qt::QueuedConnection);
    setFocusPolicy(Qt::StrongFocus);
}

MainUI::~MainUI() = default;

void MainUI::setClassInfo(int classId, const QString& subject)
{
    std::set<sStudentInfo> students;
    for (int device = 1; device <= kTempClassSize; ++device) {
        sStudentInfo student;
        student.DeviceId = device;
        student.GroupId = device;
        // Device 7 gets the translated word followed by 7, and group 7 as well.
        student.StudentName = QStringLiteral("%1%2").arg(tr("student")).arg(device).toUtf8().toStdString();
        students.insert(student);
    }
    VloClass::instance()->initTempClassInfo(students);
    m_pMainWindow->setClassInfo(classId, subject);
}

void MainUI::onExitSystem()
{
    // False means a round was just ended; the teacher has to choose Exit again to reach the
    // question.
    if (!m_pMainWindow->checkModeBeforeExit())
        return;
    if (CVloMessagebox::question(tr("title"), tr("do you want to quit?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
                                 this) != QMessageBox::Ok)
        return;
    closeSystem();
}

void MainUI::closeSystem()
{
    // The window closes once the interaction program has ended (sigInteractionClosed).
    m_pMainWindow->closeInteraction();
}

void MainUI::closeEvent(QCloseEvent* event)
{
    // The lesson window only begins its close and stays until it has ended; this window stays
    // with it and closes once it has gone.
    if (!m_pMainWindow->close()) {
        // sigClosed brings the next attempt, which the lesson window then accepts.
        event->ignore();
        return;
    }
    QssWidget::closeEvent(event);
}
