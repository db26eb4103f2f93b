#include "ChildHarness.h"
#include "EmbeddingWindow.h"
#include "StoredClass.h"
#include "VloHandwritingPath.h"
#include "VloServerWindows.h"
#include "VloWait.h"
#include "VloX11ChildWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

namespace {

constexpr int kOnlinePens = 12;

// Lines that make pen `node` write two strokes on page 1 of 1.
QString penLines(int node)
{
    QString lines = QStringLiteral("page %1 1 1\n").arg(node);
    for (int s = 0; s < 2; ++s) {
        const int x = 4000 + s * 6000;
        const int y = 3000 + node * 500;
        lines += QStringLiteral("stroke %1 %2,%3 %4,%5 %6,%7 %8,%9\n")
                     .arg(node)
                     .arg(x)
                     .arg(y)
                     .arg(x + 1500)
                     .arg(y + 2500)
                     .arg(x + 3000)
                     .arg(y + 3500)
                     .arg(x + 4500)
                     .arg(y + 7000);
    }
    return lines;
}

bool run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// A left click at a screen position, as the teacher's mouse.
bool click(int x, int y)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x),
                                           QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

// The whole X screen, as the teacher sees it.
void screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(SCREENSHOT_DIR "/") + name +
                                                         QStringLiteral(".png"));
}

int strokeCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("0000"))
        return -1;
    return QJsonDocument::fromJson(bytes.mid(4)).object().value(QStringLiteral("Trace")).toArray().size();
}

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lessonWithTwelvePens();
};

void TestMainWindowX11::initTestCase()
{
    QVERIFY(VloX11ChildWindow::available());
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1600, 900));
}

void TestMainWindowX11::lessonWithTwelvePens()
{
    ChildHarness child;
    QVERIFY(StoredClass::write(child.appDir()));
    child.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY(child.start());
    child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
    QVERIFY(child.waitForCall(QStringLiteral("open")));

    // The classroom program names the class and starts a write round; 12 of the 30 write.
    child.command(QStringLiteral("vlo_cilf-%1-Math").arg(StoredClass::kClassId));
    child.command(QStringLiteral("vlo_sgwwm"));
    QVERIFY(child.waitForCall(QStringLiteral("send 4")));
    QString lines = QStringLiteral("online 0-%1\n").arg(kOnlinePens - 1);
    for (int node = 0; node < kOnlinePens; ++node)
        lines += penLines(node);
    child.script(lines + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));

    // Found by title and process id, and shown inside a window of ours as the classroom program
    // shows it.
    WId window = 0;
    VLO_TRY_VERIFY_WITH_TIMEOUT(
        (window = VloServerWindows::childWindow("Interaction", child.process().processId())) != 0,
        ChildHarness::kWaitMs);
    EmbeddingWindow lesson;
    QVERIFY(lesson.embed(window));
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(1400, 0, 200, 830),
                                 ChildHarness::kWaitMs);
    // A moment for the screen to settle before its picture is taken.
    QTest::qWait(300);
    screenshot(QStringLiteral("interaction_node_page"));

    // The node page's "show all" button: second of the write mode's three buttons, which stand
    // 20 pixels above the bottom, 50 high, 10 apart.
    QVERIFY(click(1400 + 100, 830 - 20 - 50 - 10 - 25));
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(800, 0, 800, 830),
                                 ChildHarness::kWaitMs);
    // A moment for the screen to settle before its picture is taken.
    QTest::qWait(500);
    screenshot(QStringLiteral("interaction_canvases"));

    // The zoom icon at the lower right of the first canvas (600 x 830 grid: two columns of
    // 282 x 384 cells, 12 pixels apart, the first row 10 pixels from the top).
    QVERIFY(click(800 + 2 + 12 + 282 - 30, 2 + 10 + 384 - 30));
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(0, 0, 1600, 900),
                                 ChildHarness::kWaitMs);
    // A moment for the screen to settle before its picture is taken.
    QTest::qWait(500);
    screenshot(QStringLiteral("interaction_enlarged"));

    // The view tool bar's close, last of its five 70-pixel buttons (30 apart, centred), on the
    // bar 60 pixels above the screen's bottom, brings the panel back.
    QVERIFY(click((1600 - 5 * 70 - 4 * 30) / 2 + 4 * 100 + 35, 900 - 60 - 36));
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(800, 0, 800, 830),
                                 ChildHarness::kWaitMs);

    // A vote round: the statistics button asks the receiver, whose pens answer.
    child.command(QStringLiteral("vlo_sgvm"));
    QVERIFY(child.waitForCall(QStringLiteral("voteMulit 1")));
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(window), QRect(1400, 0, 200, 830),
                                 ChildHarness::kWaitMs);
    child.script(QStringLiteral("wait send=2\nexitvote 0=A 1=B 2=C 3=D 4=A 5=B 6=A 7=C 8=A 9=D 10=B 11=A\n"));
    QVERIFY(click(1500, 830 - 20 - 3 * 50 - 2 * 10 + 25));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult")));
    // A moment for the screen to settle before its picture is taken.
    QTest::qWait(300);
    screenshot(QStringLiteral("interaction_vote"));
    QVERIFY(click(1500, 830 - 20 - 25));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voterename")));
    QCOMPARE(child.outputCount(QStringLiteral("vlo_ocrw")), 0);

    // The write round is kept, then the window manager's close ends the program: every pen's
    // file is complete.
    child.command(QStringLiteral("vlo_writerename-0-Lesson"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-Lesson-")));
    VloX11ChildWindow::requestClose(window);
    VLO_VERIFY_ENDS(child.process());

    const QString output = child.output();
    const int at = output.indexOf(QStringLiteral("vlo_writeresult-Lesson-"));
    const QStringList fields = output.mid(at).split(QLatin1Char('-'));
    QVERIFY(fields.size() >= 4);
    const int knowledgeId = fields.at(3).toInt();
    QVERIFY(knowledgeId > 0);
    for (int device = 1; device <= kOnlinePens; ++device) {
        const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
        QCOMPARE(strokeCount(path), 2);
    }
}

QTEST_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
