#pragma once

#include <QHash>
#include <QList>

#include <unistd.h>

// The picture decoders a process has started, seen from outside through /proc: whichever copy of
// the decoder pool started them (a program's libraries and a test each link their own).
namespace DecoderProcesses {

// The decoders `parent` has started that have not ended.
QList<int> running(qint64 parent = ::getpid());

// One of them running a picture now (a thread of it on a CPU or waiting for one); 0 when none.
int busy(qint64 parent = ::getpid());

// Each of them with the processor time it has used so far, in clock ticks.
QHash<qint64, qint64> cpuTicks(qint64 parent);

} // namespace DecoderProcesses
