#pragma once

#include <QtGlobal>

#if defined(VLO_LOGGER_LIBRARY)
#define VLO_LOGGER_EXPORT Q_DECL_EXPORT
#else
#define VLO_LOGGER_EXPORT Q_DECL_IMPORT
#endif

class QString;
class VloLoggerSink;

// Log writer behind the base services' log front end. Each call writes one time-stamped line.
// Until init() names a usable configuration, lines go to standard error; so do all lines when the
// configured log is no regular file (a FIFO, a device), and a line that the log file cannot take.
class VLO_LOGGER_EXPORT VloLoggerInterFace
{
public:
    VloLoggerInterFace();
    ~VloLoggerInterFace();
    VloLoggerInterFace(const VloLoggerInterFace&) = delete;
    VloLoggerInterFace& operator=(const VloLoggerInterFace&) = delete;

    // Reads a log4j/Log4Qt style properties file: the root logger's level and the file of its
    // file appender with that appender's MaxFileSize (10 MB when absent or unreadable); a full
    // file is moved to "<file>.1". A missing or broken file keeps standard error and the DEBUG
    // level.
    void init(const QString& configPath);

    void logDebug(const char* text);
    void loginfo(const char* text);
    void logError(const char* text);

private:
    VloLoggerSink* m_sink;
};
