#pragma once

#include "VloWidgetGlobal.h"

#include <QString>
#include <QUrl>

// Where the newer installer is downloaded from: the update host (setting "UpdateHost" of
// "vellopen.ini", an http or https address) followed by "/win/" and the installer's file name
// that the update check stored as "setupName" in "update.ini". Both come from outside the
// program, so only a plain web address and a bare file name are accepted.
class VLO_WIDGET_EXPORT VloUpdateDownload
{
public:
    // The download folder itself when "setupName" is empty or missing. Invalid when the host is
    // not a plain http or https address or the name is not a bare file name.
    static QUrl downloadUrl();

    // The folder address "<host>/win/"; invalid for a host that is not a plain web address.
    static QUrl folderUrl(const QString& host);
    // A name without folder parts, "..", query, fragment, scheme or escapes.
    static bool isBareFileName(const QString& name);
    static QString updateFilePath();
};
