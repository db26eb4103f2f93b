#include "VloCloseOnSignal.h"

#include "VloTermNotifier.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

VloCloseOnSignal::VloCloseOnSignal() : m_notifier(new VloTermNotifier(this))
{
    connect(m_notifier, &VloTermNotifier::sigTerminate, this, &VloCloseOnSignal::onSignal);
}

void VloCloseOnSignal::onSignal()
{
    // A second SIGTERM changes nothing: the first one's bound holds.
    if (!m_deadline.isForever())
        return;
    m_deadline = QDeadlineTimer(kEndWaitMs, Qt::PreciseTimer);
    emit sigTerminating(m_deadline);
    // Started after those told have started their own waits, so that at the bound theirs end
    // first.
    QTimer::singleShot(int(m_deadline.remainingTime()), Qt::PreciseTimer, this,
                       &VloCloseOnSignal::closeWindow);
}

void VloCloseOnSignal::closeWindow()
{
    if (m_closed)
        return;
    m_closed = true;
    // A hidden window closes without ending the event loop on its own.
    if (!m_window || m_window->close())
        QCoreApplication::quit();
}
