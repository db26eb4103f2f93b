#pragma once

#include "VloSysBaseGlobal.h"

#include <QString>

// The application folder: where the settings files, the database files, the log configuration
// and the handwriting storage tree live. It is the running executable's folder (also before the
// application object exists); tests point it at a temporary folder so they never write beside
// the real executables.
class VLO_SYSBASE_EXPORT VloAppDir
{
public:
    // Forward slashes, no trailing slash.
    static QString path();
    // An empty text returns to the executable's folder.
    static void setOverride(const QString& folder);
};
