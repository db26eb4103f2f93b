#pragma once

#include <csignal>

// Which signals that end a picture decoder are its own doing, and how it tells its caller of one
// that another process sent. A decoder's own end (a fault, abort(), its CPU-time limit, the
// sandbox's end of a forbidden call) belongs to the picture it was decoding; any other signal (a
// user's kill, a session's hangup) says nothing about the picture. The signals of the first kind
// can also be sent with kill(): the decoder catches those, asks the kernel who sent one, and ends
// with kSentExitCode + the signal when it came from another process.
namespace VloDecoderSignals {

constexpr int kOwn[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGSYS};

// Above every other exit code of the decoder: a shell's code for an end by a signal.
constexpr int kSentExitCode = 128;

constexpr bool isOwn(int signal)
{
    for (int own : kOwn) {
        if (own == signal)
            return true;
    }
    return false;
}

// The signal another process sent that ended a decoder with `exitCode`; 0 for any other exit.
constexpr int sentBy(int exitCode)
{
    return exitCode > kSentExitCode && isOwn(exitCode - kSentExitCode) ? exitCode - kSentExitCode : 0;
}

// In the decoder, first of all: each of kOwn sent by another process ends it with its exit code;
// the decoder's own ends it as the signal's default action does. The sandbox later takes SIGSYS
// over for its trap (VloDecoderSandbox).
void install();

} // namespace VloDecoderSignals
