#include "VloAppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex s_mutex;
QString s_override;
} // namespace

QString VloAppDir::path()
{
    {
        QMutexLocker lock(&s_mutex);
        if (!s_override.isEmpty())
            return s_override;
    }
    // Qt knows the executable only once the application object exists; before that (and in
    // programs that never make one) the kernel's link to the running executable tells.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void VloAppDir::setOverride(const QString& folder)
{
    QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QMutexLocker lock(&s_mutex);
    s_override = clean;
}
