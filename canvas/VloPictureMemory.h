#pragma once

#include "VloFileIdentity.h"

#include <QCache>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

#include <mutex>

// What the program has learnt about picture files, for its whole life: a file's own size from
// its header, and that its picture could not be had (and why) when the file was to blame. Each
// holds for the file as it was (its path, size, modification time, inode and change time): a
// file changed or replaced since is asked about afresh. Safe from any thread; shared by every
// picture loader of the process.
class VloPictureMemory
{
public:
    // A file as it is now under its path. Not valid when the file is no regular file or cannot
    // be looked at; nothing is remembered for such a file.
    struct Identity
    {
        // The file and its path, in one text.
        QString key;
        VloFileIdentity file;
        bool isValid() const { return !key.isEmpty(); }
    };

    struct Facts
    {
        // The picture's own size; invalid when its header was not read, or could not be.
        QSize size;
        // Why the picture could not be had; empty while it is not known to fail.
        QString failure;
        // Whether the failure has been logged (VloPictureAnswer::logged).
        std::shared_ptr<std::atomic<bool>> logged;
    };

    static VloPictureMemory& instance();

    // Looks at the file (its metadata only, never its bytes).
    static Identity identify(const QString& path);

    Facts facts(const Identity& file) const;
    void rememberSize(const Identity& file, const QSize& size);
    void rememberFailure(const Identity& file, const QString& why,
                         const std::shared_ptr<std::atomic<bool>>& logged);

private:
    VloPictureMemory() = default;

    // Files last asked about first; the oldest are forgotten past this many.
    static constexpr int kFiles = 1024;

    mutable std::mutex m_mutex;
    // QCache counts a look-up as a use, hence mutable.
    mutable QCache<QString, Facts> m_facts{kFiles};
};
