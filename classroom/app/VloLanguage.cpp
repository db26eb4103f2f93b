#include "VloLanguage.h"

#include "VloAppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace VloLanguage {

bool chineseWanted()
{
    return VloAppSettings::value(QStringLiteral("Language")).toString().trimmed().toInt() == 0;
}

QList<QTranslator*> install(QCoreApplication* app)
{
    QList<QTranslator*> installed;
    if (!chineseWanted())
        return installed;
    QStringList files{QStringLiteral(":/zh_CN.qm")};
    const QDir libraries(QStringLiteral(":/translations"));
    for (const QString& name : libraries.entryList({QStringLiteral("*_zh_CN.qm")}, QDir::Files, QDir::Name))
        files << libraries.filePath(name);
    // Qt's own texts (the file dialog's, the message boxes' buttons), from the system's Qt.
    files << QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath))
                 .filePath(QStringLiteral("qtbase_zh_CN.qm"));
    for (const QString& file : files) {
        auto* translator = new QTranslator(app);
        // A missing file leaves those texts in English; the start goes on.
        translator->load(file);
        app->installTranslator(translator);
        installed << translator;
    }
    return installed;
}

} // namespace VloLanguage
