#pragma once

#include <QByteArray>

// An environment variable set for a scope: the value it had before comes back when the scope ends,
// or the variable goes again when it had none. A test that unset it instead would drop what the
// test environment gave it (a sanitizer build's longer bounds, say) for the rest of the program.
class VloScopedEnv
{
public:
    VloScopedEnv(const char* name, const QByteArray& value);
    ~VloScopedEnv();

    VloScopedEnv(const VloScopedEnv&) = delete;
    VloScopedEnv& operator=(const VloScopedEnv&) = delete;

private:
    const QByteArray m_name;
    const bool m_hadValue;
    const QByteArray m_earlierValue;
};
