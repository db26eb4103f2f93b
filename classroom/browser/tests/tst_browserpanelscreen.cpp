#include "BrowerWidget.h"
#include "BrowserEventDelegate.h"
#include "BrowserTestSupport.h"
#include "HandwritingFile.h"
#include "TestAppFolder.h"
#include "VloHandle.h"
#include "VloPageQueryHandler.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtMath>

#include <memory>

// The browser panel on a real X server: keys typed into its page and a pop-up player window
// beside it, as the teacher sees them.
class TestBrowserPanelScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;
    BrowerWidget* m_panel = nullptr;

    static bool xdotool(const QStringList& arguments)
    {
        VloStartedProgram process;
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(VloWait::kChildWaitMs) && process.exitCode() == 0;
    }

    static QVariant js(QCefWebView* view, const QString& script) { return BrowserTest::eval(view, script); }

    // Dark pixels of the screen inside `area`.
    static int darkPixels(const QRect& area)
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(screen.pixel(x, y)) < 100;
        }
        return dark;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        m_app = std::make_unique<TestAppFolder>();
        QCOMPARE(initVloHandle(), 0);
        VloPageQueryHandler::install();
        m_panel = new BrowerWidget;
        m_panel->setGeometry(20, 100, 560, 700);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));
        QVERIFY(
            BrowserTest::load(m_panel->mainView(), QUrl(QStringLiteral("qrc://resources/bridgetest.html"))));
    }

    void cleanupTestCase()
    {
        delete m_panel;
        uninitVloHandle();
        m_app.reset();
    }

    void functionKeysBecomeSignals()
    {
        auto* delegate = m_panel->findChild<BrowserEventDelegate*>();
        QVERIFY(delegate);
        QSignalSpy refresh(delegate, &BrowserEventDelegate::refreshRequested);
        QSignalSpy fullscreen(delegate, &BrowserEventDelegate::toggleFullscreen);
        // The panel's page has the keyboard from the moment it shows.
        js(m_panel->mainView(),
           QStringLiteral("var t = document.getElementById('text'); t.focus(); t.setSelectionRange(3, 3);"));
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                         QString::number(m_panel->window()->winId())}));
        VLO_TRY_VERIFY(BrowserTest::focusProxy(m_panel->mainView())->hasFocus());

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
        VLO_TRY_COMPARE(refresh.size(), 1);
        QCOMPARE(fullscreen.size(), 0);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F11")}));
        VLO_TRY_COMPARE(fullscreen.size(), 1);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        VLO_TRY_COMPARE(
            js(m_panel->mainView(), QStringLiteral("document.getElementById('text').value")).toString(),
            QStringLiteral("abca"));
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(fullscreen.size(), 1);
    }

    // The page opens a student's replay: one player window, top-centred in the available area,
    // beside the panel; it draws the student's strokes.
    void popupPlayerBesideThePanel()
    {
        // A square with its diagonals in the middle of the page, and a wave below it.
        QVector<QVector<QPoint>> strokes{
            {{16000, 3000}, {16000, 13000}, {8000, 13000}, {8000, 3000}, {16000, 3000}},
            {{16000, 3000}, {8000, 13000}},
            {{16000, 13000}, {8000, 3000}}};
        QVector<QPoint> wave;
        for (int y = 2000; y <= 15000; y += 250)
            wave << QPoint(6000 + int(800 * qSin(y / 1200.0)), y);
        strokes << wave;
        writeStrokes(m_app->path(), 3, 7, strokes);
        js(m_panel->mainView(),
           QStringLiteral("window.open('qrc://resources/player.html?knowledgeid=3&stuid=7')"));
        VLO_TRY_COMPARE(m_panel->popupKeys(), QStringList{"3_7"});
        QCefWebView* popup = m_panel->popup(QStringLiteral("3_7"));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        VLO_TRY_COMPARE(popup->geometry(), BrowerWidget::popupGeometry(available));
        if (available.size() == QSize(1920, 1080))
            QCOMPARE(popup->geometry(), QRect(603, 0, 714, 940));

        VLO_TRY_VERIFY(js(popup, QStringLiteral("$('#playBtn').length")).toInt() == 1);
        // The pop-up as drawn before the play: the same in two looks a moment apart, so that
        // the rest of its first drawing is not taken for the strokes.
        int before = darkPixels(popup->geometry());
        for (const QDeadlineTimer settling(VloWait::kWaitMs); !settling.hasExpired();) {
            QTest::qWait(200);
            const int now = darkPixels(popup->geometry());
            if (now == before)
                break;
            before = now;
        }
        js(popup, QStringLiteral("$('#playBtn').click(); $('#speedBtn').click().click().click();"));
        VLO_TRY_VERIFY(js(popup, QStringLiteral("$('#playBtn').is(':visible')")).toBool());

        // The window on the screen shows the strokes once it has been painted.
        int after = before;
        VLO_TRY_VERIFY2((after = darkPixels(popup->geometry())) > before + 500,
                        qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString folder = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shown.save(folder + QStringLiteral("/browser-panel-with-popup.png"));
    }
};

VLO_BROWSER_TEST_MAIN(TestBrowserPanelScreen)
#include "tst_browserpanelscreen.moc"
