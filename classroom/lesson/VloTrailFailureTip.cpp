#include "VloTrailFailureTip.h"

#include "ISyncSaveTrails.h"
#include "VloSysTipWidget.h"

#include <QStringList>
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
    VloSysTipWidget::showTip(tipText(reason), 1, m_pWindow);
}

QString VloTrailFailureTip::tipText(const QString& reason)
{
    // SQLite reports a write refused for want of space as SQLITE_FULL ("database or disk is
    // full"); the system's own wording may come through an I/O error. Every other failure
    // (read-only, locked, damaged, no engine) leaves the store unwritable as far as the teacher
    // can act on it.
    static const QStringList diskFull = {QStringLiteral("SQLITE_FULL"), QStringLiteral("disk is full"),
                                         QStringLiteral("No space left on device"), QStringLiteral("ENOSPC")};
    for (const QString& mark : diskFull) {
        if (reason.contains(mark, Qt::CaseInsensitive))
            return tr("strokes cannot be saved: the disk is full");
    }
    return tr("strokes cannot be saved: the lesson store cannot be written");
}
