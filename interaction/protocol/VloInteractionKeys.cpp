/*
 * Reads the launch token from the application settings, handing over the shipped value as the
 * default.
 */
#include "VloInteractionKeys.h"

#include "VloAppSettings.h"

namespace VloInteractionKeys {

QString launchToken()
{
    return VloAppSettings::value(QStringLiteral("LaunchToken"), QString::fromLatin1(kLaunchTokenDefault))
        .toString();
}

} // namespace VloInteractionKeys
