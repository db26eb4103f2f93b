#pragma once

#include <QtGlobal>

// Confines the picture decoder once it has loaded everything it needs and before it reads a
// byte of a picture: no capability left, no new privileges (nothing it could execute gains
// any), no file-system access at all (Landlock: a ruleset handling every access right, with no
// rule), and only the system calls that reading a socket, decoding and allocating need
// (seccomp). Opening a file fails with EACCES; any other call outside the list, and any call
// through another architecture's entry (a 32-bit one), ends the whole process with SIGSYS.
// The parts that hold, and why the others do not, come back as a VloSandboxReport word.
class VloDecoderSandbox
{
public:
    // In the thread that starts the decoder's one worker thread, before it does so: the worker
    // inherits what these set, which belongs to each thread. Each returns its parts of the
    // report word.
    static quint32 dropCapabilities();
    static quint32 restrictFiles();
    // In any thread: the system-call filter for every thread of the process.
    static quint32 restrictCalls();
};
