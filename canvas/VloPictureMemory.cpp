#include "VloPictureMemory.h"

#include <QFile>

#include <sys/stat.h>

VloPictureMemory& VloPictureMemory::instance()
{
    // Left to the end of the program: loader threads may still ask it then.
    static VloPictureMemory* memory = new VloPictureMemory;
    return *memory;
}

VloPictureMemory::Identity VloPictureMemory::identify(const QString& path)
{
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    // A file replaced under its name keeping its size and modification time is another inode,
    // or the same one changed since: its change time cannot be set back.
    return {QStringLiteral("%1:%2:%3:%4:%5:%6")
                .arg(qint64(status.st_size))
                .arg(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec)
                .arg(quint64(status.st_dev))
                .arg(quint64(status.st_ino))
                .arg(qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec)
                .arg(path)};
}

VloPictureMemory::Facts VloPictureMemory::facts(const Identity& file) const
{
    if (!file.isValid())
        return {};
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Facts* known = m_facts.object(file.key);
    return known ? *known : Facts();
}

void VloPictureMemory::rememberSize(const Identity& file, const QSize& size)
{
    if (!file.isValid())
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Facts* known = m_facts.object(file.key);
    if (known)
        known->size = size;
    else
        m_facts.insert(file.key, new Facts{size, QString()});
}

void VloPictureMemory::rememberFailure(const Identity& file, const QString& why)
{
    if (!file.isValid())
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Facts* known = m_facts.object(file.key);
    if (known)
        known->failure = why;
    else
        m_facts.insert(file.key, new Facts{QSize(), why});
}
