#pragma once

#include <chrono>
#include <functional>

// How the suite's programs end, whoever ends them: the program itself (main returns) or a
// library that calls exit() (Qt's xcb plugin does, with 1, when the X connection breaks; Xlib
// does on its own connection). Either way the program's services stop first, within their own
// bounds. When a thread of the program is still inside the database or writing a file after
// that, the process ends with _exit and the same status: the libraries' exit handlers
// (libcrypto's, which frees the locks the database's cipher takes) and the destructors of static
// objects would otherwise tear down what that thread is using. An exit() that comes while the
// application object still lives comes from a library in the middle of the program's run: it
// ends with _exit too, as Qt's own objects are still in use then.
//
// The programs take every exit() call of the process (see VloProgramExit.cpp, which a program
// links), so this holds however many threads call exit(), and whenever: the first of them, or
// finish(), owns the end and runs the stop; any other waits for the end the owner brings, and
// once the stop's bound and the libraries' time after it have passed, ends the process itself
// with the owner's status. No caller runs the libraries' exit handlers beside the stop.
namespace VloProgramEnd {

// Stops the program's services within their bounds; true when no thread of theirs runs any more.
using Stop = std::function<bool()>;

// Sets the program's stop and the longest it takes; an exit() from then on runs it first.
void install(Stop stop, std::chrono::milliseconds bound);

// The program's own end: runs the stop (once; a later exit() does not run it again) and returns
// `status` for main to return; ends the process at once with `status` when a thread is still
// inside, the log and the standard streams flushed.
int finish(int status);

// What every exit() of a program that links VloProgramExit.cpp does.
[[noreturn]] void exit(int status);

} // namespace VloProgramEnd
