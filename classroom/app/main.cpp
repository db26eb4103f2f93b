#include "CVloMessagebox.h"
#include "ISyncSaveTrails.h"
#include "MainUI.h"
#include "QCefGlobalSettings.h"
#include "QCefInit.h"
#include "VloAppFolderCheck.h"
#include "VloClassMainWindow.h"
#include "VloClassSetWidget.h"
#include "VloHandle.h"
#include "VloInteractionProcessWidget.h"
#include "VloLanguage.h"
#include "VloLeftoverProcesses.h"
#include "VloLog.h"
#include "VloPageQueryHandler.h"
#include "VloParentDeath.h"
#include "VloProgramEnd.h"
#include "VloSingleInstance.h"
#include "VloTermNotifier.h"
#include "VloUtility.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

const char kInstanceKey[] = "vlozanzanclassonlyinstance";
// The interaction program's file name in the application folder.
const char kInteractionPattern[] = "Interaction";

// The embedded browser keeps its profile, cache and page console log under the user's home.
void startBrowser(int argc, char** argv)
{
    const QString profile = QDir::homePath() + QStringLiteral("/.cache/zanzan/browser");
    QDir().mkpath(profile);
    QCefGlobalSettings settings;
    settings.setNoSandbox(true);
    settings.setRemoteDebug(true);
    settings.setLogSeverity(2);
    settings.setUserDataPath(profile + QStringLiteral("/data"));
    settings.setCachePath(profile + QStringLiteral("/cache"));
    settings.setLogFile(profile + QStringLiteral("/web-console.log"));
    settings.addCommandLineSwitch(QStringLiteral("--disable-gpu"), QString());
    settings.addCommandLineSwitch(QStringLiteral("no-proxy-server"), QString());
    QCefInit(argc, argv, settings);
    VloPageQueryHandler::install();
}

void applyStyleSheets(QApplication& app)
{
    QString style;
    QFile utility(QStringLiteral(":/qss/utility.qss"));
    if (utility.open(QIODevice::ReadOnly))
        style = QString::fromLocal8Bit(utility.readAll());
    style += ReadAllText(QStringLiteral(":/qss/basedialog.qss"));
    app.setStyleSheet(style);
}

// The services' stop: the trail queue's drain (10 s), then the trail-save thread's and the storage
// engine's ends (1 s each), and the working folders emptied.
constexpr std::chrono::milliseconds kServicesStopBound{15000};

// Stops the services; false when the trail-save thread is still inside the storage engine then
// (another program holds the database), and the program must end without its exit handlers.
bool stopServices()
{
    uninitVloHandle();
    if (!ISyncSaveTrails::instance()->isWorkerRunning())
        return true;
    VloLog::instance()->logError(
        "the program ends at once: the trail-save thread is still inside the storage engine");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    VloSingleInstance instance(QString::fromLatin1(kInstanceKey));
    if (!instance.acquire())
        return 0;

    // The platform comes from the environment (QT_QPA_PLATFORM), never from our own arguments:
    // the application sees the program path alone.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    // Qt WebEngine shares its OpenGL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(appArgc, appArgv);
    // The interaction program and the browser's processes end with this one, however it ends.
    VloParentDeath::announce();
    // SIGTERM (a session that logs out) ends the program as its exit does; until the event loop
    // runs it waits in the notifier.
    VloTermNotifier termination;
    const QString appDir = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(appDir + QStringLiteral("/plugins"));
    QDir::setCurrent(appDir);

    auto* splash = new QSplashScreen(QPixmap());
    splash->setPixmap(QPixmap(QStringLiteral(":/images/Loding.png")));
    splash->show();

    startBrowser(argc, argv);
    VloLanguage::install(&app);
    applyStyleSheets(app);
    if (!VloAppFolderCheck::isWritable(appDir)) {
        delete splash;
        qWarning("the application folder %s cannot be written", qPrintable(appDir));
        CVloMessagebox::warning(
            QCoreApplication::translate("main", "Vellopen"),
            QCoreApplication::translate("main", "Cannot write to the program folder: lessons would "
                                                "be lost. Check its access rights and disk space."),
            QMessageBox::Ok, QMessageBox::Ok, nullptr);
        return 1;
    }
    QString logConfig = appDir + QStringLiteral("/log4qt.properties");
    VloLog::instance()->init(logConfig);
    initVloHandle();
    // From here on an exit() of a library (Qt's, when the X connection breaks) ends the program
    // as its own end does.
    VloProgramEnd::install(stopServices, kServicesStopBound);
    killProcessesByName(kInteractionPattern);

    MainUI mainUI;
    QPointer<VloClassSetWidget> classChoice = new VloClassSetWidget(nullptr);
    delete splash;
    QObject::connect(&termination, &VloTermNotifier::sigTerminate, &mainUI, [&mainUI, &classChoice] {
        VloLog::instance()->logInfo("SIGTERM: the program ends as at exit");
        if (classChoice) {
            // The interaction program started with the lesson window: the end after SIGTERM is
            // bound by its SIGTERM step, not by the close it would otherwise be asked for.
            mainUI.lessonWindow()->interactionHost()->terminateChild();
            classChoice->reject();
            return;
        }
        VloClassMainWindow* lesson = mainUI.lessonWindow();
        // Once the lesson has closed, within the interaction program's bound for SIGTERM; this
        // also ends the event loop of a dialog that is open meanwhile.
        QObject::connect(lesson, &VloClassMainWindow::sigClosed, qApp, [] { QCoreApplication::exit(0); });
        lesson->terminate();
    });

    if (classChoice->exec() != 1) {
        delete classChoice;
        return VloProgramEnd::finish(-1);
    }
    const int classId = classChoice->getSelectClassId();
    const QString subject = classChoice->getSubject();
    delete classChoice;
    mainUI.setClassInfo(classId, subject);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        mainUI.setGeometry(screen->geometry());
    mainUI.updateGeometry();
    mainUI.showFullScreen();
    QCefBindApp(&app);

    return VloProgramEnd::finish(app.exec());
}
