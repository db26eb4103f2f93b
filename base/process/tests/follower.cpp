// Follows its parent with SIGTERM, says so on standard output and waits to be ended; ends with
// 3 at once when its parent is not the one the environment names.
#include "VloParentDeath.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    if (!VloParentDeath::follow(SIGTERM))
        return 3;
    std::printf("following %d\n", int(::getpid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
