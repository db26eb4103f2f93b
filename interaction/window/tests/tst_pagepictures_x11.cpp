#include "ChildHarness.h"
#include "DecoderProcesses.h"
#include "EmbeddingWindow.h"
#include "PictureFiles.h"
#include "StoredClass.h"
#include "VloProcStat.h"
#include "VloProgramCheck.h"
#include "VloServerWindows.h"
#include "VloWait.h"
#include "VloX11ChildWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM") in kB; -1 when it cannot be read.
qint64 statusKb(qint64 pid, const char* field)
{
    return VloProcStat::statusKb(VloProcStat::path(pid, "status"), field);
}

// The lines of /proc/<pid>/status that tell a process's confinement, by field.
QMap<QByteArray, QByteArray> confinement(qint64 pid)
{
    QMap<QByteArray, QByteArray> lines;
    const QHash<QByteArray, QByteArray> status = VloProcStat::status(VloProcStat::path(pid, "status"));
    for (const QByteArray field : {"NoNewPrivs", "Seccomp", "CapEff", "CapBnd"}) {
        if (status.contains(field))
            lines.insert(field, status.value(field));
    }
    return lines;
}

bool click(int x, int y)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// The whole X screen, as the teacher sees it.
void screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(SCREENSHOT_DIR "/") + name +
                                                         QStringLiteral(".png"));
}

QColor screenPixel(int x, int y)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

constexpr int kShowAllX = 1400 + 100;
constexpr int kShowAllY = 830 - 20 - 50 - 10 - 25;
// Canvas 0 of two in the 800-pixel panel (a 600 x 830 canvas area beside the node list): a
// 270 x 366 page, 20 pixels from the area's left, centred in its height.
constexpr int kPageX = 800 + 1 + 20;
constexpr int kPageY = 1 + (830 - 366) / 2;
const QPoint kPageMiddle(kPageX + 135, kPageY + 183);
const QPoint kRightArrow(kPageX + 135 + 20 + 30, kPageY + 366 - 30);
const QColor kPageColour(30, 150, 60);

} // namespace

// Page pictures of a converted document, as a hostile converter could leave them, through the
// real interaction program under an X server: tiny JPEGs that declare 16000 x 16000 pixels.
class TestPagePicturesX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(VloX11ChildWindow::available());
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1600, 900));
    }

    void hugeDeclaredPicturesNeitherFreezeNorFillMemory()
    {
        // Page 1 an ordinary page picture, pages 2 to 4 the hostile ones.
        QTemporaryDir pages;
        QVERIFY(PictureFiles::writePlain(pages.filePath(QStringLiteral("1.jpg")), QSize(1240, 1754),
                                         kPageColour));
        for (int page = 2; page <= 4; ++page)
            QVERIFY(PictureFiles::writeJpegDeclaring(pages.filePath(QStringLiteral("%1.jpg").arg(page)),
                                                     QSize(16000, 16000)));

        ChildHarness child;
        QVERIFY(StoredClass::write(child.appDir()));
        child.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QVERIFY(child.start());
        child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
        QVERIFY(child.waitForCall(QStringLiteral("open")));
        child.command(QStringLiteral("vlo_cilf-%1-Math").arg(StoredClass::kClassId));
        child.command(QStringLiteral("vlo_sgwwm"));
        QVERIFY(child.waitForCall(QStringLiteral("send 4")));
        child.script(QStringLiteral("online 0-1\npage 0 1 4\npage 1 1 4\ndevnum 0 1 1 1\n"));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));
        WId window = 0;
        VLO_TRY_VERIFY_WITH_TIMEOUT(
            (window = VloServerWindows::childWindow("Interaction", child.process().processId())) != 0,
            ChildHarness::kWaitMs);
        EmbeddingWindow lesson;
        QVERIFY(lesson.embed(window));
        VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(1400, 0, 200, 830),
                                     ChildHarness::kWaitMs);
        // A moment for the window to settle on the screen before its first click.
        QTest::qWait(300);

        // The classroom program hands over the converted pages; the teacher clicks "show all"
        // while they load.
        const qint64 pid = child.process().processId();
        const qint64 residentBefore = statusKb(pid, "VmRSS");
        QVERIFY(residentBefore > 0);
        child.command(QStringLiteral("vlo_convertfile-%1").arg(pages.path()));
        // A moment for the load to begin, so that the click comes while the pages load (the window
        // must answer it whenever it comes).
        QTest::qWait(200);
        QElapsedTimer answer;
        answer.start();
        QVERIFY(click(kShowAllX, kShowAllY));
        const qint64 clickedMs = answer.elapsed();
        VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(800, 0, 800, 830),
                                     ChildHarness::kWaitMs);
        // How long it took is a figure for a look, not a check: a busy machine decides it.
        qInfo("click answered after %lld ms during the load (%lld ms of them in xdotool)", answer.elapsed(),
              clickedMs);

        // The ordinary page shows; the refused ones stay white.
        const bool shown =
            QTest::qWaitFor([&] { return near(screenPixel(kPageMiddle.x(), kPageMiddle.y()), kPageColour); },
                            ChildHarness::kWaitMs);
        // A moment for the screen to settle for the picture kept for a person's look.
        QTest::qWait(500);
        screenshot(QStringLiteral("interaction_page_pictures"));
        const qint64 peak = statusKb(pid, "VmHWM");
        qInfo("memory: %lld MB resident before, %lld MB peak after (%lld MB more)", residentBefore / 1024,
              peak / 1024, (peak - residentBefore) / 1024);
        QVERIFY2(peak - residentBefore < 300 * 1024, "the pictures took more than 300 MB");
        QVERIFY2(shown, "the ordinary page picture is not shown");

        // Each decoder the program runs, looked at from outside while it runs: it can gain no
        // privilege, its system calls are filtered, and it holds no capability, even when the
        // program runs as root. A process that is not root can take nothing out of its bounding
        // set, so that set is only looked at under root (where it matters).
        const bool root = ::geteuid() == 0;
        if (!root)
            qInfo("the decoders' bounding sets are not checked: the test does not run as root");
        QStringList seen;
        const auto confined = [&] {
            const QList<int> decoders = DecoderProcesses::running(pid);
            seen.clear();
            bool all = !decoders.isEmpty();
            for (const qint64 decoder : decoders) {
                const QMap<QByteArray, QByteArray> lines = confinement(decoder);
                QStringList text;
                for (auto line = lines.begin(); line != lines.end(); ++line)
                    text << QStringLiteral("%1 %2").arg(QString::fromLatin1(line.key()),
                                                        QString::fromLatin1(line.value()));
                seen << QStringLiteral("decoder %1: %2").arg(decoder).arg(text.join(QStringLiteral(", ")));
                all = all && lines.value("NoNewPrivs") == "1" && lines.value("Seccomp") == "2" &&
                      lines.value("CapEff") == "0000000000000000" &&
                      (!root || lines.value("CapBnd") == "0000000000000000");
            }
            return all;
        };
        // A decoder the pool has just started closes its sandbox before it reads a picture.
        VLO_TRY_VERIFY2_WITH_TIMEOUT(
            confined(),
            qPrintable(seen.isEmpty() ? QStringLiteral("no decoder runs") : seen.join(QStringLiteral("; "))),
            ChildHarness::kWaitMs);
        for (const QString& line : qAsConst(seen))
            qInfo("%s", qPrintable(line));

        QVERIFY(click(kRightArrow.x(), kRightArrow.y()));
        VLO_TRY_COMPARE_WITH_TIMEOUT(screenPixel(kPageMiddle.x(), kPageMiddle.y()), QColor(Qt::white),
                                     ChildHarness::kWaitMs);
        VLO_VERIFY_RUNNING(child.process());
    }
};

QTEST_MAIN(TestPagePicturesX11)
#include "tst_pagepictures_x11.moc"
