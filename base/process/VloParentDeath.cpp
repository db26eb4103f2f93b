#include "VloParentDeath.h"

#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace VloParentDeath {

void announce()
{
    ::setenv(kParentVariable, std::to_string(::getpid()).c_str(), 1);
}

bool follow(int signal)
{
    pid_t expected = 0;
    if (const char* named = std::getenv(kParentVariable))
        expected = pid_t(std::strtol(named, nullptr, 10));
    if (expected <= 0)
        expected = ::getppid();
    // Asked first, then checked: a parent that dies after the check is reported by the kernel,
    // one that died before it has left the child to another parent.
    if (::prctl(PR_SET_PDEATHSIG, signal) != 0)
        return true;
    return ::getppid() == expected;
}

} // namespace VloParentDeath
