#pragma once

#include <QProcess>

// A compositing manager (xcompmgr -c) for tests on a real X server: started and stopped on
// request, and stopped when this goes away.
class VloCompositingManager
{
public:
    VloCompositingManager() = default;
    ~VloCompositingManager();
    VloCompositingManager(const VloCompositingManager&) = delete;
    VloCompositingManager& operator=(const VloCompositingManager&) = delete;

    // Whether xcompmgr is installed.
    static bool available();

    // Starts or stops the manager; true once the X server reports a manager running (or none)
    // within `timeoutMs`. Stopping leaves a manager this did not start alone, and then fails.
    bool setRunning(bool running, int timeoutMs);

private:
    QProcess m_process;
};
