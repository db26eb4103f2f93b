#pragma once

#include <QByteArray>

// Puts a pipe in place of this process's standard output while it lives, so a test reads what
// the code under test writes there.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();

    // All bytes written since the last call.
    QByteArray take();

private:
    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
};
