/*
 * Answers application calls as a receiver driver would and lets a script thread play the
 * hardware's side. Interface calls read or change a little state, then pass through record(),
 * which logs them, counts them and wakes a script waiting for them. The player feeds events back
 * with attach(), detach() and deliver(). One mutex guards the state both threads share, and it is
 * released before record() or a handler runs, since both may take it again. Release goes through
 * destroy(), which ends the player before the object is deleted.
 */
#include "ReceiverDriver.h"

#include "ScriptPlayer.h"

#include <sstream>

namespace {

template <class... Args> std::string joined(const Args&... args)
{
    std::ostringstream out;
    const char* separator = "";
    ((out << separator << args, separator = " "), ...);
    return out.str();
}

// A null pointer is logged as the bare word null, which keeps it apart from a quoted empty string.
std::string quoted(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

constexpr int kPenWidth = 22600;
constexpr int kPenHeight = 16650;

} // namespace

ReceiverDriver::ReceiverDriver(const std::string& scriptPath, const std::string& logPath)
    : m_log(logPath), m_scriptPath(scriptPath)
{
}

ReceiverDriver::~ReceiverDriver() = default;

bool ReceiverDriver::destroy(ReceiverDriver* driver, std::function<void()> stopped)
{
    ScriptPlayer* player = nullptr;
    {
        // Setting the flag under the mutex keeps a sleeping or waiting script from testing it just
        // before and missing the notification. init() creates no player once it is set, so the
        // pointer read here is final.
        std::lock_guard<std::mutex> lock(driver->m_mutex);
        driver->m_stopping = true;
        driver->m_onStopped = std::move(stopped);
        player = driver->m_player.get();
    }
    driver->m_changed.notify_all();
    if (player) {
        player->interrupt();
        // Asked before finish(), which detaches the thread when called from it; a detached
        // m_thread no longer has this thread's id.
        const bool fromCallback = player->onPlayerThread();
        player->finish();
        if (fromCallback)
            return false;
    }
    dispose(driver);
    return true;
}

void ReceiverDriver::dispose(ReceiverDriver* driver)
{
    if (driver->m_onStopped)
        driver->m_onStopped();
    delete driver;
}

// A call with arguments is counted twice: send(2) raises "send" and "send=2", setConfig(1, 5, 9)
// raises "setConfig" and "setConfig=1". The line goes to the log before the count rises, so it
// precedes whatever a waiting script does next.
void ReceiverDriver::record(const std::string& call, const std::string& args, const std::string& result)
{
    std::string line = call;
    if (!args.empty())
        line += " " + args;
    if (!result.empty())
        line += " -> " + result;
    m_log.write(line);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_callCounts[call];
        if (!args.empty())
            ++m_callCounts[call + "=" + args.substr(0, args.find(' '))];
    }
    m_changed.notify_all();
}

// Bypasses the counts, so the plain export "Send 13" does not satisfy a wait for "send=13".
void ReceiverDriver::logExport(const std::string& text)
{
    m_log.write(text);
}

void ReceiverDriver::note(const std::string& text)
{
    m_log.write("# " + text);
}

void ReceiverDriver::init(eDeviceType type, IVelloEventHandler* handler)
{
    bool newPlayer = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handler = handler;
        // A later init() only replaces the handler; the script is started once per driver.
        newPlayer = !m_scriptPath.empty() && !m_player && !m_stopping;
        if (newPlayer)
            m_player.reset(new ScriptPlayer(*this, m_scriptPath));
    }
    record("init", joined(int(type)));
    if (newPlayer) {
        // Under the lock: a release either finds the player running or keeps it from starting.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping)
            m_player->start();
    }
}

void ReceiverDriver::reserved2()
{
    record("reserved2");
}

int ReceiverDriver::open()
{
    int rc = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The type compared is the last one given to setDeviceType(); init() only logs its type.
        // With openType 3 and device type 2 this fails with -1.
        if (m_attached && (m_openType == 0 || m_openType == m_deviceType)) {
            m_open = true;
            rc = 0;
        }
    }
    record("open", std::string(), joined(rc));
    return rc;
}

void ReceiverDriver::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    record("close");
}

bool ReceiverDriver::isOpen()
{
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        open = m_open;
    }
    record("isOpen", std::string(), joined(int(open)));
    return open;
}

void ReceiverDriver::send(int command)
{
    record("send", joined(command));
}

bool ReceiverDriver::update(const char* a, const char* b, eDeviceType type)
{
    // The stand-in has no firmware to update.
    record("update", joined(quoted(a), quoted(b), int(type)), "0");
    return false;
}

void ReceiverDriver::setConfig(int customid, int classid, int deviceid)
{
    record("setConfig", joined(customid, classid, deviceid));
}

int ReceiverDriver::getDeviceCount()
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_attached ? 1 : 0;
    }
    record("getDeviceCount", std::string(), joined(count));
    return count;
}

void ReceiverDriver::reserved10()
{
    record("reserved10");
}

void ReceiverDriver::reserved11()
{
    record("reserved11");
}

// Only index 0 can exist, and only while attached; otherwise out is left untouched. The product id
// is cut to 16 bits and the other fields are zeroed.
bool ReceiverDriver::getDevice(int index, usb_info& out)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attached && index == 0) {
            out = usb_info{};
            out.productId = static_cast<uint16_t>(m_productId);
            found = true;
        }
    }
    record("getDevice", joined(index), joined(int(found)));
    return found;
}

// Needs only an attached receiver, not a matching device type. It shares the name "open" with the
// other overload, so a wait for "open" counts both.
int ReceiverDriver::open(int a, int b, int c)
{
    int rc = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attached) {
            m_open = true;
            rc = 0;
        }
    }
    record("open", joined(a, b, c), joined(rc));
    return rc;
}

void ReceiverDriver::connect(int target)
{
    record("connect", joined(target));
}

void ReceiverDriver::reserved15()
{
    record("reserved15");
}

void ReceiverDriver::setBleName(const char* name)
{
    record("setBleName", quoted(name));
}

void ReceiverDriver::setDeviceType(eDeviceType type)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceType = type;
    }
    record("setDeviceType", joined(int(type)));
}

void ReceiverDriver::setOffset(int x, int y)
{
    record("setOffset", joined(x, y));
}

void ReceiverDriver::setHorizontal(bool horizontal)
{
    record("setHorizontal", joined(int(horizontal)));
}

int ReceiverDriver::width()
{
    record("width", std::string(), joined(kPenWidth));
    return kPenWidth;
}

int ReceiverDriver::height()
{
    record("height", std::string(), joined(kPenHeight));
    return kPenHeight;
}

void ReceiverDriver::reserved22()
{
    record("reserved22");
}

void ReceiverDriver::voteMulit(bool on)
{
    record("voteMulit", joined(int(on)));
}

void ReceiverDriver::setPenWidth(float width)
{
    record("setPenWidth", joined(width));
}

void ReceiverDriver::setCanvasSize(int width, int height)
{
    record("setCanvasSize", joined(width, height));
}

void ReceiverDriver::in(const pen_info& sample)
{
    record("in", joined(sample.x, sample.y, sample.state));
}

void ReceiverDriver::setPressStatus(bool pressed)
{
    record("setPressStatus", joined(int(pressed)));
}

void ReceiverDriver::deliver(const std::function<void(IVelloEventHandler&)>& callback)
{
    IVelloEventHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        // Copied so the callback runs without the mutex: a handler that calls back into the driver
        // would otherwise deadlock on it.
        handler = m_handler;
    }
    if (handler)
        callback(*handler);
}

void ReceiverDriver::attach(long productId, int openType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    m_productId = productId;
    m_openType = openType;
}

long ReceiverDriver::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = false;
    m_open = false;
    return m_productId;
}

// Counts run from the driver's creation, not from the start of the wait: with two sends already
// made, a wait for two ends at once. A stop outranks a reached count.
ReceiverDriver::WaitResult ReceiverDriver::waitForCall(const std::string& call, long count,
                                                       std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool done =
        m_changed.wait_for(lock, limit, [&] { return m_stopping || m_callCounts[call] >= count; });
    if (m_stopping)
        return WaitResult::Stopped;
    return done ? WaitResult::Done : WaitResult::TimedOut;
}

bool ReceiverDriver::sleepUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // record() wakes this too; the predicate sends it back to sleep unless the driver stops.
    m_changed.wait_until(lock, until, [&] { return m_stopping; });
    return !m_stopping;
}

bool ReceiverDriver::stopping()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}
