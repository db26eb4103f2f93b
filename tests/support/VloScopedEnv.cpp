/*
 * Overrides an environment variable and restores it on destruction, telling an empty earlier value
 * from an unset one.
 */
#include "VloScopedEnv.h"

#include <QtGlobal>

VloScopedEnv::VloScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_hadValue(qEnvironmentVariableIsSet(name)), m_earlierValue(qgetenv(name))
{
    qputenv(name, value);
}

VloScopedEnv::~VloScopedEnv()
{
    if (m_hadValue)
        qputenv(m_name.constData(), m_earlierValue);
    else
        qunsetenv(m_name.constData());
}
