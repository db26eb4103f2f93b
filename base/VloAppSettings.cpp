#include "VloAppSettings.h"

#include "VloAppDir.h"

#include <QSettings>

QString VloAppSettings::filePath()
{
    return VloAppDir::path() + QStringLiteral("/vellopen.ini");
}

QVariant VloAppSettings::value(const QString& key, const QVariant& defaultValue)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

void VloAppSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
}
