#include "HandWriteDataAsyncSave.h"
#include "MainUI.h"
#include "MainWidget.h"
#include "VloAppDir.h"
#include "VloCloseOnSignal.h"
#include "VloInteractionKeys.h"
#include "VloLog.h"
#include "VloPaintDelayProbe.h"
#include "VloParentDeath.h"
#include "VloProgramEnd.h"
#include "VloUtility.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// The first argument must be the launch token, compared byte for byte. Before the application
// object exists the settings are found beside the running executable.
bool launchTokenMatches(int argc, char** argv)
{
    if (argc < 2)
        return false;
    VloAppDir::setOverride(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    const QByteArray expected = VloInteractionKeys::launchToken().toUtf8();
    VloAppDir::setOverride(QString());
    return std::strlen(argv[1]) == size_t(expected.size()) && expected == argv[1];
}

// SIGTERM's moment: the writers get what is left of the end's bound after it, the whole bound
// otherwise.
QDeadlineTimer g_termDeadline{QDeadlineTimer::Forever};

// Stops the handwriting writers; false when one is still writing a file then (the file system
// holds it), and the program must end without its exit handlers.
bool stopWriters()
{
    const int waitMs = g_termDeadline.isForever() ? VloCloseOnSignal::kEndWaitMs
                                                  : int(qMax<qint64>(0, g_termDeadline.remainingTime()));
    return HandWriteDataAsyncSave::instance()->uninit(waitMs).allWorkersEnded;
}

QString applicationStyleSheet()
{
    QFile dialog(QStringLiteral(":/qss/dialog.qss"));
    dialog.open(QIODevice::ReadOnly);
    return QString::fromUtf8(dialog.readAll()) + ReadAllText(QStringLiteral(":/qss/base.qss"));
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with the classroom program, however that one ends: SIGTERM closes the window as the
    // classroom program's own close does.
    if (!VloParentDeath::follow(SIGTERM))
        return 0;
    if (!launchTokenMatches(argc, argv))
        return 0;
    // Replies to a parent that stopped reading fail with EPIPE instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);

    // Further arguments are the launch token's companions only: the application never sees them.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QApplication app(appArgc, appArgv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    // The fonts the style sheets and painters name are not on Linux: the installed CJK font.
    for (const QString& family : {QStringLiteral("Microsoft YaHei"), QStringLiteral("HYQiHei-EES")})
        QFont::insertSubstitutions(
            family, {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});

    QTranslator translator;
    translator.load(QStringLiteral(":/zh_CN.qm"));
    app.installTranslator(&translator);
    // Qt's own texts, in the picture dialog among others.
    QTranslator qtTexts;
    qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    app.installTranslator(&qtTexts);
    app.setStyleSheet(applicationStyleSheet());

    // Writes that a kill cut short left their temporary files; no writer runs yet.
    if (const int removed = HandWriteDataAsyncSave::removeLeftovers())
        VloLog::instance()->logInfo("%d leftover handwriting temporaries removed", removed);

    // From here on an exit() of a library (Qt's, when the X connection breaks) ends the program
    // as its own end does.
    VloProgramEnd::install(stopWriters, std::chrono::milliseconds(VloCloseOnSignal::kEndWaitMs));
    int result = 0;
    {
        // Before the window, whose controller registers with the driver.
        const std::unique_ptr<VloPaintDelayProbe> probe = VloPaintDelayProbe::fromEnvironment();
        VloCloseOnSignal closer;
        MainUI window;
        if (probe)
            probe->watch(&window);
        closer.setWindow(&window);
        QObject::connect(&closer, &VloCloseOnSignal::sigTerminating, &closer,
                         [](const QDeadlineTimer& deadline) { g_termDeadline = deadline; });
        // On SIGTERM the write results still waiting go out as their files come, within the end's
        // bound, and the window closes after them.
        QObject::connect(&closer, &VloCloseOnSignal::sigTerminating, window.mainWidget(),
                         &MainWidget::sendWriteResultsBy);
        QObject::connect(window.mainWidget(), &MainWidget::sigWriteResultsSent, &closer,
                         &VloCloseOnSignal::closeWindow);
        window.setWindowTitle(QString::fromLatin1(VloInteractionKeys::kChildWindowTitle));
        window.resize(100, 100);
        window.move(-400, -1000);
        window.showWhenEmbedded();
        result = app.exec();
    }
    // The window went first, and with it the replies still waiting for their files. What the
    // writer has left gets the rest of the end's bound after SIGTERM, the whole bound after a
    // close; a writer stuck in the file system would wake into a process that is being torn down,
    // so the program then ends at once. Nothing is buffered: replies and log lines are written as
    // they come.
    return VloProgramEnd::finish(result);
}
