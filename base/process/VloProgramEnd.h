#pragma once

#include <functional>

// How the suite's programs end, whoever ends them: the program itself (main returns) or a
// library that calls exit() (Qt's xcb plugin does, with 1, when the X connection breaks). Either
// way the program's services stop first, within their own bounds. When a thread of the program
// is still inside the database or writing a file after that, the process ends with _exit and the
// same status: the libraries' exit handlers (libcrypto's, which frees the locks the database's
// cipher takes) and the destructors of static objects would otherwise tear down what that thread
// is using. An exit() that comes while the application object still lives comes from a library
// in the middle of the program's run: it ends with _exit too, as Qt's own objects are still in
// use then. The first thread to end the program does it; another thread that calls exit()
// meanwhile (Xlib does, on its own connection) waits for that end instead of running the
// libraries' exit handlers beside it.
namespace VloProgramEnd {

// Stops the program's services within their bounds; true when no thread of theirs runs any more.
using Stop = std::function<bool()>;

// Sets the program's stop and registers the exit hook. Exit handlers run in the reverse order of
// their registration, so the hook runs ahead of every handler registered before it: install it
// once the application object and the services are up, which loads the libraries that matter
// (the platform plugin; the database's cipher, which registers libcrypto's handler). A library
// loaded later that registers a handler of its own would run ahead of the hook; calling install
// again (with the same stop) registers the hook once more, ahead of those. The stop runs once,
// however often the hook was registered.
void install(Stop stop);

// The program's own end: runs the stop (once; a later exit() does not run it again) and returns
// `status` for main to return; ends the process at once with `status` when a thread is still
// inside, the log and the standard streams flushed.
int finish(int status);

} // namespace VloProgramEnd
