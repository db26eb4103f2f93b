#include "VloTrailFailureTip.h"

#include "ISyncSaveTrails.h"
#include "VloSysTipWidget.h"

#include <QWidget>

VloTrailFailureTip::VloTrailFailureTip(QWidget* window) : QObject(window), m_pWindow(window)
{
    // Queued: the failure is reported on the save thread.
    connect(ISyncSaveTrails::instance(), &ISyncSaveTrails::sigTrailNotStored, this,
            &VloTrailFailureTip::onTrailNotStored, Qt::QueuedConnection);
}

void VloTrailFailureTip::onTrailNotStored(const QString& reason)
{
    if (m_sinceTip.isValid() && m_sinceTip.elapsed() < kQuietMs)
        return;
    m_sinceTip.start();
    VloSysTipWidget::showTip(tr("strokes cannot be saved: %1").arg(reason), 1, m_pWindow);
}
