#include "VloDecoderSignals.h"

#include <unistd.h>

namespace {

// Codes above zero are the kernel's own (a fault, a limit, the sandbox's trap); at or below zero
// the signal was sent with kill, tgkill or sigqueue, by this process (abort()) or another.
void endBySignal(int signal, siginfo_t* info, void*)
{
    if (info->si_code <= 0 && info->si_pid != ::getpid())
        ::_exit(VloDecoderSignals::kSentExitCode + signal);
    // The handler is reset to the default on entry: the signal raised again ends the process as
    // soon as this returns (a fault would come again anyway, a limit's signal not).
    ::raise(signal);
}

} // namespace

void VloDecoderSignals::install()
{
    struct sigaction action = {};
    action.sa_sigaction = endBySignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kOwn)
        ::sigaction(signal, &action, nullptr);
}
