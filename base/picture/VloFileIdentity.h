#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

// A file as it is: its device, inode, size, modification and change times. A file replaced
// under its name is another inode; one rewritten in place keeping its size and modification time
// has moved its change time, which cannot be set back. Not valid for what is no regular file or
// cannot be looked at.
class VloFileIdentity
{
public:
    VloFileIdentity() = default;
    explicit VloFileIdentity(const struct stat& status);

    // Looks at the file under `path` (its metadata only, never its bytes).
    static VloFileIdentity of(const QString& path);

    bool isValid() const { return m_valid; }
    // A text that names this identity, for keys of caches.
    QString text() const;

    bool operator==(const VloFileIdentity& other) const;
    bool operator!=(const VloFileIdentity& other) const { return !(*this == other); }

private:
    bool m_valid = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modified = 0;
    qint64 m_changed = 0;
};
