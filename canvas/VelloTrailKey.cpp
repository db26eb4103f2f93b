/*
 * Keeps the last key in one atomic and retries whenever another thread changed it first; a failed
 * exchange reloads it.
 */
#include "VelloTrailKey.h"

#include "VloUtility.h"

#include <atomic>

namespace {
std::atomic<uint32_t> s_lastKey{0};
} // namespace

uint32_t nextTrailKey()
{
    uint32_t last = s_lastKey.load();
    uint32_t next;
    do {
        const uint32_t now = getCurrentMsec();
        const uint32_t following = last + 1u;
        next = now > following ? now : following;
    } while (!s_lastKey.compare_exchange_weak(last, next));
    return next;
}
