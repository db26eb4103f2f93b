/*
 * Runs a doubtful call in a forked child, so that a fault ends the child and not the caller. The
 * child passes the result back as its exit code, and the parent takes only a normal exit with 0 as
 * yes.
 */
#include "VloMachineCheck.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
// getpid through the i386 entry, where its number is 20.
bool getpidThrough32BitEntry()
{
    // The same register takes the call number in and brings the result out, so 20 is overwritten.
    long result = 20;
    asm volatile("int $0x80" : "+a"(result) : : "memory");
    return result == ::getpid();
}
#endif

} // namespace

bool VloMachineCheck::answersInChild(bool (*call)(), QString* why)
{
    const pid_t child = ::fork();
    if (child < 0) {
        if (why)
            *why = QStringLiteral("no child: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (child == 0) {
        // A sanitizer's handler would report the fault and exit; the kernel's ends the child.
        for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS})
            ::signal(fault, SIG_DFL);
        ::_exit(call() ? 0 : 1);
    }
    int status = 0;
    pid_t ended = -1;
    // A handled signal can interrupt the wait; stopping there would leave the child unreaped.
    do
        ended = ::waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (why) {
        if (ended != child)
            *why = QStringLiteral("the child's end was not seen");
        else if (WIFSIGNALED(status))
            *why = QStringLiteral("ended by signal %1 (%2)")
                       .arg(WTERMSIG(status))
                       .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
        else
            *why = QStringLiteral("ended with exit code %1").arg(WEXITSTATUS(status));
    }
    return false;
}

bool VloMachineCheck::has32BitSystemCallEntry()
{
#if defined(__x86_64__)
    return answersInChild(&getpidThrough32BitEntry);
#else
    return false;
#endif
}
