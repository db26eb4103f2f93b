#include "VloDecoderSandbox.h"

#include <linux/landlock.h>
#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The file-system rights each Landlock version knows: 13 in the first, then the right to link
// or rename across folders, to truncate, and to use ioctl on devices.
std::uint64_t fileRights(long version)
{
    std::uint64_t rights = (1ULL << 13) - 1;
    if (version >= 2)
        rights |= 1ULL << 13;
    if (version >= 3)
        rights |= 1ULL << 14;
    if (version >= 5)
        rights |= 1ULL << 15;
    return rights;
}

bool landlock()
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1)
        return false;
    struct
    {
        std::uint64_t handledAccessFs;
    } ruleset{fileRights(version)};
    const int fd = int(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (fd < 0)
        return false;
    const bool restricted = ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
    ::close(fd);
    return restricted;
}

} // namespace

unsigned VloDecoderSandbox::restrictFiles()
{
    unsigned parts = 0;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        parts |= kNoNewPrivileges;
    if ((parts & kNoNewPrivileges) && landlock())
        parts |= kLandlock;
    return parts;
}

unsigned VloDecoderSandbox::restrictCalls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return 0;
    // Reading the request and writing the reply on the socket; memory; waiting on a lock;
    // the clock; raising the CPU limit before each picture (never its hard limit); ending; and
    // the signal stack, which a sanitizer's longjmp (the PNG reader's way out of a damaged file)
    // looks at.
    const int allowed[] = {
        SCMP_SYS(read),
        SCMP_SYS(write),
        SCMP_SYS(readv),
        SCMP_SYS(writev),
        SCMP_SYS(close),
        SCMP_SYS(fstat),
        SCMP_SYS(newfstatat),
        SCMP_SYS(lseek),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mremap),
        SCMP_SYS(mprotect),
        SCMP_SYS(brk),
        SCMP_SYS(madvise),
        SCMP_SYS(futex),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),
        SCMP_SYS(getrusage),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(sched_yield),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(restart_syscall),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        SCMP_SYS(sigaltstack),
    };
    bool ok = true;
    for (int call : allowed)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // Its own limits only (pid 0, as setrlimit and getrlimit ask): the same call on another pid
    // would change the limits of the user's other processes, the caller's among them.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
    // abort() on a failed allocation ends the process by its own signal, to itself only.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
    // The file system is closed anyway; a library that looks for a file is told so.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
    // Every thread, the sanitizer's own included.
    ok = ok && seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok ? unsigned(kSeccomp) : 0U;
}
