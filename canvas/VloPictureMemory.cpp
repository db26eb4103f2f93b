/*
 * Caches what is learnt about picture files under a key made of the file's identity and its path,
 * so a changed file simply misses its old entry. `identify` builds the key, and the other methods
 * ignore an invalid one. Size and failure go into one entry separately, so either may arrive
 * first.
 */
#include "VloPictureMemory.h"

VloPictureMemory& VloPictureMemory::instance()
{
    // Left to the end of the program: loader threads may still ask it then.
    static VloPictureMemory* memory = new VloPictureMemory;
    return *memory;
}

VloPictureMemory::Identity VloPictureMemory::identify(const QString& path)
{
    const VloFileIdentity file = VloFileIdentity::of(path);
    if (!file.isValid())
        return {};
    return {file.text() + QLatin1Char(':') + path, file};
}

VloPictureMemory::Facts VloPictureMemory::facts(const Identity& file) const
{
    if (!file.isValid())
        return {};
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Facts* known = m_facts.object(file.key);
    // Copied under the lock, as a later insert by another thread may delete the entry.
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
        m_facts.insert(file.key, new Facts{size, QString(), nullptr});
}

void VloPictureMemory::rememberFailure(const Identity& file, const QString& why,
                                       const std::shared_ptr<std::atomic<bool>>& logged)
{
    if (!file.isValid())
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Facts* known = m_facts.object(file.key);
    // A size already known stays, as when the header was read but the decode failed.
    if (known) {
        known->failure = why;
        known->logged = logged;
    } else {
        m_facts.insert(file.key, new Facts{QSize(), why, logged});
    }
}
