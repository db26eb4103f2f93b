#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The stat and status files of /proc (a process's or one of its threads'), read as the kernel
// writes them, and what a test sees of its own children there.
namespace VloProcStat {

// "/proc/<pid>/<file>", or a thread's "/proc/<pid>/task/<tid>/<file>" when `tid` is given.
QString path(qint64 pid, const char* file, qint64 tid = 0);

// The fields after the command's name, state first (so ppid is field 1), and the name itself;
// empty when the file cannot be read. The name may hold blanks and brackets, so the last ')'
// ends it; the fields after it hold neither.
QList<QByteArray> fields(const QString& statPath, QByteArray* command = nullptr);

// The processor time (user and system) a stat file counts, in clock ticks; -1 when it cannot be
// read.
qint64 cpuTicks(const QString& statPath);
// The same in seconds.
double cpuSeconds(const QString& statPath);

// The fields of a status file, read at once, by name, blanks around each value taken off; empty
// when the file cannot be read.
QHash<QByteArray, QByteArray> status(const QString& statusPath);
// The value of field `name` of a status file ("State", "SigCgt", "CapEff"), blanks around it
// taken off; empty when the file or the field is missing.
QByteArray statusField(const QString& statusPath, const QByteArray& name);
// A figure of a status file in kB ("VmRSS", "VmHWM"; smaps_rollup's "Pss", written alike); -1 when
// the file or the field is missing.
qint64 statusKb(const QString& statusPath, const QByteArray& name);

// Whether every thread of process `pid` is in `state` (the stat file's letter: 'S' asleep,
// 'T' stopped); false when it has none.
bool allThreadsIn(qint64 pid, char state);

// The children of `parent` that run `program` (named as the kernel keeps a name, by its first 15
// characters) and have not ended.
QList<int> children(qint64 parent, const QByteArray& program);

// No child of this process has ended without being reaped.
bool noZombieLeft();

} // namespace VloProcStat
