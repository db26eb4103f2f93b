#include "VloCloseOnSignal.h"

#include "VloTermNotifier.h"

#include <QCoreApplication>
#include <QWidget>

VloCloseOnSignal::VloCloseOnSignal() : m_notifier(new VloTermNotifier(this))
{
    connect(m_notifier, &VloTermNotifier::sigTerminate, this, &VloCloseOnSignal::onSignal);
}

void VloCloseOnSignal::onSignal()
{
    if (!m_terminated) {
        m_terminated = true;
        emit sigTerminating();
    }
    // A hidden window closes without ending the event loop on its own.
    if (!m_window || m_window->close())
        QCoreApplication::quit();
}
