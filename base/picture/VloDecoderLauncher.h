#pragma once

#include <functional>

// The thread that starts every picture decoder of the program. A decoder asks the kernel to
// kill it when the thread that started it ends (the only such tie Linux offers); a reader
// thread that starts one may end long before the decoder's work does, so they are all started
// here, by a thread that lasts as long as the program and ends only with it.
class VloDecoderLauncher
{
public:
    // Runs `start` on the launcher's thread and returns its result; blocks meanwhile.
    static int run(const std::function<int()>& start);
};
