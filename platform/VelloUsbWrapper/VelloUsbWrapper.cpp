// The plain exports of the receiver driver stand-in.
#include "VelloUsbWrapper.h"
#include "ReceiverDriver.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

namespace {

// The script to play (a file or a FIFO); without it no receiver is ever attached.
constexpr const char* kScriptVariable = "VELLO_DRIVER_SCRIPT";
// The file every driver call is appended to.
constexpr const char* kLogVariable = "VELLO_DRIVER_LOG";

std::mutex s_mutex;
ReceiverDriver* s_driver = nullptr;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

IReceiverDriver* GetInstance()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_driver)
        s_driver = new ReceiverDriver(environment(kScriptVariable), environment(kLogVariable));
    s_driver->logExport("GetInstance");
    return s_driver;
}

void DestroyInstance()
{
    ReceiverDriver* driver = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        std::swap(driver, s_driver);
    }
    if (!driver)
        return;
    driver->logExport("DestroyInstance");
    ReceiverDriver::destroy(driver);
}

void Send(int command)
{
    std::ostringstream line;
    line << "Send " << command;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_driver) {
        s_driver->logExport(line.str());
    } else {
        DriverCallLog log(environment(kLogVariable));
        log.write(line.str());
    }
}
