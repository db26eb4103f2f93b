#include "VloSubjectFile.h"

#include "VloAppDir.h"

#include <QSettings>

namespace {
const QString kKey = QStringLiteral("ComboBox");
const QChar kSeparator = QLatin1Char(',');
} // namespace

QString VloSubjectFile::filePath()
{
    return VloAppDir::path() + QStringLiteral("/combobox.ini");
}

QStringList VloSubjectFile::read()
{
    QSettings settings(filePath(), QSettings::IniFormat);
    const QVariant value = settings.value(kKey);
    // An unquoted value holding "," is read back by QSettings as a list of its parts.
    const QString text =
        value.type() == QVariant::StringList ? value.toStringList().join(kSeparator) : value.toString();
    return text.split(kSeparator, Qt::SkipEmptyParts);
}

void VloSubjectFile::write(const QStringList& subjects)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(kKey, subjects.join(kSeparator));
}
