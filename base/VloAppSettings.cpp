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
    QVariant value = settings.value(key, defaultValue);
    // The INI reader turns an unquoted text with commas into a list; these settings are single
    // texts, so the commas are put back.
    if (value.type() == QVariant::StringList)
        value = value.toStringList().join(QLatin1Char(','));
    // An empty value counts as unset: an empty database key would leave the file unencrypted.
    if (defaultValue.isValid() && value.toString().isEmpty())
        return defaultValue;
    return value;
}

void VloAppSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
}
