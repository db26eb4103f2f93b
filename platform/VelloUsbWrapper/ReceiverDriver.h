#pragma once

#include "DriverCallLog.h"
#include "VelloUsbWrapper.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ScriptPlayer;

// The driver object of the stand-in. Without a script no receiver is ever attached: the count
// is 0, every open fails and nothing calls back. With a script, the first init() starts a
// ScriptPlayer that attaches receivers and makes callbacks on its own thread. Every call is
// written to the call log and counted, so a script can wait for it.
class ReceiverDriver final : public IReceiverDriver
{
public:
    ReceiverDriver(const std::string& scriptPath, const std::string& logPath);
    ReceiverDriver(const ReceiverDriver&) = delete;
    ReceiverDriver& operator=(const ReceiverDriver&) = delete;

    // Stops the player and frees the driver, calling `stopped` once no callback runs any more,
    // right before the driver is deleted; true when that has happened. Called from the player's
    // own thread (a callback that releases the driver), it returns false at once: the player
    // finishes the callback, then calls `stopped` and frees the driver on its way out.
    static bool destroy(ReceiverDriver* driver, std::function<void()> stopped);

    void init(eDeviceType type, IVelloEventHandler* handler) override;
    void reserved2() override;
    int open() override;
    void close() override;
    bool isOpen() override;
    void send(int command) override;
    bool update(const char* a, const char* b, eDeviceType type) override;
    void setConfig(int customid, int classid, int deviceid) override;
    int getDeviceCount() override;
    void reserved10() override;
    void reserved11() override;
    bool getDevice(int index, usb_info& out) override;
    int open(int a, int b, int c) override;
    void connect(int target) override;
    void reserved15() override;
    void setBleName(const char* name) override;
    void setDeviceType(eDeviceType type) override;
    void setOffset(int x, int y) override;
    void setHorizontal(bool horizontal) override;
    int width() override;
    int height() override;
    void reserved22() override;
    void voteMulit(bool on) override;
    void setPenWidth(float width) override;
    void setCanvasSize(int width, int height) override;
    void in(const pen_info& sample) override;
    void setPressStatus(bool pressed) override;

    // Writes a call of the driver's plain exports ("GetInstance", "Send 13").
    void logExport(const std::string& text);

    // --- for the script player ---

    // Calls the registered handler without holding any lock; nothing once the driver stops.
    void deliver(const std::function<void(IVelloEventHandler&)>& callback);
    // A receiver with this USB product id is attached; open() succeeds while the device type
    // equals openType (0: any type).
    void attach(long productId, int openType);
    // Detaches and closes the receiver; returns the product id it had.
    long detach();

    enum class WaitResult
    {
        Done,
        TimedOut,
        Stopped
    };
    // Until `call` ("send" or "send=2") has been made at least `count` times.
    WaitResult waitForCall(const std::string& call, long count, std::chrono::milliseconds limit);
    // False when the driver stops meanwhile.
    bool sleepUntil(std::chrono::steady_clock::time_point until);
    bool stopping();
    // A line of its own in the call log, starting with "#".
    void note(const std::string& text);

private:
    ~ReceiverDriver();
    // Reports a stopped driver whose player has ended, then deletes it.
    static void dispose(ReceiverDriver* driver);
    void record(const std::string& call, const std::string& args = std::string(),
                const std::string& result = std::string());

    DriverCallLog m_log;
    const std::string m_scriptPath;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    IVelloEventHandler* m_handler = nullptr;
    bool m_stopping = false;
    long m_productId = 0;
    bool m_attached = false;
    int m_openType = 0;
    int m_deviceType = 0;
    bool m_open = false;
    std::map<std::string, long> m_callCounts;
    std::function<void()> m_onStopped;

    std::unique_ptr<ScriptPlayer> m_player;
    friend class ScriptPlayer;
};
