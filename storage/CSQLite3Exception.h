#pragma once

// The one error type of the SQLite layer. The message reads "<code name>[<code>]: <detail>".
class CSQLite3Exception
{
public:
    // The code the layer uses for errors it detects itself.
    static constexpr int kLayerError = 1000;

    // detail may be null. With releaseDetail set, a given detail was allocated by SQLite and is
    // released here.
    CSQLite3Exception(int code, const char* detail, bool releaseDetail = false);
    CSQLite3Exception(const CSQLite3Exception& other);
    CSQLite3Exception& operator=(const CSQLite3Exception&) = delete;
    virtual ~CSQLite3Exception();

    int code() const { return m_code; }
    const char* message() const { return m_message; }

    static const char* codeName(int code);

private:
    int m_code;
    char* m_message;
};
