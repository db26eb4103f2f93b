#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

// Ends programs left running by an earlier run, found by a part of their executable's name.
namespace VloLeftoverProcesses {

// One running process, told apart from a later process that reuses its pid by its start time.
struct Process
{
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

// Processes of this user, never this process, whose executable's base name contains the pattern
// (case-sensitive). An empty pattern finds nothing.
QList<Process> find(const QString& pattern);

// Asks each to end (SIGTERM), waits up to the grace time for them, then kills those still
// running (SIGKILL). Returns how many are gone.
int end(const QList<Process>& processes, int graceMs = 2000);

} // namespace VloLeftoverProcesses

// Ends every process of this user whose executable's name contains the pattern; null: nothing.
void killProcessesByName(const char* pattern);
