#pragma once

#include <QHash>
#include <QList>

#include <unistd.h>

// The picture decoders a process has started, seen from outside through /proc: whichever copy of
// the decoder pool started them (a program's libraries and a test each link their own).
namespace DecoderProcesses {

// The decoders `parent` has started that have not ended.
QList<int> running(qint64 parent = ::getpid());

// One of them at work on a request it has not answered yet (see replyPending()); 0 when none.
// One that has ended, or ends while it is looked at, is none of them.
int busy(qint64 parent = ::getpid());

// One of them at work, stopped by SIGSTOP (every thread of it) until the caller sends SIGCONT; 0
// when none is at work, or the one found ended before it stopped: the caller looks again, within
// a wait's bound.
int holdBusy(qint64 parent = ::getpid());

// Each of them with the processor time it has used so far, in clock ticks.
QHash<qint64, qint64> cpuTicks(qint64 parent);

// Each of them with the number of times its threads have been given a processor: it grows with
// any work, however short, and stands still while a decoder waits for its next picture.
QHash<qint64, qint64> runs(qint64 parent = ::getpid());

// Whether decoder `pid` is at work on a request it has not answered yet (or still starting): its
// worker is not waiting for the next request on its socket, and it is not stopped. Unlike a look
// for a thread on a processor, this sees a decoder that waits for memory, the disk or its caller
// as well. (Between the pieces of a request it looks idle, for as long as its caller takes to
// send the next.)
bool replyPending(int pid);

// Whether every thread of decoder `pid` has stopped. A SIGSTOP stops a process only once its
// threads run again, and the kernel wakes one of them for it: until then another one, woken by a
// request, can still take the request and answer it.
bool stopped(int pid);

// The bytes of requests waiting unread on decoder `pid`'s standard input (its socket); -1 when
// this process may not look (the descriptor is taken with pidfd_getfd, which needs the right to
// trace the decoder).
qint64 unreadRequestBytes(int pid);

} // namespace DecoderProcesses
