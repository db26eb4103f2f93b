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

    const QString profile = QDir::homePath() + QStringLiteral("/.cache/vello_player/player_data");
    QCefGlobalSettings settings;
    settings.setNoSandbox(true);
    settings.setUserDataPath(profile);
    settings.setCachePath(profile + QStringLiteral("/cache"));
    settings.setLogFile(profile + QStringLiteral("/console.log"));
    settings.addCommandLineSwitch(QStringLiteral("--disable-gpu"), QString());
    const int result = QCefInit(argc, argv, settings);
    if (result >= 0)
        return result;

    QApplication app(argc, argv);
    VloPageQueryHandler::install();

    MainWidget window;
    window.setGeometry(MainWidget::windowGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
    window.show();
    QCefBindApp(&app);
    window.openTraceFile(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
