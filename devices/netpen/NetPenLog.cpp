/*
 * Formats each message on the calling thread's stack, so that concurrent calls share no buffer,
 * and hands the finished text to the writer.
 */
#include "NetPenLog.h"

#include <VloLoggerInterFace.h>

#include <cstdarg>
#include <cstdio>

namespace {

void formatInto(char (&buffer)[NetPenLog::kBufferSize + 1], const char* format, va_list args)
{
    // vsnprintf counts the closing null in the size it gets, so 4096 characters fit.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
}

} // namespace

NetPenLog* NetPenLog::instance()
{
    // The language runs this initialisation once, even when several threads ask first.
    static NetPenLog* const log = new NetPenLog;
    return log;
}

NetPenLog::NetPenLog() : m_logger(new VloLoggerInterFace) {}

void NetPenLog::init(QString& configPath)
{
    m_logger->init(configPath);
}

void NetPenLog::logDebug(const char* format, ...)
{
    char buffer[kBufferSize + 1] = {};
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    m_logger->logDebug(buffer);
}

void NetPenLog::logError(const char* format, ...)
{
    char buffer[kBufferSize + 1] = {};
    va_list args;
    va_start(args, format);
    formatInto(buffer, format, args);
    va_end(args);
    m_logger->logError(buffer);
}
