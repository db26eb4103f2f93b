#pragma once

#include <QString>

// What this machine has, decided before a test relies on it: a test that needs something only
// some kernels have tries it first where a failure harms nothing, and skips, naming the reason,
// when it is not there.
class VloMachineCheck
{
public:
    // Whether `call` returns true in a forked child of this process that has nothing of the
    // test's but its memory; otherwise `why` says how the child ended (a fault, a signal, an exit
    // code). The child's fault handlers are the kernel's, so a fault ends it by its signal.
    static bool answersInChild(bool (*call)(), QString* why = nullptr);

    // Whether the kernel answers a system call made through the 32-bit entry (int $0x80) of a
    // 64-bit process. A kernel built or booted without it ends such a process with SIGSEGV
    // before any system-call filter sees the call.
    static bool has32BitSystemCallEntry();
};
