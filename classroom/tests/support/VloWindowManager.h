#pragma once

#include "VloStartedProgram.h"

// A window manager (openbox) on the test's X server, for the tests of what the programs show on
// a managed desktop: frames, task-bar entries and placement are its doing. Started on request and
// asked to close when this goes.
class VloWindowManager
{
public:
    VloWindowManager() = default;
    ~VloWindowManager();
    VloWindowManager(const VloWindowManager&) = delete;
    VloWindowManager& operator=(const VloWindowManager&) = delete;

    // Whether openbox is installed.
    static bool available();
    // Whether a window manager runs on this process's X server (it names its check window on
    // the root).
    static bool runs();

    // Starts openbox; true once it runs, within `timeoutMs`.
    bool start(int timeoutMs);

private:
    VloStartedProgram m_process;
};
