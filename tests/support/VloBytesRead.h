#pragma once

#include <QtGlobal>

// Bytes a process or one of its threads has asked of the kernel so far (files, pipes and sockets
// alike: "rchar" of its io file in /proc); -1 when that cannot be read.
class VloBytesRead
{
public:
    static qint64 ofProcess(qint64 pid);
    static qint64 ofThread(qint64 pid, qint64 tid);
    static qint64 ofThisThread();
    static qint64 ofThisProcess();
};
