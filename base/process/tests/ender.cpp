// Ends the way its first argument names, with the end hook installed, and says on standard output
// what ran: "stop" for the program's stop, "handler" for an exit handler registered before the
// hook (a library's), "late handler" for one registered after it.
//   library-exit     exit(3) while the application object lives, the stop done
//   library-exit-busy the same, a thread of the stop still running
//   return           main returns 5 through finish(), the stop done
//   return-busy      the same, a thread of the stop still running
#include "VloProgramEnd.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void say(const char* what)
{
    std::printf("%s\n", what);
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* how = argc > 1 ? argv[1] : "";
    std::atexit([] { say("handler"); });
    const bool busy = std::strstr(how, "busy") != nullptr;
    {
        QCoreApplication app(argc, argv);
        VloProgramEnd::install([busy] {
            say("stop");
            return !busy;
        });
        // Registered twice, as a program does once its later libraries are loaded: it acts once.
        VloProgramEnd::install([busy] {
            say("stop");
            return !busy;
        });
        if (std::strncmp(how, "library-exit", 12) == 0)
            std::exit(3);
    }
    std::atexit([] { say("late handler"); });
    return VloProgramEnd::finish(5);
}
