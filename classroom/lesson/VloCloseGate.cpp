/*
 * Lets a caller drop late work and log it in one step; an open gate neither formats nor logs
 * anything.
 */
#include "VloCloseGate.h"

#include "VloLog.h"

#include <cstdarg>
#include <cstdio>

bool VloCloseGate::drops(const char* dropped, ...) const
{
    if (!m_shut)
        return false;
    char text[VloLog::kBufferSize];
    va_list arguments;
    va_start(arguments, dropped);
    std::vsnprintf(text, sizeof text, dropped, arguments);
    va_end(arguments);
    VloLog::instance()->logInfo("lesson: the window is closing: %s", text);
    return true;
}
