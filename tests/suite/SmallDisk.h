#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A disk that fills up, for tests of what the programs do when their folder's disk is full:
// tmpfs mounts in a mount namespace of the test process's own, so nothing outside the test sees
// them.

inline bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A tmpfs of a given size on an empty folder, which a filler file can fill up to a given room.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = m_folder.isValid() && ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(),
                                                  "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }

    // Takes every free block, then gives `room` bytes back.
    bool fill(qint64 room)
    {
        const int fd =
            ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(64 * 1024, 'f');
        qint64 size = 0;
        for (ssize_t written = 0; (written = ::write(fd, block.constData(), size_t(block.size()))) > 0;)
            size += written;
        const bool full = errno == ENOSPC;
        const bool ok = full && ::ftruncate(fd, qMax<qint64>(0, size - room)) == 0;
        ::close(fd);
        return ok;
    }
    void empty() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_folder.path() + QStringLiteral("/filler"); }

    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// Must run while the process has one thread; empty when the small disks can be mounted, else
// why not. Root gets a mount namespace; anyone else tries one inside a user namespace of their
// own, in which they are root.
inline QString enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const QString asIs = QString::fromLocal8Bit(std::strerror(errno));
        const QByteArray uid = QByteArray::number(::geteuid());
        const QByteArray gid = QByteArray::number(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace (%1), nor one in a user namespace (%2)")
                .arg(asIs, QString::fromLocal8Bit(std::strerror(errno)));
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return QStringLiteral("the user namespace's ids cannot be mapped");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts cannot be made private: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    SmallDisk probe(64 * 1024);
    if (!probe.isMounted())
        return QStringLiteral("no tmpfs may be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// What this process and the programs it starts write to standard error, into a file, while the
// object lives.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& file) : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd =
            ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QString text() const
    {
        std::fflush(stderr);
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_file;
    int m_saved = -1;
};
