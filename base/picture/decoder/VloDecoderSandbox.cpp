#include "VloDecoderSandbox.h"

#include "VloDecoderSignals.h"
#include "VloSandboxReport.h"

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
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

quint32 landlock()
{
    using namespace VloSandboxReport;
    // Only ENOSYS (not built into the kernel) and EOPNOTSUPP (switched off at boot) mean the
    // kernel lacks it; any other refusal (a container's own filter, say) is told as it came.
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1) {
        const int error = version < 0 ? errno : EINVAL;
        return failed(kLandlock, error == ENOSYS || error == EOPNOTSUPP ? kLacking : error);
    }
    struct
    {
        std::uint64_t handledAccessFs;
    } ruleset{fileRights(version)};
    const int fd = int(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (fd < 0)
        return failed(kLandlock, errno);
    const bool restricted = ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
    const int error = errno;
    ::close(fd);
    return restricted ? quint32(kLandlock) : failed(kLandlock, error);
}

#if defined(__x86_64__)
// si_code of a SIGSYS the seccomp filter raised for a trapped call (SYS_SECCOMP; glibc's headers
// do not name it).
constexpr int kSeccompTrap = 1;

// Ends the process as the filter ends it for a forbidden call: by making one (newfstatat without
// AT_EMPTY_PATH is not trapped).
void endAsForbidden()
{
    ::syscall(SYS_newfstatat, -1, nullptr, nullptr, 0);
}

// The answer to a trapped newfstatat (flags AT_EMPTY_PATH): the file behind a descriptor of the
// process, when the path is empty. Anything else the filter traps ends the process as a forbidden
// call does. A SIGSYS that is no trap was sent by another process (which cannot send the trap's
// code): the registers are not a call's, and the decoder ends as killed from outside.
void serveStatOfDescriptor(int signal, siginfo_t* info, void* context)
{
    if (info->si_code != kSeccompTrap)
        ::_exit(VloDecoderSignals::kSentExitCode + signal);
    if (info->si_syscall != SYS_newfstatat || info->si_arch != AUDIT_ARCH_X86_64) {
        endAsForbidden();
        return;
    }
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const int fd = int(registers[REG_RDI]);
    const char* path = reinterpret_cast<const char*>(registers[REG_RSI]);
    if (fd < 0 || !path || *path != '\0') {
        endAsForbidden();
        return;
    }
    const int callersError = errno;
    const long result = ::syscall(SYS_fstat, fd, registers[REG_RDX]);
    registers[REG_RAX] = result == -1 ? -errno : result;
    errno = callersError;
}

int trapStatOfDescriptor(scmp_filter_ctx filter)
{
    struct sigaction action = {};
    action.sa_sigaction = serveStatOfDescriptor;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGSYS, &action, nullptr) != 0)
        return -errno;
    return seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 1,
                            SCMP_A3(SCMP_CMP_MASKED_EQ, 0xffffffffULL, scmp_datum_t(AT_EMPTY_PATH)));
}
#else
// Elsewhere the registers of a trapped call are not read here: newfstatat stays forbidden.
int trapStatOfDescriptor(scmp_filter_ctx)
{
    return 0;
}
#endif

} // namespace

quint32 VloDecoderSandbox::dropCapabilities()
{
    using namespace VloSandboxReport;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    const bool read = ::syscall(SYS_capget, &header, held) == 0;
    // The bounding set first: leaving it needs CAP_SETPCAP, which the last step gives up. A
    // process without that capability cannot empty it, but has nothing in its other sets, and
    // without new privileges nothing it could execute would gain from it: only a process that
    // could empty it and did not has failed.
    const bool mayEmptyBounds =
        !read || (held[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP));
    quint32 kept = 0;
    for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && mayEmptyBounds)
            kept |= kBoundingSetKept;
    }
    // A kernel without ambient capabilities (EINVAL) has none to clear.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        kept |= kAmbientSetKept;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0)
        kept |= kOwnSetsKept;
    return kept ? kept : quint32(kCapabilities);
}

quint32 VloDecoderSandbox::restrictFiles()
{
    using namespace VloSandboxReport;
    const quint32 noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                                        ? quint32(kNoNewPrivileges)
                                        : failed(kNoNewPrivileges, errno);
    return noNewPrivileges | landlock();
}

quint32 VloDecoderSandbox::restrictCalls()
{
    using namespace VloSandboxReport;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    // libseccomp refuses an action the kernel does not have: filters, or ending the whole
    // process.
    if (!filter)
        return failed(kSeccomp, kLacking);
    // Reading the request and writing the reply on the socket; memory; waiting on a lock;
    // the clock; raising the CPU limit before each picture (never its hard limit); ending; and
    // the signal stack, which a sanitizer's longjmp (the PNG reader's way out of a damaged file)
    // looks at. fstat names its descriptor alone; statx is not allowed at all, and newfstatat
    // only as below: the filter sees only the pointer to their path, and a path from the root
    // ignores the descriptor even with AT_EMPTY_PATH, so they could tell whether any file exists
    // and whose it is.
    const int allowed[] = {
        SCMP_SYS(read),        SCMP_SYS(write),          SCMP_SYS(readv),         SCMP_SYS(writev),
        SCMP_SYS(close),       SCMP_SYS(fstat),          SCMP_SYS(lseek),         SCMP_SYS(mmap),
        SCMP_SYS(munmap),      SCMP_SYS(mremap),         SCMP_SYS(mprotect),      SCMP_SYS(brk),
        SCMP_SYS(madvise),     SCMP_SYS(futex),          SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),   SCMP_SYS(getrusage),      SCMP_SYS(getpid),        SCMP_SYS(gettid),
        SCMP_SYS(sched_yield), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),  SCMP_SYS(restart_syscall),
        SCMP_SYS(exit),        SCMP_SYS(exit_group),     SCMP_SYS(sigaltstack),
    };
    int result = 0;
    for (int call : allowed) {
        if (result == 0)
            result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    }
    // Its own limits only (pid 0, as setrlimit and getrlimit ask): the same call on another pid
    // would change the limits of the user's other processes, the caller's among them.
    if (result == 0)
        result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0));
    // abort() on a failed allocation ends the process by its own signal, to itself only.
    if (result == 0)
        result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                  SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid())));
    // glibc's fstat(), and fstatat(fd, "", ..., AT_EMPTY_PATH), are newfstatat with an empty
    // path, which libraries call on their own descriptors (stdio before it buffers a stream).
    // Those calls with AT_EMPTY_PATH alone go to serveStatOfDescriptor, which reads the path and
    // answers an empty one on a descriptor with fstat, so that no path is ever looked up; any
    // other newfstatat ends the process.
    if (result == 0)
        result = trapStatOfDescriptor(filter);
    // The file system is closed anyway; a library that looks for a file is told so.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2)}) {
        if (result == 0)
            result = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0);
    }
    // A call through a 32-bit entry (int 0x80, or the x32 numbers) is checked against no list:
    // it ends the process too, not only its thread, which would leave the others waiting for it.
    if (result == 0)
        result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    // Every thread, the sanitizer's own included; the kernel's own error when loading fails.
    if (result == 0)
        result = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    if (result == 0)
        result = seccomp_attr_set(filter, SCMP_FLTATR_API_SYSRAWRC, 1);
    const bool built = result == 0;
    if (built)
        result = seccomp_load(filter);
    seccomp_release(filter);
    if (result == 0)
        return kSeccomp;
    // A kernel without filters refuses the mode (EINVAL) or the call (ENOSYS) when loading.
    return failed(kSeccomp, built && (result == -EINVAL || result == -ENOSYS) ? kLacking : -result);
}
