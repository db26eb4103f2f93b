#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A stat file of /proc (a process's or one of its threads'), read as the kernel writes it.
namespace VloProcStat {

// The fields after the command's name, state first (so ppid is field 1), and the name itself;
// empty when the file cannot be read. The name may hold blanks and brackets, so the last ')'
// ends it; the fields after it hold neither.
QList<QByteArray> fields(const QString& statPath, QByteArray* command = nullptr);

} // namespace VloProcStat
