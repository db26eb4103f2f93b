/*
 * Keeps extra Chromium switches in call order; repeated names are kept too.
 */
#include "QCefGlobalSettings.h"

void QCefGlobalSettings::addCommandLineSwitch(const QString& name, const QString& value)
{
    m_switches.append({name, value});
}
