#pragma once

class QString;
class VloLoggerInterFace;

// The pen server's own printf-style front end of the log writer: each call formats into a
// zeroed 4096-character buffer (longer text is cut) and hands the text on. Until init() names a
// configuration, the writer's default (standard error) applies.
class NetPenLog
{
public:
    static constexpr int kBufferSize = 4096;

    // Created on first use and never destroyed, so pool threads still logging while the
    // process exits find it.
    static NetPenLog* instance();

    void init(QString& configPath);
    void logDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logError(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    NetPenLog();
    NetPenLog(const NetPenLog&) = delete;
    NetPenLog& operator=(const NetPenLog&) = delete;

    VloLoggerInterFace* m_logger;
};
