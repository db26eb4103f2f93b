/*
 * Starts the player for the file named by the first argument and ends at once without one. The
 * browser is set up before the Qt application and may end the process there with its own exit
 * code; otherwise the window is shown, given the file, and the event loop runs.
 */
#include "MainWidget.h"
#include "QCefGlobalSettings.h"
#include "QCefInit.h"
#include "VloPageQueryHandler.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 0;

    // The browser's profile, cache and page console log lie under the user's home.
    const QString profile = QDir::homePath() + QStringLiteral("/.cache/vello_player/player_data");
    QDir().mkpath(profile);
    QCefGlobalSettings settings;
    settings.setNoSandbox(true);
    settings.setRemoteDebug(true);
    settings.setLogSeverity(2);
    settings.setUserDataPath(profile + QStringLiteral("/data"));
    settings.setCachePath(profile + QStringLiteral("/cache"));
    settings.setLogFile(profile + QStringLiteral("/web-console.log"));
    settings.addCommandLineSwitch(QStringLiteral("--disable-gpu"), QString());
    const int result = QCefInit(argc, argv, settings);
    if (result >= 0)
        return result;

    QApplication app(argc, argv);
    VloPageQueryHandler::install();

    MainWidget window;
    // Must come before show(): the window's first resize fixes the size of the browser view for
    // good.
    window.setGeometry(MainWidget::windowGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();
    QCefBindApp(&app);
    window.openTraceFile(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
