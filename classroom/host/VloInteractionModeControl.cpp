#include "VloInteractionModeControl.h"

#include "CVloMessagebox.h"
#include "VloInteractionProcessWidget.h"
#include "VloSysTipWidget.h"

namespace {
constexpr int kPanelWidth = 200;
}

VloInteractionModeControl::VloInteractionModeControl(VloInteractionProcessWidget* host, QObject* parent)
    : QObject(parent), m_host(host)
{
    // A window looked for after the teacher's click shows as the panel the click asked for, also
    // when it comes after the tip: the round that asked for it still runs.
    connect(m_host, &VloInteractionProcessWidget::sigChildWindowEmbedded, this, [this] {
        if (m_panelWanted)
            showPanel(VloInteractionProcessWidget::EmbeddedNow);
    });
    // Only a look that ended without a window sends the teacher away to click again.
    connect(m_host, &VloInteractionProcessWidget::sigChildWindowNotFound, this, [this] {
        if (m_panelWanted)
            showLoadingTip();
    });
    // The round has ended: a window that comes now stays hidden.
    connect(m_host, &VloInteractionProcessWidget::sigHideThis, this, [this] { m_panelWanted = false; });
    // The window came, wanted or not: nothing is loading any more.
    connect(m_host, &VloInteractionProcessWidget::sigChildWindowEmbedded, this,
            &VloInteractionModeControl::dropLoadingTip);
}

int VloInteractionModeControl::state() const
{
    return m_state;
}

QString VloInteractionModeControl::statusIcon(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral(":/images/device_connected.png");
    case 1:
        return QStringLiteral(":/images/connected.png");
    case 3:
        return QStringLiteral(":/images/write_model.png");
    case 7:
        return QStringLiteral(":/images/select_model.png");
    default:
        return QStringLiteral(":/images/disconnected.png");
    }
}

void VloInteractionModeControl::setClassInfo(int classId, const QString& subject)
{
    m_hasClassInfo = true;
    m_classId = classId;
    m_subject = subject;
    m_host->sendClassInfo(classId, subject);
}

int VloInteractionModeControl::showInteractionPanel()
{
    const int bits = embed();
    showPanel(bits);
    return bits;
}

bool VloInteractionModeControl::endModeBeforeExit()
{
    if (m_state < 2)
        return false;
    emit m_host->sigRename(m_state == 3);
    return true;
}

void VloInteractionModeControl::onGatewayStatus(int status)
{
    setState(status);
}

void VloInteractionModeControl::onWriteClicked()
{
    enterMode(true);
}

void VloInteractionModeControl::onVoteClicked()
{
    enterMode(false);
}

void VloInteractionModeControl::onProcessExit()
{
    m_panelWanted = false;
    dropLoadingTip();
    m_host->hide();
    if (m_host->childCloseRequested())
        return;
    // Crashed or killed: no mode runs any more, so exit asks its question and the next Write or
    // Vote starts a new child.
    emit sigShowTip(tr("Student window loading failed, please click the student button to try again"), true);
    if (m_state >= 2)
        setState(1);
}

void VloInteractionModeControl::enterMode(bool write)
{
    if (m_state <= 0) {
        CVloMessagebox::information(tr("title"), tr("please insert gateway"), QMessageBox::Ok,
                                    QMessageBox::NoButton, nullptr);
        return;
    }
    // The child takes the rounds asked for in order: the last one opens when its window comes.
    const bool secondRound = m_panelWanted && m_host->isChildRunning();
    m_awaitedWrite = write;
    m_roundChanged = m_roundChanged || secondRound;
    // A child that ended is started before the command, which it would otherwise never see.
    int bits = -1;
    if (!m_host->isChildRunning())
        bits = embed();
    if (write)
        m_host->sendEnterWriteMode();
    else
        m_host->sendEnterVoteMode();
    showPanel(bits < 0 ? embed() : bits);
    // Told at once, also while the window is still looked for.
    if (secondRound && m_panelWanted)
        showLoadingTip();
}

int VloInteractionModeControl::embed()
{
    const int bits = m_host->embedChildWindow();
    if ((bits & VloInteractionProcessWidget::StartedNow) && m_hasClassInfo)
        m_host->sendClassInfo(m_classId, m_subject);
    return bits;
}

void VloInteractionModeControl::showPanel(int bits)
{
    m_panelWanted = (bits & VloInteractionProcessWidget::WindowNotFound) != 0;
    if (!m_panelWanted)
        dropLoadingTip();
    if (bits == VloInteractionProcessWidget::StartFailed) {
        emit sigShowTip(tr("Student window loading failed, please click the student button to try again"),
                        true);
    } else if (bits &
               (VloInteractionProcessWidget::EmbeddedNow | VloInteractionProcessWidget::AlreadyEmbedded)) {
        const QWidget* lesson = m_host->parentWidget();
        const int width = lesson ? lesson->width() : m_host->width();
        const int height = lesson ? lesson->height() : m_host->height();
        m_host->setFixedSize(kPanelWidth, height);
        m_host->move(width - kPanelWidth, 0);
        m_host->show();
        m_host->raise();
    } else if ((bits & VloInteractionProcessWidget::WindowNotFound) && !m_host->isLookingForWindow()) {
        showLoadingTip();
    }
}

void VloInteractionModeControl::showLoadingTip()
{
    QString text = tr("The student canvas window is still loading. Please click the Student button later");
    if (m_roundChanged) {
        text = m_awaitedWrite
                   ? tr("The student canvas window is still loading. The write round will open when "
                        "it has loaded")
                   : tr("The student canvas window is still loading. The vote round will open when "
                        "it has loaded");
    }
    if (m_loadingTip && m_loadingTip->text() == text)
        return;
    delete m_loadingTip;
    m_loadingTip = VloSysTipWidget::showTip(text, 0, m_host->parentWidget());
}

void VloInteractionModeControl::dropLoadingTip()
{
    // The wait has ended: the next one starts with its first round.
    m_roundChanged = false;
    delete m_loadingTip;
}

void VloInteractionModeControl::setState(int state)
{
    m_state = state;
    emit sigStateChanged(state);
}
