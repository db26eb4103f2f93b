// Vellopen_Sub: the render (and other) sub-process of the embedded browser. Qt WebEngine starts
// it with a "--type=" switch; anything else ends at once with 0. The page side of the browser
// (query function, focus notice, performance-test functions) is in scripts/, injected into every
// frame by the browser library.
#include "VloParentDeath.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>

namespace QtWebEngineCore {
// Qt WebEngine's own sub-process entry, exported by its core library.
int processMain(int argc, const char** argv);
} // namespace QtWebEngineCore

int main(int argc, char** argv)
{
    bool subProcess = false;
    for (int i = 1; i < argc && !subProcess; ++i)
        subProcess = std::strncmp(argv[i], "--type=", 7) == 0;
    if (!subProcess)
        return 0;
    // A render process has nothing to keep once the program that shows its pages is gone.
    if (!VloParentDeath::follow(SIGKILL))
        return 0;
    QCoreApplication application(argc, argv);
    const int code = QtWebEngineCore::processMain(argc, const_cast<const char**>(argv));
    return code < 0 ? 0 : code;
}
