// Plays live pens through the scripted receiver driver into the receiver device and a counting
// listener, and reports the samples per second delivered and dropped.
//   bench_devices [pens=60] [samples per second per pen=200] [seconds=10]
#include "Vlo24GDevice.h"
#include "VloDeviceNotifyDefine.h"
#include "VloNotify.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A script written to a temporary folder tells the driver what to play, and its path travels
// through the environment. Script, variables and listeners are all in place before the device is
// constructed. The script's last command sends this marker as a gateway status, which ends the
// wait in main. The driver's log then supplies a second count to hold against the listener's.
constexpr int kEndMarker = 999;

struct Counter
{
    std::atomic<long long> samples{0};
    std::atomic<bool> ended{false};
    Vlo24GDevice* device = nullptr;
};

void onSample(int, void*, void* user)
{
    // Only the total matters and no other data depends on its order, so relaxed counting is
    // enough.
    static_cast<Counter*>(user)->samples.fetch_add(1, std::memory_order_relaxed);
}

void onEvent(int code, void* data, void* user)
{
    auto* counter = static_cast<Counter*>(user);
    // The device is opened in answer to the plug event, which the script's "wait open" follows.
    if (code == NOTIFY_DEVICE_CHANGED && static_cast<device_changed_info*>(data)->plugged)
        counter->device->open();
    if (code == NOTIFY_GATEWAY_STATUS && *static_cast<int32_t*>(data) == kEndMarker)
        counter->ended = true;
}

std::string tempFile(const char* name)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array. The static
    // string is set on the first call only, so both files share one folder, or /tmp if none could
    // be made.
    char folder[] = "/tmp/bench_devices.XXXXXX";
    static std::string made = mkdtemp(folder) ? folder : "/tmp";
    return made + "/" + name;
}

} // namespace

int main(int argc, char** argv)
{
    const int pens = argc > 1 ? std::atoi(argv[1]) : 60;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 200;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;

    const std::string script = tempFile("receiver.script");
    const std::string log = tempFile("calls.log");
    // The unnamed stream closes at the end of the statement, so the script is completely written
    // before the driver can read it.
    std::ofstream(script) << "plug 0x6001\nwait open\nscribble " << pens << ' ' << rate << ' ' << seconds * 1000
                          << "\ngateway " << kEndMarker << "\n";
    setenv("VELLO_DRIVER_SCRIPT", script.c_str(), 1);
    setenv("VELLO_DRIVER_LOG", log.c_str(), 1);

    Counter counter;
    AddNotify(NOTIFY_TYPE_MASS_DATA, onSample, &counter);
    AddNotify(NOTIFY_TYPE_COMMON, onEvent, &counter);
    const auto start = std::chrono::steady_clock::now();
    {
        // The block destroys the device before the elapsed time is taken and the log is read.
        Vlo24GDevice device;
        counter.device = &device;
        while (!counter.ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // If the log has no such line, -1 remains, which can't equal the delivered count, so the exit
    // code is 1.
    long long sent = -1;
    long long dropped = -1;
    std::ifstream calls(log);
    for (std::string line; std::getline(calls, line);) {
        const auto at = line.find("# scribble sent ");
        if (at != std::string::npos)
            std::sscanf(line.c_str() + at, "# scribble sent %lld dropped %lld", &sent, &dropped);
    }
    // Widening the first factor keeps the product in 64 bits; the defaults give 60 * 200 * 10 =
    // 120,000.
    const long long expected = static_cast<long long>(pens) * rate * seconds;
    const long long delivered = counter.samples.load();
    std::printf("pens x rate x time:          %d x %d/s x %d s (%lld samples)\n", pens, rate, seconds, expected);
    std::printf("wall time:                   %.2f s\n", elapsed);
    std::printf("delivered:                   %lld (%.0f per second)\n", delivered, delivered / double(seconds));
    // Dropped here means expected minus delivered, independent of the driver's own figure printed
    // below.
    std::printf("dropped:                     %lld (%.0f per second)\n", expected - delivered,
                (expected - delivered) / double(seconds));
    std::printf("driver's own count:          sent %lld, dropped %lld\n", sent, dropped);
    return delivered + (expected - delivered) == expected && sent == delivered ? 0 : 1;
}
