#include "VloEmbedTrace.h"

#include <QElapsedTimer>

#include <cstdio>

bool VloEmbedTrace::enabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("VLO_EMBED_TRACE");
    return on;
}

void VloEmbedTrace::note(const QString& line)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Straight to standard error: the message handler of the program may drop debug output.
    std::fprintf(stderr, "embed %6lld %s\n", static_cast<long long>(clock.elapsed()), qPrintable(line));
    std::fflush(stderr);
}
