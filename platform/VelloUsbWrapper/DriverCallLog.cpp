/*
 * Appends stamped lines to a log file that is opened once and shared under a mutex. When the file
 * cannot be opened, the failure goes to stderr and later writes do nothing.
 */
#include "DriverCallLog.h"

#include <chrono>
#include <ctime>

DriverCallLog::DriverCallLog(const std::string& path)
{
    if (!path.empty())
        m_file = std::fopen(path.c_str(), "a");
    if (!path.empty() && !m_file)
        std::fprintf(stderr, "VelloUsbWrapper: cannot open the call log %s\n", path.c_str());
}

DriverCallLog::~DriverCallLog()
{
    if (m_file)
        std::fclose(m_file);
}

void DriverCallLog::write(const std::string& text)
{
    if (!m_file)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Microseconds within the current second: 345 is printed as 000345 by %06ld.
    const long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
    std::tm local{};
    // Fills a buffer of this call, unlike localtime, so stamping needs no lock.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);

    std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(m_file, "%s.%06ld %s\n", stamp, micros, text.c_str());
    std::fflush(m_file);
}
