#include "VloAppDir.h"

#include <QCoreApplication>
#include <QDir>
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
    return QCoreApplication::applicationDirPath();
}

void VloAppDir::setOverride(const QString& folder)
{
    QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QMutexLocker lock(&s_mutex);
    s_override = clean;
}
