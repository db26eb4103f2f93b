// The end of a kept write round while the disk does not answer: the controller goes on serving
// commands, and the write result goes out once the files are in place or the wait for them has
// run out, once per round and in the order the rounds ended.
#include "HandWriteDataAsyncSave.h"
#include "MainWidget.h"
#include "StdoutCapture.h"
#include "VloAppDir.h"
#include "VloHandwritingPath.h"
#include "VloLog.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// While the disk is stalled, making the handwriting folder waits until the test lets it go, as
// a write does on a disk that stopped answering.
std::mutex g_diskMutex;
std::condition_variable g_diskChanged;
bool g_diskStalled = false;
int g_waitingWrites = 0;

void stallDisk(bool stalled)
{
    std::lock_guard<std::mutex> lock(g_diskMutex);
    g_diskStalled = stalled;
    g_diskChanged.notify_all();
}

bool writeWaitsForDisk()
{
    std::lock_guard<std::mutex> lock(g_diskMutex);
    return g_waitingWrites > 0;
}

} // namespace

// Defined in the program, this one comes first for the writer's library too.
extern "C" __attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode)
{
    static const char kFolder[] = "/storage";
    const size_t length = std::strlen(path);
    if (length >= sizeof kFolder - 1 && std::strcmp(path + length - (sizeof kFolder - 1), kFolder) == 0) {
        std::unique_lock<std::mutex> lock(g_diskMutex);
        ++g_waitingWrites;
        g_diskChanged.wait(lock, [] { return !g_diskStalled; });
        --g_waitingWrites;
    }
    using Mkdir = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Mkdir>(dlsym(RTLD_NEXT, "mkdir"));
    return real(path, mode);
}

namespace {

// A pipe in place of standard input while it lives: the controller's reader reads what the test
// writes, as it reads the classroom program's commands.
class StdinPipe
{
public:
    StdinPipe()
    {
        m_saved = ::dup(STDIN_FILENO);
        if (::pipe2(m_pipe, O_CLOEXEC) == 0)
            ::dup2(m_pipe[0], STDIN_FILENO);
    }
    ~StdinPipe()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
        for (int fd : m_pipe)
            ::close(fd);
    }
    bool write(const QByteArray& bytes)
    {
        return ::write(m_pipe[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

private:
    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
};

// One stroke on pen node `node`'s canvas.
void penStroke(MainWidget& controller, int node)
{
    for (int y = 9000; y <= 12000; y += 150)
        controller.onMassData(node, 11000, y, 600);
    controller.onMassData(node, 11000, 12000, 0);
}

} // namespace

class TestRoundEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultWaitsForFilesNotForTheWindow_data();
    void resultWaitsForFilesNotForTheWindow();

private:
    QString logText() const;

    QTemporaryDir m_logDir;
    QTemporaryDir m_appDir;
};

void TestRoundEnd::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The test's own output would mix with the replies on standard output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    qunsetenv("VELLO_DRIVER_SCRIPT");
    QVERIFY(VloTestLog::intoFile(m_logDir.path(), QStringLiteral("logs/child.log")));
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
}

void TestRoundEnd::init()
{
    // Only the handwriting folder goes between the cases: the subject store keeps its file open.
    QVERIFY(QDir(VloHandwritingPath::rootDir(m_appDir.path())).removeRecursively());
}

void TestRoundEnd::cleanup()
{
    stallDisk(false);
    HandWriteDataAsyncSave::instance()->uninit();
}

QString TestRoundEnd::logText() const
{
    QFile file(m_logDir.filePath(QStringLiteral("logs/child.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestRoundEnd::resultWaitsForFilesNotForTheWindow_data()
{
    QTest::addColumn<bool>("diskAnswers");
    QTest::newRow("the disk answers again") << true;
    QTest::newRow("the disk stays stalled past the wait") << false;
}

void TestRoundEnd::resultWaitsForFilesNotForTheWindow()
{
    QFETCH(bool, diskAnswers);

    StdinPipe input;
    StdoutCapture output;
    QString replies;
    MainWidget controller;
    QSignalSpy lists(&controller, &MainWidget::sigShowStuList);
    controller.dispatchCommand(QStringLiteral("vlo_cilf-0-Math"));
    penStroke(controller, 0);
    penStroke(controller, 4);

    stallDisk(true);
    controller.dispatchCommand(QStringLiteral("vlo_writerename-0-First"));
    VLO_TRY_VERIFY(writeWaitsForDisk());
    // A command read while the files wait is served at once.
    QVERIFY(input.write("vlo_stulist-1"));
    VLO_TRY_COMPARE(lists.count(), 1);
    // A second round, in which nobody wrote, ends too; its result waits for the first one's.
    controller.resetAllCanvases();
    QVERIFY(input.write("vlo_writerename-0-Second"));
    VLO_TRY_VERIFY((replies += QString::fromUtf8(output.take())).count("vlo_scm") == 2);
    QVERIFY(writeWaitsForDisk());
    QCOMPARE(replies, QStringLiteral("vlo_scmvlo_scm"));

    if (diskAnswers)
        stallDisk(false);
    VLO_TRY_VERIFY((replies += QString::fromUtf8(output.take())).contains("vlo_writeresult-Second"));
    QCOMPARE(writeWaitsForDisk(), !diskAnswers);
    const QRegularExpression results(
        QStringLiteral("^vlo_scmvlo_scmvlo_writeresult-First-0-(\\d+)vlo_writeresult-Second-0-(\\d+)$"));
    const QRegularExpressionMatch match = results.match(replies);
    QVERIFY2(match.hasMatch(), qPrintable(replies));
    const int first = match.captured(1).toInt();
    const QString pen1 = VloHandwritingPath::filePath(m_appDir.path(), first, 1);
    const QString pen5 = VloHandwritingPath::filePath(m_appDir.path(), first, 5);
    const QString missing = QStringLiteral("knowledge point %1 reported without its handwriting file %2");
    if (diskAnswers) {
        QVERIFY(QFile::exists(pen1));
        QVERIFY(QFile::exists(pen5));
        QVERIFY(!logText().contains(QStringLiteral("knowledge point %1 reported").arg(first)));
    } else {
        VLO_TRY_VERIFY(logText().contains(missing.arg(first).arg(pen1)));
        QVERIFY(logText().contains(missing.arg(first).arg(pen5)));
        stallDisk(false);
    }

    // Each round's result goes out once, whatever comes after it.
    QCOMPARE(HandWriteDataAsyncSave::instance()->waitForKnowledgePoint(first, VloWait::kWaitMs),
             QStringList{});
    QVERIFY(QFile::exists(pen1));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(replies + QString::fromUtf8(output.take()), replies);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The test reads the replies from standard output: its own log goes to a copy made before.
    QStringList arguments = app.arguments();
    if (!arguments.contains(QStringLiteral("-o")))
        arguments << QStringLiteral("-o") << QStringLiteral("/proc/self/fd/%1,txt").arg(::dup(STDOUT_FILENO));
    TestRoundEnd test;
    return QTest::qExec(&test, arguments);
}

#include "tst_roundend.moc"
