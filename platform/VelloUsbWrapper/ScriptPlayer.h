#pragma once

#include "DriverScript.h"
#include "ScriptReader.h"

#include <mutex>
#include <string>
#include <thread>

class ReceiverDriver;

// Plays a receiver script on a thread of its own: reads a line, parses it and acts it out on
// the driver (attach, detach, callbacks, sleeps, waits for calls) until the script ends, a line
// is wrong, a wait times out or the driver stops.
class ScriptPlayer
{
public:
    ScriptPlayer(ReceiverDriver& driver, const std::string& path);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    void start();
    // Cuts a blocking read short; the driver's stop flag ends sleeps and waits.
    void interrupt();
    bool onPlayerThread() const;
    // Whether the calling thread plays a script (of any driver), that is, makes callbacks.
    static bool isPlayerThread();
    // Waits for the thread to end. From the player's own thread: lets it end by itself and free
    // the driver when it does.
    void finish();

    // How long a wait for a driver call may take before the script gives up.
    static constexpr int kWaitLimitMs = 60000;

private:
    void run();
    bool play(const ScriptCommand& command);
    bool scribble(int pens, int perSecond, long durationMs);

    ReceiverDriver& m_driver;
    const std::string m_path;
    ScriptReader m_reader;
    // Held while start() stores the thread, so the thread never sees m_thread half-made.
    std::mutex m_startMutex;
    std::thread m_thread;
    bool m_freeDriverOnExit = false;
};
