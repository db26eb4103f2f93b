/*
 * Builds the installer's address in two checked steps: the host setting becomes a folder address,
 * then the stored file name is appended to its path. A refused host ends the work before
 * update.ini is read. Refusals come back as an invalid QUrl, so a caller has to test isValid()
 * before using the result.
 */
#include "VloUpdateDownload.h"

#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloLog.h"

#include <QSettings>

namespace {
const QString kFolderPath = QStringLiteral("/win/");
} // namespace

QUrl VloUpdateDownload::downloadUrl()
{
    const QUrl folder = folderUrl(VloAppSettings::value(QStringLiteral("UpdateHost")).toString());
    if (!folder.isValid())
        return QUrl();
    const QString name = QSettings(updateFilePath(), QSettings::IniFormat)
                             .value(QStringLiteral("setupName"))
                             .toString()
                             .trimmed();
    // Tested before isBareFileName(), which refuses an empty name and would turn this case into a
    // logged error.
    if (name.isEmpty())
        return folder;
    if (!isBareFileName(name)) {
        // The name itself is not logged: it may hold line breaks.
        VloLog::instance()->logError("update: the installer name in update.ini is not a bare file name");
        return QUrl();
    }
    QUrl url(folder);
    url.setPath(folder.path() + name, QUrl::DecodedMode);
    return url;
}

QUrl VloUpdateDownload::folderUrl(const QString& host)
{
    const QUrl base(host.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment())
        return QUrl();
    // Trailing slashes go first because kFolderPath brings its own: "/app//" becomes "/app" and
    // then "/app/win/", and an empty path becomes "/win/".
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl folder(base);
    folder.setPath(path + kFolderPath);
    return folder;
}

bool VloUpdateDownload::isBareFileName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b.exe" fails as well as "..", while
    // "setup-1.2.exe" passes.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        switch (c.unicode()) {
        case '/':
        case '\\':
        case ':':
        case '?':
        case '#':
        case '%':
            return false;
        default:
            break;
        }
    }
    return true;
}

QString VloUpdateDownload::updateFilePath()
{
    return VloAppDir::path() + QStringLiteral("/update.ini");
}
