// Another X client beside the board, for the host's tests:
//
//   xclient ping WINDOW toplevels N
//       maps N top-level windows, one after another, while pinging WINDOW
//   xclient ping WINDOW nested W H TIMES
//       makes a window with W subwindows of H subwindows each and maps and unmaps it TIMES times,
//       while pinging WINDOW
//     then prints "kept" and keeps the windows until its standard input closes: windows that go
//     while the board shows under them send it an Expose for every piece they uncover, and Qt
//     merges those one rectangle at a time (thousands kept a sanitizer build's board busy for
//     minutes under load), so the test lets them go once the board is hidden
//   xclient keep toplevels N | keep nested W H
//       maps N top-level windows, or a window of W subwindows of H subwindows each, prints
//       "ready" and keeps them until its standard input closes
//   xclient hold N
//       holds the X server (no other client's request is carried out meanwhile), maps N top-level
//       windows, prints "held" and waits for a line on its standard input, for at most the tests'
//       wait bound (VloWait::kWaitMs); then lets the server go and prints "released by request"
//       or "released by the bound", and keeps the windows until its standard input closes
//   xclient stranger TITLE PID
//       maps a top-level window titled TITLE whose _NET_WM_PID claims PID, prints "window ID" and
//       keeps it until its standard input closes
//
// A ping is a _NET_WM_PING client message to WINDOW (a Qt window answers it on its GUI thread);
// each is sent when the last came back, and its round trip printed as "ping MS". The pings go on
// for a while after the windows are done, as the board may only then be busy with them. A ping
// not answered within the tests' wait bound (VloWait::kWaitMs) ends the program with "ping lost" and exit
// code 1.
#include "VloWait.h"
#include "VloWindowPing.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPingsAfter = 20;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_window_t makeWindow(xcb_connection_t* c, xcb_window_t parent, int x, int y, int size)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, int16_t(x), int16_t(y), uint16_t(size),
                      uint16_t(size), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return window;
}

// Waits until the server has carried out every request sent so far.
void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void makeTopLevels(xcb_connection_t* c, int count)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = makeWindow(c, root, (i * 7) % 1000, (i * 3) % 700, 20);
        xcb_map_window(c, window);
        if (i % 100 == 99)
            sync(c);
    }
    sync(c);
}

// A top-level window, still unmapped, with `width` mapped subwindows of `height` each.
xcb_window_t makeNested(xcb_connection_t* c, int width, int height)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t top = makeWindow(c, root, 0, 0, 400);
    for (int i = 0; i < width; ++i) {
        const xcb_window_t middle = makeWindow(c, top, i % 20, i / 20, 100);
        for (int j = 0; j < height; ++j)
            xcb_map_window(c, makeWindow(c, middle, j % 10, j / 10, 10));
        xcb_map_window(c, middle);
    }
    sync(c);
    return top;
}

void mapNested(xcb_connection_t* c, int width, int height, int times)
{
    const xcb_window_t top = makeNested(c, width, height);
    for (int i = 0; i < times; ++i) {
        xcb_map_window(c, top);
        sync(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xcb_unmap_window(c, top);
        sync(c);
    }
}

void waitForInputEnd()
{
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

int runPings(xcb_window_t target, const std::vector<std::string>& work)
{
    VloWindowPing pinger;
    xcb_connection_t* mapper = xcb_connect(nullptr, nullptr);
    if (!pinger.isValid() || xcb_connection_has_error(mapper))
        return 2;

    // The board answers before any window comes.
    if (pinger.ping(target, VloWait::kWaitMs) < 0) {
        std::printf("ping lost\n");
        return 1;
    }
    std::atomic_bool done{false};
    std::thread windows([&] {
        if (work.at(0) == "toplevels")
            makeTopLevels(mapper, std::stoi(work.at(1)));
        else
            mapNested(mapper, std::stoi(work.at(1)), std::stoi(work.at(2)), std::stoi(work.at(3)));
        done = true;
    });
    int code = 0;
    int after = 0;
    while (after < kPingsAfter) {
        const qint64 ms = pinger.ping(target, VloWait::kWaitMs);
        if (ms < 0) {
            std::printf("ping lost\n");
            code = 1;
            break;
        }
        std::printf("ping %lld\n", static_cast<long long>(ms));
        if (done)
            ++after;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    windows.join();
    if (code == 0) {
        std::printf("kept\n");
        std::fflush(stdout);
        waitForInputEnd();
    }
    std::fflush(stdout);
    xcb_disconnect(mapper);
    return code;
}

int runKeep(const std::vector<std::string>& work)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    if (work.at(0) == "toplevels") {
        makeTopLevels(c, std::stoi(work.at(1)));
    } else {
        xcb_map_window(c, makeNested(c, std::stoi(work.at(1)), std::stoi(work.at(2))));
        sync(c);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    waitForInputEnd();
    xcb_disconnect(c);
    return 0;
}

int runHold(int count)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_grab_server(c);
    makeTopLevels(c, count);
    std::printf("held\n");
    std::fflush(stdout);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const bool asked = ::poll(&input, 1, VloWait::kWaitMs) == 1;
    xcb_ungrab_server(c);
    sync(c);
    std::printf("released by %s\n", asked ? "request" : "the bound");
    std::fflush(stdout);
    waitForInputEnd();
    xcb_disconnect(c);
    return 0;
}

int runStranger(const char* title, uint32_t pid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = makeWindow(c, root, 0, 0, 100);
    const uint8_t length = uint8_t(std::strlen(title));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                        title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                        length, title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    xcb_map_window(c, window);
    sync(c);
    std::printf("window %u\n", window);
    std::fflush(stdout);
    waitForInputEnd();
    xcb_disconnect(c);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "ping" && (args[2] == "toplevels" || args.size() >= 6))
        return runPings(xcb_window_t(std::stoul(args[1])),
                        std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() >= 3 && args[0] == "keep" && (args[1] == "toplevels" || args.size() >= 4))
        return runKeep(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() == 2 && args[0] == "hold")
        return runHold(std::stoi(args[1]));
    if (args.size() == 3 && args[0] == "stranger")
        return runStranger(args[1].c_str(), uint32_t(std::stoul(args[2])));
    std::fprintf(stderr, "usage: xclient ping WINDOW toplevels N | ping WINDOW nested W H TIMES | "
                         "keep toplevels N | keep nested W H | hold N | stranger TITLE PID\n");
    return 2;
}
