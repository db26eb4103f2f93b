#pragma once

#include "VloSysBaseGlobal.h"

#include <QString>
#include <QVariant>

// Top-level keys of "vellopen.ini" in the application folder. Secrets (database keys, the launch
// token, the update host) are read here where they are used, with the shipped values as
// defaults; they are never logged.
class VLO_SYSBASE_EXPORT VloAppSettings
{
public:
    static QString filePath();
    // An empty value gives the default; an unquoted value with commas reads as one text.
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    static void setValue(const QString& key, const QVariant& value);
};
