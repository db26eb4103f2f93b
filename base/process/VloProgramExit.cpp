// Linked into a program (never into a library), this exit takes the place of the C library's for
// every caller in the process: the program's own code, and the libraries that call exit()
// themselves (Qt's xcb plugin and Xlib when the X connection breaks), which reach it through
// their PLT once the program exports it (the VloProgramExit target's link option). glibc would
// otherwise hand one exit handler to each caller, so that several threads calling exit() at once
// run the libraries' handlers beside the program's stop and its storage thread.
#include "VloProgramEnd.h"

extern "C" void exit(int status) noexcept
{
    VloProgramEnd::exit(status);
}
