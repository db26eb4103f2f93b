// A write round of a full class on the real programs: the classroom program with its interaction
// program, copied from the build's program folder, on an X server (its own Xvfb when DISPLAY is
// not set). The class is chosen and the write round started with xdotool clicks as a teacher
// would, the students' canvases are opened with the node page's show-all button, and then the
// scripted receiver driver plays 60 pens x 100 samples/s through a FIFO.
//
// Prints the interaction program's GUI-thread busy share (the main thread's CPU time from /proc
// over the wall time), the delay from a sample's arrival to the end of the repaint that shows it
// (median, 99th percentile, worst; from the program's paint-delay probe, VLO_PAINT_PROBE), the
// samples dropped by the driver and lost inside the program, and both programs' memory (VmRSS,
// PSS) when the round began, after the warm-up and at the end.
//
//   bench_lesson [--seconds N]      N seconds of pens (default 600)
#include "VloProcStat.h"
#include "VloXdotool.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPens = 60;
constexpr int kRate = 100;

// The lesson's windows and controls, as a teacher finds them (see the classroom end-to-end test):
// the class choice with its subject box and go button, the lesson window's status icon and right
// bar, the interaction program's panel and its node page with the show-all button.
const QSize kClassChoice(520, 348);
const QPoint kSubjectBox(-43, 122);
const QPoint kGoClass(190, 122);
const int kToolBarHeight = 70;
const QPoint kStatusIcon(50, 50);
const QSize kRightBar(70, 140);
const int kPanelWidth = 200;
const int kRowsTop = 50;
const QColor kOfflineRow("#e6e6e6");
const int kShowAllFromBottom = 20 + 50 + 10 + 50;
const int kNodeButtonHeight = 50;

// The driver: a gateway plugged in and ready; when the write round starts, the round's state and
// the whole class online. The pens write once the bench says so.
const char kDriverPrologue[] = "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                               "wait send=4\ngateway 3\nonline 0-59\n";

struct Memory
{
    qint64 rssKb = -1;
    qint64 pssKb = -1;
};

struct Cpu
{
    qint64 mainThreadTicks = 0;
    qint64 processTicks = 0;
    // The main thread's time waiting for a processor while ready to run, and its time slices.
    qint64 mainThreadWaitNs = 0;
    qint64 mainThreadSlices = 0;
};

Cpu cpuOf(qint64 pid)
{
    Cpu cpu{VloProcStat::cpuTicks(VloProcStat::path(pid, "stat", pid)),
            VloProcStat::cpuTicks(VloProcStat::path(pid, "stat"))};
    QFile schedstat(QString("/proc/%1/task/%1/schedstat").arg(pid));
    if (schedstat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
        cpu.mainThreadWaitNs = fields.value(1).toLongLong();
        cpu.mainThreadSlices = fields.value(2).toLongLong();
    }
    return cpu;
}

Memory memoryOf(qint64 pid)
{
    return Memory{VloProcStat::statusKb(VloProcStat::path(pid, "status"), "VmRSS"),
                  VloProcStat::statusKb(VloProcStat::path(pid, "smaps_rollup"), "Pss")};
}

// The probe's file: its counts and the histogram of delays.
struct ProbeFigures
{
    QMap<QByteArray, qint64> counts;
    qint64 binUs = 0;
    std::vector<std::pair<qint64, qint64>> bins; // (bin, count), ascending

    static ProbeFigures read(const QString& path)
    {
        ProbeFigures figures;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return figures;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts.at(0) == "bin")
                figures.bins.emplace_back(parts.at(1).toLongLong(), parts.at(2).toLongLong());
            else if (parts.size() == 2)
                figures.counts.insert(parts.at(0), parts.at(1).toLongLong());
        }
        figures.binUs = figures.counts.value("bin_us");
        return figures;
    }
    qint64 count(const char* key) const { return counts.value(key, -1); }
    // The upper end of the bin that holds the p-th delay, in milliseconds (the worst for p = 1).
    double percentileMs(double p) const
    {
        qint64 total = 0;
        for (const auto& bin : bins)
            total += bin.second;
        if (total == 0)
            return 0;
        if (p >= 1.0)
            return counts.value("worst_us") / 1000.0;
        const qint64 wanted = std::max<qint64>(1, qint64(p * double(total) + 0.5));
        qint64 seen = 0;
        for (const auto& bin : bins) {
            seen += bin.second;
            if (seen >= wanted)
                return std::min((bin.first + 1) * binUs, counts.value("worst_us")) / 1000.0;
        }
        return counts.value("worst_us") / 1000.0;
    }
};

class LessonBench
{
public:
    explicit LessonBench(int seconds) : m_seconds(seconds) {}
    int run();

private:
    bool prepareFolder();
    void startProgram();
    bool startWriteRound();
    // The pid of the running copy of `name`, or 0.
    qint64 pidOf(const QString& name) const;
    QString driverLog() const;
    bool waitFor(const std::function<bool()>& done, int timeoutMs) const;
    QImage screenshot(const QString& name = QString()) const;
    bool showsPicture(const QImage& shot, const QImage& picture, const QPoint& at) const;
    QSize childSize() const;
    void feed(const QByteArray& lines);
    void stop();

    const int m_seconds;
    VloXdotool m_xdo;
    QTemporaryDir m_folder;
    QProcess m_program;
    int m_fifo = -1;
};

bool LessonBench::prepareFolder()
{
    const QString bin = QStringLiteral(VLO_APP_BIN);
    QDirIterator it(bin, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString name = QDir(bin).relativeFilePath(source);
        // A fresh program folder: the build folder's settings and databases stay behind.
        if (name.endsWith(".dat") || name.endsWith(".ini"))
            continue;
        const QString target = m_folder.filePath(name);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    QFile ini(m_folder.filePath("vellopen.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[General]\nLanguage=1\n");
    const QByteArray fifo = QFile::encodeName(m_folder.filePath("driver.fifo"));
    if (mkfifo(fifo.constData(), 0600) != 0)
        return false;
    // Held open for reading and writing, the FIFO never reaches its end while the bench runs.
    m_fifo = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
    return m_fifo >= 0;
}

void LessonBench::startProgram()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLO_DRIVER_SCRIPT", m_folder.filePath("driver.fifo"));
    env.insert("VELLO_DRIVER_LOG", m_folder.filePath("driver.log"));
    env.insert("VLO_PAINT_PROBE", m_folder.filePath("paint-probe.txt"));
    env.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
    // A temporary folder of their own: the single-instance lock lives there, apart from other
    // copies of the programs running on this machine.
    QDir().mkpath(m_folder.filePath("tmp"));
    env.insert("TMPDIR", m_folder.filePath("tmp"));
    m_program.setProcessEnvironment(env);
    m_program.setWorkingDirectory(QDir::rootPath());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.setStandardOutputFile(m_folder.filePath("classroom.out"));
    const QString program = m_folder.filePath("Vellopen_Class");
    // In a process namespace of its own, the interaction program ends with the classroom program.
    if (QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) == 0)
        m_program.start("unshare", {"--pid", "--fork", "--kill-child", "--mount-proc", program});
    else
        m_program.start(program, QStringList());
    m_program.waitForStarted();
}

qint64 LessonBench::pidOf(const QString& name) const
{
    const QString wanted = QFileInfo(m_folder.filePath(name)).canonicalFilePath();
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            return pid.toLongLong();
    }
    return 0;
}

QString LessonBench::driverLog() const
{
    QFile log(m_folder.filePath("driver.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool LessonBench::waitFor(const std::function<bool()>& done, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(200);
    }
    return true;
}

QImage LessonBench::screenshot(const QString& name) const
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!name.isEmpty()) {
        QDir().mkpath(VLO_SCREENSHOT_DIR);
        shot.save(QStringLiteral(VLO_SCREENSHOT_DIR "/bench_lesson_%1.png").arg(name));
    }
    return shot;
}

bool LessonBench::showsPicture(const QImage& shot, const QImage& picture, const QPoint& at) const
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor want = picture.pixelColor(x, y);
            if (want.alpha() == 255 && shot.pixelColor(at + QPoint(x, y)).rgb() != want.rgb())
                return false;
        }
    }
    return true;
}

QSize LessonBench::childSize() const
{
    const QList<VloXdotool::Window> windows = m_xdo.windows({"--name", "^Interaction$"});
    return windows.size() == 1 ? windows.first().geometry.size() : QSize();
}

void LessonBench::feed(const QByteArray& lines)
{
    [[maybe_unused]] const ssize_t written = ::write(m_fifo, lines.constData(), size_t(lines.size()));
}

bool LessonBench::startWriteRound()
{
    const QStringList ours{"--class", "Vellopen_Class"};
    const VloXdotool::Window choice = m_xdo.waitForWindow(ours, kClassChoice);
    if (choice.id.isEmpty()) {
        std::fprintf(stderr, "bench_lesson: the class choice did not show\n");
        return false;
    }
    QTest::qWait(500);
    m_xdo.click(choice.geometry.center() + kSubjectBox);
    m_xdo.run({"type", "--delay", "20", "Maths"});
    m_xdo.click(choice.geometry.center() + kGoClass);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage connected(QStringLiteral(VLO_CLASS_IMAGES "/connected.png"));
    if (!waitFor([&] { return showsPicture(screenshot(), connected, kStatusIcon); }, 30000)) {
        std::fprintf(stderr, "bench_lesson: the board does not show the connected receiver\n");
        return false;
    }

    const int lessonHeight = screen.height() - kToolBarHeight;
    m_xdo.click(QPoint(screen.width() - kRightBar.width() / 2,
                       (lessonHeight - kRightBar.height()) / 2 + kRightBar.height() / 4));
    const QRect panel(screen.width() - kPanelWidth, 0, kPanelWidth, lessonHeight);
    const bool nodePage = waitFor(
        [&] {
            return driverLog().contains(" send 4") && childSize() == panel.size() &&
                   screenshot().pixelColor(panel.left() + 5, kRowsTop + 5) != kOfflineRow;
        },
        20000);
    if (!nodePage) {
        screenshot("failed");
        std::fprintf(stderr, "bench_lesson: the write round's node page with the pens online did not show\n");
        return false;
    }

    m_xdo.click(QPoint(panel.center().x(), panel.bottom() + 1 - kShowAllFromBottom + kNodeButtonHeight / 2));
    const QSize wide(screen.width() / 2, lessonHeight);
    if (!waitFor([&] { return childSize() == wide; }, 10000)) {
        screenshot("failed");
        std::fprintf(stderr, "bench_lesson: show all did not open the canvases\n");
        return false;
    }
    QTest::qWait(1000);
    screenshot("start");
    return true;
}

void LessonBench::stop()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.terminate();
        if (!m_program.waitForFinished(10000)) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }
    // Without a process namespace of its own the interaction program may outlive its parent.
    for (const char* name : {"Vellopen_Class", "Interaction"}) {
        if (const qint64 pid = pidOf(name))
            ::kill(pid_t(pid), SIGKILL);
    }
    if (m_fifo >= 0)
        ::close(m_fifo);
    m_fifo = -1;
}

void printMemory(const char* when, const Memory& classroom, const Memory& child)
{
    std::printf(
        "  memory %-22s classroom RSS %7lld kB PSS %7lld kB | interaction RSS %7lld kB PSS %7lld kB\n", when,
        classroom.rssKb, classroom.pssKb, child.rssKb, child.pssKb);
}

int LessonBench::run()
{
    if (!m_xdo.available()) {
        std::fprintf(stderr, "bench_lesson: xdotool is not installed\n");
        return 1;
    }
    if (!m_folder.isValid() || !prepareFolder()) {
        std::fprintf(stderr, "bench_lesson: the program folder could not be prepared\n");
        return 1;
    }
    feed(kDriverPrologue);
    startProgram();
    if (!startWriteRound()) {
        stop();
        return 1;
    }
    const qint64 classroomPid = pidOf("Vellopen_Class");
    const qint64 childPid = pidOf("Interaction");
    if (classroomPid == 0 || childPid == 0) {
        std::fprintf(stderr, "bench_lesson: the programs' processes were not found\n");
        stop();
        return 1;
    }
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::printf("bench_lesson: %d pens x %d samples/s for %d s, screen %dx%d, platform %s, %ld CPUs, "
                "load %s\n",
                kPens, kRate, m_seconds, screen.width(), screen.height(),
                qPrintable(QGuiApplication::platformName()), sysconf(_SC_NPROCESSORS_ONLN),
                [] {
                    QFile load("/proc/loadavg");
                    load.open(QIODevice::ReadOnly);
                    return load.readAll().trimmed().split(' ').mid(0, 3).join(' ');
                }()
                    .constData());
    const Memory classroomBegan = memoryOf(classroomPid);
    const Memory childBegan = memoryOf(childPid);

    // The pens write; the measured window starts after a warm-up.
    feed(QByteArray("scribble ") + QByteArray::number(kPens) + ' ' + QByteArray::number(kRate) + ' ' +
         QByteArray::number(qint64(m_seconds) * 1000) + '\n');
    QElapsedTimer clock;
    clock.start();
    const qint64 warmUpMs = std::min<qint64>(10000, m_seconds * 1000 / 6);
    QTest::qWait(int(warmUpMs));
    const Memory classroomWarm = memoryOf(classroomPid);
    const Memory childWarm = memoryOf(childPid);
    const Cpu classroomStart = cpuOf(classroomPid);
    const Cpu childStart = cpuOf(childPid);
    const qint64 windowStart = clock.elapsed();

    // A line for each tenth of the run: the trend of the busy share and of the memory.
    const qint64 endMs = qint64(m_seconds) * 1000;
    const qint64 stepMs = std::max<qint64>(10000, endMs / 10);
    Cpu stepCpu = childStart;
    qint64 stepAt = windowStart;
    while (clock.elapsed() < endMs) {
        QTest::qWait(int(std::min(stepMs - (clock.elapsed() - stepAt), endMs - clock.elapsed())));
        if (clock.elapsed() - stepAt < stepMs && clock.elapsed() < endMs)
            continue;
        const Cpu now = cpuOf(childPid);
        const qint64 at = clock.elapsed();
        const Memory child = memoryOf(childPid);
        std::printf("  at %4lld s: interaction GUI thread %5.1f %%, RSS %lld kB, PSS %lld kB\n", at / 1000,
                    100.0 * double(now.mainThreadTicks - stepCpu.mainThreadTicks) / tick /
                        (double(at - stepAt) / 1000),
                    child.rssKb, child.pssKb);
        std::fflush(stdout);
        stepCpu = now;
        stepAt = at;
    }
    const Cpu classroomEnd = cpuOf(classroomPid);
    const Cpu childEnd = cpuOf(childPid);
    const double windowSeconds = double(clock.elapsed() - windowStart) / 1000;
    const Memory classroomEndMemory = memoryOf(classroomPid);
    const Memory childEndMemory = memoryOf(childPid);
    screenshot("end");

    // The driver notes its counts when the pens stop; the probe's file catches up within a second.
    long long sent = -1;
    long long dropped = -1;
    waitFor([&] { return driverLog().contains("# scribble sent "); }, 30000);
    const QString log = driverLog();
    const int at = log.indexOf("# scribble sent ");
    if (at >= 0)
        std::sscanf(log.mid(at).toLatin1().constData(), "# scribble sent %lld dropped %lld", &sent, &dropped);
    const QString probeFile = m_folder.filePath("paint-probe.txt");
    waitFor(
        [&] {
            const ProbeFigures f = ProbeFigures::read(probeFile);
            return f.count("arrived") == sent && f.count("taken") == sent;
        },
        10000);
    QTest::qWait(1500);
    const ProbeFigures probe = ProbeFigures::read(probeFile);
    stop();

    auto share = [&](const Cpu& from, const Cpu& to, qint64 Cpu::*field) {
        return 100.0 * double(to.*field - from.*field) / tick / windowSeconds;
    };
    std::printf("  measured window               %.1f s after a %.0f s warm-up\n", windowSeconds,
                double(warmUpMs) / 1000);
    std::printf("  interaction GUI thread busy   %.1f %% (process %.1f %%)\n",
                share(childStart, childEnd, &Cpu::mainThreadTicks),
                share(childStart, childEnd, &Cpu::processTicks));
    const qint64 slices = childEnd.mainThreadSlices - childStart.mainThreadSlices;
    std::printf("  interaction GUI thread waited for a processor %.1f ms a second, %.0f us a time slice "
                "(%lld slices)\n",
                double(childEnd.mainThreadWaitNs - childStart.mainThreadWaitNs) / 1e6 / windowSeconds,
                slices > 0
                    ? double(childEnd.mainThreadWaitNs - childStart.mainThreadWaitNs) / 1e3 / double(slices)
                    : 0.0,
                slices);
    std::printf("  classroom GUI thread busy     %.1f %% (process %.1f %%)\n",
                share(classroomStart, classroomEnd, &Cpu::mainThreadTicks),
                share(classroomStart, classroomEnd, &Cpu::processTicks));
    std::printf("  samples: driver sent %lld, dropped %lld; the program's listener got %lld, its canvases "
                "took %lld: lost inside %lld\n",
                sent, dropped, probe.count("arrived"), probe.count("taken"), sent - probe.count("taken"));
    std::printf("  samples that drew             %lld: painted %lld, canvas not in view %lld\n",
                probe.count("drew"), probe.count("painted"), probe.count("unpainted"));
    std::printf("  sample-to-paint               median %.1f ms, 99th %.1f ms, worst %.1f ms\n",
                probe.percentileMs(0.5), probe.percentileMs(0.99), probe.percentileMs(1.0));
    std::printf("  worst arrival-to-canvas %.1f ms, worst window repaint %.1f ms\n",
                double(probe.count("worst_take_us")) / 1000, double(probe.count("worst_repaint_us")) / 1000);
    printMemory("when the round began", classroomBegan, childBegan);
    printMemory("after the warm-up", classroomWarm, childWarm);
    printMemory("at the end", classroomEndMemory, childEndMemory);
    return sent > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    // Without a display, again under an X server of its own.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>(VLO_WITH_XVFB)};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(VLO_WITH_XVFB, args.data());
        std::perror("bench_lesson: " VLO_WITH_XVFB);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return LessonBench(seconds).run();
}
