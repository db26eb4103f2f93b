#pragma once

// Confines the picture decoder once it has loaded everything it needs and before it reads a
// byte of a picture: no new privileges (nothing it could execute gains any), no file-system
// access at all (Landlock: a ruleset handling every access right, with no rule), and only the
// system calls that reading a socket, decoding and allocating need (seccomp). Opening a file
// fails with EACCES; any other call outside the list ends the process with SIGSYS.
class VloDecoderSandbox
{
public:
    enum Part : unsigned
    {
        kNoNewPrivileges = 1,
        kLandlock = 2,
        kSeccomp = 4,
    };

    // In the thread that starts the decoder's one worker thread, before it does so: the
    // worker inherits both.
    static unsigned restrictFiles();
    // In any thread: the system-call filter for every thread of the process.
    static unsigned restrictCalls();
};
