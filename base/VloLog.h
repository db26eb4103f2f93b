#pragma once

#include "Singleton.h"
#include "VloSysBaseGlobal.h"

class QString;
class VloLoggerInterFace;

// printf-style front end of the log writer. Each call formats into its own 4096-character
// buffer (longer messages are cut) and hands the text on; time, level and line end are the
// writer's business.
class VLO_SYSBASE_EXPORT VloLog : public Singleton<VloLog>
{
    friend class Singleton<VloLog>;

public:
    static constexpr int kBufferSize = 4096;

    void init(QString& configPath);
    void logDebug(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
    void logInfo(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
    void logError(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);

protected:
    VloLog();
    ~VloLog();

private:
    VloLoggerInterFace* m_logger = nullptr;
};

VLO_SINGLETON_EXTERN(VloLog)
