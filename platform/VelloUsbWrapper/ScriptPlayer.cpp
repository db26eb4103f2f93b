/*
 * Turns script lines into driver events on a dedicated thread. run() reads and parses one line at
 * a time and hands the command to play(), which changes the driver's attachment, calls the handler
 * through deliver(), or blocks in a sleep or wait; a false result ends the script. Handlers
 * therefore run on this thread and hold up the script while they work. The thread ends in one of
 * two ways: finish() from outside joins it, while finish() from inside a callback detaches it and
 * leaves run() to free the driver.
 */
#include "ScriptPlayer.h"

#include "ReceiverDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNodes = 60;
constexpr int kScribbleStrokeLength = 100; // samples per stroke before the pen lifts

// Set by run() on its own thread, so the question can be answered for a thread without knowing its
// player.
thread_local bool t_playerThread = false;

// Values are cut to 16 bits, so 65536 would become 0.
pen_info makeSample(long x, long y, long state)
{
    pen_info sample{};
    sample.x = static_cast<uint16_t>(x);
    sample.y = static_cast<uint16_t>(y);
    sample.state = static_cast<uint16_t>(state);
    return sample;
}

} // namespace

ScriptPlayer::ScriptPlayer(ReceiverDriver& driver, const std::string& path) : m_driver(driver), m_path(path)
{
}

ScriptPlayer::~ScriptPlayer()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptPlayer::start()
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    m_thread = std::thread(&ScriptPlayer::run, this);
}

void ScriptPlayer::interrupt()
{
    m_reader.interrupt();
}

bool ScriptPlayer::onPlayerThread() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

bool ScriptPlayer::isPlayerThread()
{
    return t_playerThread;
}

void ScriptPlayer::finish()
{
    if (onPlayerThread()) {
        // Written and read on the same thread: a callback inside run() sets it, and run() tests it
        // after the script loop. Detaching lets the player be deleted from this thread without
        // joining itself.
        m_freeDriverOnExit = true;
        m_thread.detach();
    } else if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ScriptPlayer::run()
{
    {
        // Waits until start() has stored m_thread, which onPlayerThread() compares against when a
        // callback releases the driver.
        std::lock_guard<std::mutex> lock(m_startMutex);
    }
    t_playerThread = true;
    if (!m_reader.open(m_path)) {
        m_driver.note("script " + m_path + " cannot be opened: " + m_reader.errorText());
        std::fprintf(stderr, "VelloUsbWrapper: script %s cannot be opened: %s\n", m_path.c_str(),
                     m_reader.errorText().c_str());
    } else {
        std::string line;
        for (int number = 1; !m_driver.stopping() && m_reader.readLine(line); ++number) {
            ScriptCommand command;
            std::string error;
            if (!DriverScript::parse(line, command, error)) {
                const std::string text =
                    "script line " + std::to_string(number) + ": " + error + "; script stopped";
                m_driver.note(text);
                std::fprintf(stderr, "VelloUsbWrapper: %s\n", text.c_str());
                break;
            }
            if (!play(command))
                break;
        }
    }
    // Must stay last: dispose() deletes the driver, which owns this player, so no member may be
    // used afterwards.
    if (m_freeDriverOnExit)
        ReceiverDriver::dispose(&m_driver);
}

// The lambdas capture locals by reference, which works because deliver() runs them before it
// returns. The command must hold all that its kind reads, such as seven numbers for DevInfo.
bool ScriptPlayer::play(const ScriptCommand& c)
{
    const auto& n = c.numbers;
    switch (c.kind) {
    case ScriptCommand::None:
        break;
    case ScriptCommand::Plug:
    case ScriptCommand::Attach: {
        const long productId = n[0];
        // An optional second number overrides the open type derived from the product id. Attaching
        // comes before the callback, so a handler that asks for devices from onDeviceChanged finds
        // the receiver there; Attach itself makes no callback.
        m_driver.attach(productId, n.size() > 1 ? int(n[1]) : DriverScript::openTypeOf(productId));
        if (c.kind == ScriptCommand::Plug)
            m_driver.deliver([&](IVelloEventHandler& h) { h.onDeviceChanged(DeviceIn, int(productId)); });
        break;
    }
    case ScriptCommand::Unplug: {
        // Detached first, so a handler that asks during the callback sees no device and a closed
        // driver.
        const long productId = m_driver.detach();
        m_driver.deliver([&](IVelloEventHandler& h) { h.onDeviceChanged(DeviceOut, int(productId)); });
        break;
    }
    case ScriptCommand::Gateway:
        m_driver.deliver([&](IVelloEventHandler& h) { h.onGatewayStatus(eGatewayStatus(n[0])); });
        break;
    case ScriptCommand::GatewayError:
        m_driver.deliver([&](IVelloEventHandler& h) { h.onGatewayError(eQuaselError(n[0])); });
        break;
    case ScriptCommand::Online: {
        uint8_t online[kNodes];
        std::memcpy(online, c.bytes.data(), kNodes);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onOnlineStatus(online); });
        break;
    }
    case ScriptCommand::NodeStatus: {
        node_status status{};
        status.node = static_cast<uint8_t>(n[0]);
        status.status = static_cast<uint8_t>(n[1]);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onNodeStatus(status); });
        break;
    }
    case ScriptCommand::Sample: {
        const pen_info sample = makeSample(n[1], n[2], n[3]);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onMassData(int(n[0]), sample); });
        break;
    }
    case ScriptCommand::Stroke: {
        for (const auto& point : c.points) {
            const pen_info sample = makeSample(point.first, point.second, 1);
            m_driver.deliver([&](IVelloEventHandler& h) { h.onMassData(int(n[0]), sample); });
        }
        // The last point is sent again with state 0, so two points make three samples. At least
        // one point is required.
        const pen_info lift = makeSample(c.points.back().first, c.points.back().second, 0);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onMassData(int(n[0]), lift); });
        break;
    }
    case ScriptCommand::Scribble:
        return scribble(int(n[0]), int(n[1]), n[2]);
    case ScriptCommand::Page: {
        page_info page{};
        page.current = static_cast<uint8_t>(n[1]);
        page.count = static_cast<uint8_t>(n[2]);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onMassShowPage(int(n[0]), page); });
        break;
    }
    case ScriptCommand::Answer:
        m_driver.deliver([&](IVelloEventHandler& h) { h.onVoteAnswer(int(n[0]), int(n[1])); });
        break;
    case ScriptCommand::ExitVote: {
        uint8_t answers[kNodes];
        std::memcpy(answers, c.bytes.data(), kNodes);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onExitVote(answers); });
        break;
    }
    case ScriptCommand::MultiVote: {
        st_option_packet packet{};
        packet.node = static_cast<uint8_t>(n[0]);
        std::memcpy(packet.options, c.bytes.data(), sizeof packet.options);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onExitVoteMulit(packet); });
        break;
    }
    case ScriptCommand::DevInfo: {
        st_device_info info{};
        for (int i = 0; i < 4; ++i)
            info.version[i] = static_cast<uint8_t>(n[i]);
        info.customid = static_cast<uint8_t>(n[4]);
        info.classid = static_cast<uint8_t>(n[5]);
        info.deviceid = static_cast<uint8_t>(n[6]);
        m_driver.deliver([&](IVelloEventHandler& h) { h.onDeviceInfo(info); });
        break;
    }
    case ScriptCommand::DevNum:
        m_driver.deliver(
            [&](IVelloEventHandler& h) { h.onSetDeviceNum(int(n[0]), int(n[1]), int(n[2]), int(n[3])); });
        break;
    case ScriptCommand::KeyPress:
        m_driver.deliver([&](IVelloEventHandler& h) { h.onKeyPress(int(n[0])); });
        break;
    case ScriptCommand::Sleep:
        return m_driver.sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(n[0]));
    case ScriptCommand::Wait: {
        const auto result = m_driver.waitForCall(c.call, n[0], std::chrono::milliseconds(kWaitLimitMs));
        if (result == ReceiverDriver::WaitResult::TimedOut)
            m_driver.note("wait " + c.call + " timed out; script stopped");
        // A stop ends the script without a note; only a timeout is logged.
        return result == ReceiverDriver::WaitResult::Done;
    }
    }
    return true;
}

// Pens 0..pens-1 each write perSecond samples a second, paced by the clock like a receiver
// relaying live pens. A late thread catches up in a burst, as a receiver's buffer of a quarter
// second allows; when the handlers keep it later than that, the samples of the ticks beyond the
// buffer are dropped, as a receiver's radio would drop them. The counts are noted in the log.
bool ScriptPlayer::scribble(int pens, int perSecond, long durationMs)
{
    using Clock = std::chrono::steady_clock;
    // perSecond must be above zero. At 200 a second the period is 5,000,000 ns, 1500 ms make 300
    // ticks and the buffer holds 50; the lower bound of 1 matters below 4 a second.
    const auto period = std::chrono::nanoseconds(1000000000LL / perSecond);
    const long long ticks = static_cast<long long>(durationMs) * perSecond / 1000;
    const long long buffered = std::max(1, perSecond / 4);
    const auto start = Clock::now();
    long long sent = 0;
    long long dropped = 0;
    for (long long tick = 0; tick < ticks; ++tick) {
        // Counted from the start rather than from the previous tick, so lateness does not add up.
        const auto due = start + tick * period;
        if (!m_driver.sleepUntil(due))
            return false;
        const long long behind = (Clock::now() - due) / period;
        if (behind > buffered) {
            // With 50 buffered and 60 behind, 10 ticks are skipped and the backlog of 50 goes out
            // without sleeping. The cap keeps ticks past the end of the run out of the dropped
            // count.
            const long long skipped = std::min(behind - buffered, ticks - tick);
            dropped += skipped * pens;
            tick += skipped;
            if (tick >= ticks)
                break;
        }
        const bool lift = tick % kScribbleStrokeLength == kScribbleStrokeLength - 1;
        for (int pen = 0; pen < pens; ++pen) {
            // x stays within 1000 to 20999 and y within 1000 to 14999, inside the driver's width()
            // and height(). Pen 2 at tick 10 is at 1670, 1450.
            const long x = 1000 + (pen * 300 + tick * 7) % 20000;
            const long y = 1000 + (pen * 200 + tick * 5) % 14000;
            const pen_info sample = makeSample(x, y, lift ? 0 : 1);
            m_driver.deliver([&](IVelloEventHandler& h) { h.onMassData(pen, sample); });
        }
        sent += pens;
    }
    m_driver.note("scribble sent " + std::to_string(sent) + " dropped " + std::to_string(dropped));
    return true;
}
