#pragma once

#include <string>

// Reads a script line by line from a file or a FIFO. A FIFO is read as it is fed and ends when
// its last writer closes it. Every blocking read can be cut short from another thread.
class ScriptReader
{
public:
    ScriptReader();
    ~ScriptReader();
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    // False when the file cannot be opened (the reason is in errorText()).
    bool open(const std::string& path);
    // The next line without its end; false at the end of the script or after interrupt().
    bool readLine(std::string& line);
    // Makes a pending and every later readLine() return false. Safe from any thread.
    void interrupt();

    std::string errorText() const { return m_error; }

private:
    bool fill();

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_buffer;
    bool m_eof = false;
    std::string m_error;
};
