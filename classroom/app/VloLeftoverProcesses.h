#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

// Ends programs left running by an earlier run, found by their executable.
namespace VloLeftoverProcesses {

// One running process, told apart from a later process that reuses its pid by its start time.
struct Process
{
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

// Processes of this user, never this process, that run the executable at this path (symbolic
// links resolved), also when the file has been deleted or replaced since they started. An empty
// path finds nothing.
QList<Process> find(const QString& executable);

// Asks each to end (SIGTERM), waits up to the grace time for them, then kills those still
// running (SIGKILL). Returns how many are gone.
int end(const QList<Process>& processes, int graceMs = 2000);

} // namespace VloLeftoverProcesses

// Ends every process of this user that runs the program of this name in the application folder
// (only this folder's own copy: a program elsewhere, or one whose name merely contains the name,
// is left alone); null: nothing.
void killProcessesByName(const char* pattern);
