#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// Appends one time-stamped line per driver call to the file named at construction, so tests
// and people can see what the program asked of the receiver. Lines are flushed at once; calls
// from several threads never interleave within a line. An empty path logs nothing.
class DriverCallLog
{
public:
    explicit DriverCallLog(const std::string& path);
    ~DriverCallLog();
    DriverCallLog(const DriverCallLog&) = delete;
    DriverCallLog& operator=(const DriverCallLog&) = delete;

    // "<local time with microseconds> <text>"
    void write(const std::string& text);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};
