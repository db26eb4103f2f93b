/*
 * Condenses a stat() result into one value that can be compared directly or written as text for a
 * cache key.
 */
#include "VloFileIdentity.h"

#include <QFile>

#include <sys/stat.h>

// Both times become whole nanoseconds: 2 s and 5 ns give 2000000005.
VloFileIdentity::VloFileIdentity(const struct stat& status)
    : m_valid(S_ISREG(status.st_mode)), m_device(quint64(status.st_dev)), m_inode(quint64(status.st_ino)),
      m_size(qint64(status.st_size)),
      m_modified(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec),
      m_changed(qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec)
{
}

// stat() follows symbolic links, so a link yields its target's identity.
VloFileIdentity VloFileIdentity::of(const QString& path)
{
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return VloFileIdentity(status);
}

QString VloFileIdentity::text() const
{
    // All invalid identities share this empty text, so it tells no two of them apart.
    if (!m_valid)
        return QString();
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(m_size)
        .arg(m_modified)
        .arg(m_device)
        .arg(m_inode)
        .arg(m_changed);
}

bool VloFileIdentity::operator==(const VloFileIdentity& other) const
{
    // Two default-made identities are equal, so equality alone does not prove that a file exists.
    return m_valid == other.m_valid && m_device == other.m_device && m_inode == other.m_inode &&
           m_size == other.m_size && m_modified == other.m_modified && m_changed == other.m_changed;
}
