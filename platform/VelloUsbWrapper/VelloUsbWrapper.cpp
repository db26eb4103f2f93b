// The plain exports of the receiver driver stand-in.
#include "VelloUsbWrapper.h"
#include "ReceiverDriver.h"
#include "ScriptPlayer.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace {

// The script to play (a file or a FIFO); without it no receiver is ever attached.
constexpr const char* kScriptVariable = "VELLO_DRIVER_SCRIPT";
// The file every driver call is appended to.
constexpr const char* kLogVariable = "VELLO_DRIVER_LOG";

// The driver object handed out and the releases under way.
struct Instances
{
    std::mutex mutex;
    std::condition_variable changed;
    ReceiverDriver* driver = nullptr;
    // The driver is being released; until then GetInstance still hands it out, so that a
    // callback asking for the driver meanwhile does not make a new one that plays the script
    // again.
    bool releasing = false;
    // Released drivers still making or finishing callbacks: a driver released from its own
    // callback is freed only when its script thread has finished that callback.
    int unfreed = 0;
};

// Never destroyed: a script thread that ends while the process exits still reports to it.
Instances& instances()
{
    static Instances* const all = new Instances;
    return *all;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

IReceiverDriver* GetInstance()
{
    Instances& all = instances();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (!all.driver)
        all.driver = new ReceiverDriver(environment(kScriptVariable), environment(kLogVariable));
    all.driver->logExport("GetInstance");
    return all.driver;
}

void DestroyInstance()
{
    Instances& all = instances();
    std::unique_lock<std::mutex> lock(all.mutex);
    if (all.driver && !all.releasing) {
        ReceiverDriver* driver = all.driver;
        all.releasing = true;
        ++all.unfreed;
        lock.unlock();
        driver->logExport("DestroyInstance");
        const bool freed = ReceiverDriver::destroy(driver, [&all, driver] {
            std::lock_guard<std::mutex> stoppedLock(all.mutex);
            // Not handed out once it is deleted.
            if (all.driver == driver)
                all.driver = nullptr;
            --all.unfreed;
            all.changed.notify_all();
        });
        lock.lock();
        // Released from its own callback, it is freed when that callback is over; it is not
        // handed out any more.
        if (!freed)
            all.driver = nullptr;
        all.releasing = false;
        all.changed.notify_all();
    }
    // No callback may run once this returns, also when another thread (or a callback) started
    // the release. A callback cannot wait for its own script thread to end.
    if (!ScriptPlayer::isPlayerThread())
        all.changed.wait(lock, [&all] { return !all.releasing && all.unfreed == 0; });
}

void Send(int command)
{
    std::ostringstream line;
    line << "Send " << command;
    Instances& all = instances();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (all.driver) {
        all.driver->logExport(line.str());
    } else {
        DriverCallLog log(environment(kLogVariable));
        log.write(line.str());
    }
}
