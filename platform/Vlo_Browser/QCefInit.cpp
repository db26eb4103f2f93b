/*
 * Prepares the process for Qt WebEngine, mostly through environment variables, so it has to run
 * before the engine starts and reads them. The folder of the executable is found first, because
 * both the render program and the settings file are looked up there. The settings object is then
 * handed to CefContext, which also deletes the remaining views when the bound application is about
 * to quit.
 */
#include "QCefInit.h"

#include "CefContext.h"
#include "QCefGlobalSettings.h"
#include "VloParentDeath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QWebEngineUrlScheme>

namespace {

// Before the application object exists, the application folder is the executable's folder.
QString applicationFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // The canonical path resolves the link to the real executable, and absolutePath() then drops
    // the file name.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

// Gives a switch one spelling whatever dashes the caller used: "no-proxy-server" and
// "--no-proxy-server" both become "--no-proxy-server", and a value follows after "=".
QString switchText(QString name, const QString& value)
{
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    QString text = QStringLiteral("--") + name;
    if (!value.isEmpty())
        text += QLatin1Char('=') + value;
    return text;
}

void appendSwitches(const QCefGlobalSettings& settings)
{
    // Switches already in the environment stay in front, and an equal text is not added twice. The
    // whole text is compared, so "--a=1" and "--a=2" are both kept.
    QStringList flags = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto& entry : settings.commandLineSwitches()) {
        const QString text = switchText(entry.first, entry.second);
        if (text != QLatin1String("--") && !flags.contains(text))
            flags.append(text);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
}

void pointAtRenderProcess(const QString& folder)
{
    const QFileInfo program(folder + QStringLiteral("/Vellopen_Sub"));
    if (program.isFile() && program.isExecutable()) {
        qputenv("QTWEBENGINEPROCESS_PATH", program.absoluteFilePath().toLocal8Bit());
        return;
    }
    qCritical("Vlo_Browser: render process %s is missing; Qt WebEngine's own helper renders the pages",
              qPrintable(program.absoluteFilePath()));
}

// Remote debugging listens on 127.0.0.1 only, and only with a port in the settings file.
void setRemoteDebugging(const QCefGlobalSettings& settings, const QString& folder)
{
    // An inherited value is dropped first, so each early exit below leaves debugging off.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (!settings.remoteDebug())
        return;
    const QSettings ini(folder + QStringLiteral("/vellopen.ini"), QSettings::IniFormat);
    bool ok = false;
    const int port = ini.value(QStringLiteral("RemoteDebugPort")).toInt(&ok);
    // A missing or non-numeric entry clears ok; ports 1 to 65535 are accepted.
    if (ok && port > 0 && port < 65536)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(port));
}

void registerClientScheme()
{
    const QByteArray name("client");
    // An unknown name yields a scheme with an empty name, so a second call stops here instead of
    // registering again.
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

int QCefInit(int, char**, const QCefGlobalSettings& settings)
{
    const QString folder = applicationFolder();
    if (settings.noSandbox())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    appendSwitches(settings);
    pointAtRenderProcess(folder);
    // The render processes end with this program (they check the parent it names).
    VloParentDeath::announce();
    setRemoteDebugging(settings, folder);
    registerClientScheme();
    // Qt honours this attribute only when it is set before the application object is created.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CefContext::instance().setSettings(settings);
    return -1;
}

void QCefBindApp(QCoreApplication* application)
{
    QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                     [] { CefContext::instance().releaseViews(); });
}
