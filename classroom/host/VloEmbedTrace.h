#pragma once

#include <QString>

// An opt-in trace of the embedded child window's geometry traffic: the child's ConfigureNotify
// and ConfigureRequest events, the host's and container's geometry changes and the commands
// written to the child, each with the milliseconds since the first line. Set VLO_EMBED_TRACE to
// a non-empty value to have it on standard error; off by default.
class VloEmbedTrace
{
public:
    static bool enabled();
    static void note(const QString& line);
};
