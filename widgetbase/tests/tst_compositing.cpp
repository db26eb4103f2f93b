// The kit's frameless windows on a real X server, grabbed from the screen, without and with a
// compositing manager (xcompmgr -c).
#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "StretchWidget.h"
#include "ToolBarButton.h"
#include "VloCompositing.h"
#include "VloCompositingManager.h"
#include "VloCustomenu.h"
#include "VloDeviceDataArray.h"
#include "VloLeftBar.h"
#include "VloModalAnswer.h"
#include "VloShadowFrame.h"
#include "VloTimerDlg.h"
#include "VloUtility.h"
#include "VloWait.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

// Reaches the pop-ups that the bar keeps to itself.
class ToolBarProbe : public CVelloToolBar
{
public:
    using CVelloToolBar::slotClickDeviceBtn;
    using CVelloToolBar::slotClickedDrawPen;
    using CVelloToolBar::slotClickedEraserBtn;
    using CVelloToolBar::slotClickedMenuBtn;
    using CVelloToolBar::slotClickedZoomInBtn;
    using CVelloToolBar::slotClickInteractBtn;
};

namespace {

const QColor kDesktop(0x5b, 0x8d, 0xbe);
// The shadow images' colour and alpha, from the outside of the band in.
const QColor kShadow(0x07, 0x00, 0x02);
const int kRamp[VloShadowFrame::kBand] = {0, 0, 0, 0, 2, 7, 14, 23, 34, 48};

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool isBlack(QRgb p)
{
    return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8;
}

QString rgb(QRgb p)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
}

// What `window` did to the screen: `before` was grabbed without it, `after` with it. Returns an
// empty text when its band is right, else the first fault.
QString checkBand(const QImage& before, const QImage& after, QWidget* window, bool composited)
{
    const int band = VloShadowFrame::kBand;
    const QRect frame = window->frameGeometry();
    if (!composited) {
        // The window's own outer band is never black where the window does not paint opaque
        // black itself: the black of an alpha channel that nothing composites.
        const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect inner = frame.adjusted(band, band, -band, -band);
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QRgb own = painted.pixel(x - frame.left(), y - frame.top());
                if (!inner.contains(x, y) && isBlack(after.pixel(x, y)) &&
                    !(isBlack(own) && qAlpha(own) == 255))
                    return QStringLiteral("black pixel at (%1,%2) of the window's band").arg(x).arg(y);
            }
        // Around the window, where the shadow would lie, the screen is as it was.
        const QRect ring = frame.adjusted(-band, -band, band, band);
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x)
                if (!frame.contains(x, y) && after.pixel(x, y) != before.pixel(x, y))
                    return QStringLiteral("the screen changed at (%1,%2) outside the window: %3 -> %4")
                        .arg(x)
                        .arg(y)
                        .arg(rgb(before.pixel(x, y)), rgb(after.pixel(x, y)));
        return QString();
    }
    // Across each edge at its middle, from the outside in: the shadow over what was there.
    const QPoint centre = frame.center();
    const struct
    {
        QPoint start;
        QPoint step;
    } edges[] = {{QPoint(frame.left(), centre.y()), QPoint(1, 0)},
                 {QPoint(frame.right(), centre.y()), QPoint(-1, 0)},
                 {QPoint(centre.x(), frame.top()), QPoint(0, 1)},
                 {QPoint(centre.x(), frame.bottom()), QPoint(0, -1)}};
    for (const auto& edge : edges) {
        int firstDarkening = 0;
        int lastDarkening = 0;
        for (int i = 0; i < band; ++i) {
            const QPoint p = edge.start + i * edge.step;
            const QRgb under = before.pixel(p);
            const QRgb seen = after.pixel(p);
            const double a = kRamp[i] / 255.0;
            const int expected[3] = {int(qRound(qRed(under) * (1 - a) + kShadow.red() * a)),
                                     int(qRound(qGreen(under) * (1 - a) + kShadow.green() * a)),
                                     int(qRound(qBlue(under) * (1 - a) + kShadow.blue() * a))};
            const int got[3] = {qRed(seen), qGreen(seen), qBlue(seen)};
            for (int c = 0; c < 3; ++c)
                if (qAbs(got[c] - expected[c]) > 3)
                    return QStringLiteral("band pixel %1 at (%2,%3): %4, expected (%5,%6,%7)")
                        .arg(i)
                        .arg(p.x())
                        .arg(p.y())
                        .arg(rgb(seen))
                        .arg(expected[0])
                        .arg(expected[1])
                        .arg(expected[2]);
            const int darkening = qRed(under) + qGreen(under) + qBlue(under) - got[0] - got[1] - got[2];
            if (darkening < lastDarkening - 2)
                return QStringLiteral("the band lightens toward the window at (%1,%2)").arg(p.x()).arg(p.y());
            if (i == 0)
                firstDarkening = darkening;
            lastDarkening = darkening;
        }
        if (lastDarkening < firstDarkening + 30)
            return QStringLiteral("no shadow across the edge at (%1,%2)")
                .arg(edge.start.x())
                .arg(edge.start.y());
    }
    return QString();
}

// Waits until what the windows show has reached the screen (and the compositing manager): no
// sooner than 400 ms, and until the screen holds still for a tenth of a second, which on a busy
// machine takes longer.
void settle()
{
    QTest::qWait(400);
    QImage last = grabScreen();
    QDeadlineTimer deadline(VloWait::kChildWaitMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(100);
        QImage now = grabScreen();
        if (now == last)
            return;
        last = now;
    }
}

QWidget* framelessWindow()
{
    auto* window = new StretchWidget;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* content = new QLabel(QStringLiteral("content"));
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet(QStringLiteral("background: white;"));
    layout->addWidget(content);
    window->setGeometry(300, 200, 400, 300);
    return window;
}

} // namespace

class TestCompositing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowsShowNoBlackBand_data();
    void windowsShowNoBlackBand();
    void managerChangeHonouredAtNextShow();
    void shapeFollowsChildrenShownLater();

private:
    bool setManager(bool running);
    // Opens the window of table row `kind` and checks it from inside its event loop.
    QString openAndCheck(const QString& kind, bool composited);

    std::unique_ptr<QWidget> m_desktop;
    std::unique_ptr<ToolBarProbe> m_bar;
    VloCompositingManager m_manager;
};

void TestCompositing::initTestCase()
{
    qRegisterMetaType<VloDeviceDataArray>();
    QVERIFY2(QGuiApplication::platformName() == "xcb", "runs on an X server");
    QVERIFY2(!VloCompositing::isActive(), "a fresh X server has no compositing manager");

    // The look the classroom program gives its windows.
    qApp->setStyleSheet(ReadAllText(QStringLiteral(":/qss/utility.qss")) +
                        ReadAllText(QStringLiteral(":/qss/basedialog.qss")));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_desktop.reset(new QWidget(nullptr, Qt::FramelessWindowHint));
    m_desktop->setStyleSheet(QStringLiteral("background: %1;").arg(kDesktop.name()));
    m_desktop->setGeometry(screen);
    m_desktop->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_desktop.get()));

    m_bar.reset(new ToolBarProbe);
    m_bar->setGeometry(0, screen.height() - 80, screen.width(), 70);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

void TestCompositing::cleanupTestCase()
{
    setManager(false);
}

bool TestCompositing::setManager(bool running)
{
    // A manager that starts paints the screen anew.
    return m_manager.setRunning(running, VloWait::kChildWaitMs) &&
           QTest::qWaitFor([] { return grabScreen().pixelColor(1, 1) == kDesktop; }, VloWait::kChildWaitMs);
}

void TestCompositing::windowsShowNoBlackBand_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("composited");
    for (bool composited : {false, true}) {
        const char* mode = composited ? "composited" : "plain X";
        for (const char* kind :
             {"frameless window", "message box", "timer dialog", "main menu", "eraser panel", "pen panel",
              "zoom panel", "page panel", "interaction panel", "device panel"})
            QTest::addRow("%s, %s", kind, mode) << QString(kind) << composited;
    }
}

void TestCompositing::windowsShowNoBlackBand()
{
    QFETCH(QString, kind);
    QFETCH(bool, composited);
    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed (scripts/packages.txt)");
    QVERIFY(setManager(composited));
    settle();
    const QString fault = openAndCheck(kind, composited);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QString TestCompositing::openAndCheck(const QString& kind, bool composited)
{
    const QImage before = grabScreen();
    QString fault = QStringLiteral("the window never opened");
    auto check = [&](QWidget* window) {
        settle();
        fault = checkBand(before, grabScreen(), window, composited);
        if (fault.isEmpty() && window->testAttribute(Qt::WA_TranslucentBackground) != composited)
            fault = QStringLiteral("translucent background %1").arg(composited ? "off" : "on");
    };

    if (kind == "frameless window" || kind == "timer dialog") {
        // The classroom widgets' tool dialogs are built like the kit's.
        std::unique_ptr<QWidget> window(kind == "timer dialog" ? new VloTimerDlg(nullptr)
                                                               : framelessWindow());
        window->move(500, 300);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return QStringLiteral("the window was never exposed");
        check(window.get());
        return fault;
    }

    VloModalAnswer answer(VloModalAnswer::inspectThen(check, VloModalAnswer::closeWindow()));
    if (kind == "message box") {
        CVloMessagebox::question(QStringLiteral("Save"), QStringLiteral("Save the changes of this page?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, nullptr);
    } else if (kind == "main menu") {
        m_bar->slotClickedMenuBtn();
    } else if (kind == "eraser panel") {
        m_bar->findChild<ToolBarButton*>("m_eraserBtn")->setChecked(true);
        m_bar->slotClickedEraserBtn();
    } else if (kind == "pen panel") {
        m_bar->findChild<ToolBarButton*>("m_penBtn")->setChecked(true);
        m_bar->slotClickedDrawPen();
    } else if (kind == "zoom panel") {
        m_bar->slotClickedZoomInBtn();
    } else if (kind == "page panel") {
        QList<QString> pages{QStringLiteral("one.png"), QStringLiteral("two.png")};
        m_bar->showPageMenu(pages, 0);
    } else if (kind == "interaction panel") {
        m_bar->slotClickInteractBtn();
    } else if (kind == "device panel") {
        m_bar->slotClickDeviceBtn();
    }
    if (!answer.done())
        return answer.failure();
    return fault;
}

void TestCompositing::managerChangeHonouredAtNextShow()
{
    if (!VloCompositingManager::available())
        QSKIP("xcompmgr is not installed (scripts/packages.txt)");
    // One window shown three times: without, with and again without a compositing manager. Its
    // content stays in place; only the band comes and goes.
    std::unique_ptr<QWidget> owner(framelessWindow());
    QWidget& window = *owner;
    QLayout* layout = window.layout();
    auto* content = window.findChild<QLabel*>();

    const struct
    {
        bool composited;
        QRect geometry;
        int margin;
    } shows[] = {{false, QRect(310, 210, 380, 280), 0},
                 {true, QRect(300, 200, 400, 300), 10},
                 {false, QRect(310, 210, 380, 280), 0}};
    for (const auto& show : shows) {
        QVERIFY(setManager(show.composited));
        settle();
        const QImage before = grabScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
        QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), show.composited);
        QCOMPARE(window.geometry(), show.geometry);
        QCOMPARE(layout->contentsMargins(), QMargins(show.margin, show.margin, show.margin, show.margin));
        QCOMPARE(content->mapToGlobal(QPoint(0, 0)), QPoint(310, 210));
        const QString fault = checkBand(before, grabScreen(), &window, show.composited);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        window.hide();
    }
}

void TestCompositing::shapeFollowsChildrenShownLater()
{
    // The recording bar, shown as a window of its own as the classroom program does: its time
    // and stop button appear when recording starts, inside the bar's fixed size.
    QVERIFY(setManager(false));
    VloLeftBar bar;
    bar.setWindowFlags(Qt::FramelessWindowHint);
    bar.setAttribute(Qt::WA_TranslucentBackground);
    bar.move(40, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    settle();
    auto* time = bar.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(time && time->isHidden());
    const QImage idle = grabScreen();

    bar.findChild<ToolBarButton*>("pushButtonStart")->click();
    QVERIFY(time->isVisible());
    settle();
    const QImage recording = grabScreen();
    const QPoint centre = time->mapToGlobal(time->rect().center());
    // Where nothing was painted the desktop showed through the window's shape; now the time is
    // there, neither cut away nor black.
    QCOMPARE(idle.pixelColor(centre), kDesktop);
    QVERIFY2(recording.pixelColor(centre) != kDesktop, "the time is cut away by the window's shape");
    QVERIFY(!isBlack(recording.pixel(centre)));
}

QTEST_MAIN(TestCompositing)
#include "tst_compositing.moc"
