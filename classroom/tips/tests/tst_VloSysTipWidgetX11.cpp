#include "VloCompositingManager.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void saveScreenshot(const QImage& shot, const QString& name)
{
    QDir().mkpath(QStringLiteral(VLO_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VLO_SCREENSHOT_DIR "/%1.png").arg(name));
}

// The mean colour of the 5 x 5 pixels around `centre`.
QColor meanAround(const QImage& image, QPoint centre)
{
    int sum[3] = {0, 0, 0};
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            const QRgb p = image.pixel(centre + QPoint(x, y));
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    return QColor(sum[0] / 25, sum[1] / 25, sum[2] / 25);
}

// The tips' white text on their dark pill and a dark board.
bool isText(QRgb pixel)
{
    return qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel))) > 0x90;
}

// The text pixels of `image` inside `area`.
QSet<QPair<int, int>> textPixels(const QImage& image, const QRect& area)
{
    QSet<QPair<int, int>> pixels;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isText(image.pixel(x, y)))
                pixels.insert({x, y});
    return pixels;
}

// How many of `seen` lie more than a pixel away from every pixel of `text`.
int strayPixels(const QSet<QPair<int, int>>& seen, const QSet<QPair<int, int>>& text)
{
    int stray = 0;
    for (const auto& p : seen) {
        bool onText = false;
        for (int dy = -1; dy <= 1 && !onText; ++dy)
            for (int dx = -1; dx <= 1 && !onText; ++dx)
                onText = text.contains({p.first + dx, p.second + dy});
        stray += onText ? 0 : 1;
    }
    return stray;
}

bool near(const QColor& seen, const QColor& expected, int tolerance)
{
    return qAbs(seen.red() - expected.red()) <= tolerance &&
           qAbs(seen.green() - expected.green()) <= tolerance &&
           qAbs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace

// Tips on a real X server: they show above a native child window of the lesson window, their
// rounded dark background shows with and without a compositing manager, the conversion's
// progress never shows two texts at once, and the teacher's input anywhere on the desktop (here
// from xdotool) ends them.
class tst_VloSysTipWidgetX11 : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void tipsShowOverNativeChildAndGoAfterDesktopInput();
    void pillIsDarkOverPageAndBoard_data();
    void pillIsDarkOverPageAndBoard();
    void progressTipShowsOneWholeText_data();
    void progressTipShowsOneWholeText();

private:
    VloCompositingManager m_manager;
};

void tst_VloSysTipWidgetX11::cleanupTestCase()
{
    m_manager.setRunning(false, VloWait::kChildWaitMs);
}

void tst_VloSysTipWidgetX11::tipsShowOverNativeChildAndGoAfterDesktopInput()
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed");

    // A lesson window with a tool bar's gap below it and a native child over its lower half,
    // where embedded panels sit.
    QWidget lesson;
    lesson.setStyleSheet("background:#2c3036;");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    lesson.setGeometry(0, 0, screen.width(), screen.height() - 70);
    QWidget panel(&lesson);
    panel.setAttribute(Qt::WA_NativeWindow);
    panel.setAutoFillBackground(true);
    panel.setStyleSheet("background:#00c000;");
    panel.setGeometry(0, lesson.height() / 2, lesson.width(), lesson.height() / 2);
    lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lesson));

    QList<QPointer<VloSysTipWidget>> tips;
    tips << VloSysTipWidget::showTip("convert success", 0, &lesson);
    tips << VloSysTipWidget::showTip("export fail", 1, &lesson);
    tips << VloSysTipWidget::showTip("Is being converted, current page 2, total pages 9", 0, &lesson, true);
    for (const auto& tip : tips) {
        QVERIFY(tip && tip->isVisible());
        QVERIFY(lesson.geometry().contains(tip->frameGeometry()));
    }
    // Beside the text each tip is dark, not the panel's green beneath it, once the screen shows
    // the tips.
    const auto middleOf = [](const QImage& shot, const VloSysTipWidget* tip) {
        return shot.pixelColor(tip->geometry().left() + 20, tip->geometry().center().y());
    };
    QImage shot;
    VloWait::until(
        [&] {
            shot = grabScreen();
            return std::all_of(tips.cbegin(), tips.cend(),
                               [&](const auto& tip) { return middleOf(shot, tip).green() < 0x80; });
        },
        VloWait::kWaitMs);
    saveScreenshot(shot, QStringLiteral("tips"));
    for (const auto& tip : tips) {
        const QColor middle = middleOf(shot, tip);
        QVERIFY2(middle.green() < 0x80, qPrintable(tip->text() + QLatin1Char(' ') + middle.name()));
    }

    // A key press on the desktop, through the X server (xdotool's pointer moves are warps, which
    // are no input of the teacher).
    QProcess::execute(xdotool, {"key", "shift"});
    QElapsedTimer sinceInput;
    sinceInput.start();
    VLO_TRY_VERIFY(!tips[0] && !tips[1]);
    QVERIFY2(sinceInput.elapsed() >= 1300, qPrintable(QString::number(sinceInput.elapsed())));
    QVERIFY2(tips[2], "the persistent tip stays");
}

void tst_VloSysTipWidgetX11::pillIsDarkOverPageAndBoard_data()
{
    QTest::addColumn<QColor>("under");
    QTest::addColumn<bool>("composited");
    QTest::addColumn<QString>("shot");
    const struct
    {
        const char* name;
        QColor colour;
    } grounds[] = {{"white page", QColor(Qt::white)}, {"dark board", QColor(0x2c, 0x30, 0x36)}};
    for (bool composited : {false, true})
        for (const auto& ground : grounds)
            QTest::addRow("%s, %s", ground.name, composited ? "composited" : "plain X")
                << ground.colour << composited
                << QStringLiteral("tips-%1-%2")
                       .arg(QString::fromLatin1(ground.name).replace(' ', '-'),
                            composited ? QStringLiteral("composited") : QStringLiteral("plain"));
}

void tst_VloSysTipWidgetX11::pillIsDarkOverPageAndBoard()
{
    QFETCH(QColor, under);
    QFETCH(bool, composited);
    QFETCH(QString, shot);
    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed (scripts/packages.txt)");
    QVERIFY(m_manager.setRunning(composited, VloWait::kChildWaitMs));

    QWidget lesson(nullptr, Qt::FramelessWindowHint);
    lesson.setStyleSheet(QStringLiteral("background:%1;").arg(under.name()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    lesson.setGeometry(0, 0, screen.width(), screen.height() - 70);
    lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lesson));
    QList<VloSysTipWidget*> tips;
    tips << VloSysTipWidget::showTip(QStringLiteral("convert success"), 0, &lesson);
    tips << VloSysTipWidget::showTip(QStringLiteral("strokes cannot be saved: the disk is full"), 1, &lesson);
    tips << VloSysTipWidget::showTip(QStringLiteral("Is being converted, current page 2, total pages 9"), 0,
                                     &lesson, true);
    // 60 % black over what is beneath where windows are blended, black where they cannot be.
    const QColor pill = composited ? QColor(qRound(under.red() * 0.4), qRound(under.green() * 0.4),
                                            qRound(under.blue() * 0.4))
                                   : QColor(Qt::black);
    // What is wrong with the tips as `image` shows them; empty when nothing is.
    const auto fault = [&](const QImage& image) -> QString {
        for (VloSysTipWidget* tip : tips) {
            const QRect box = tip->geometry();
            const QString which = tip->text();
            // On the pill's centre line beside the text, at both ends.
            for (const QPoint& p :
                 {QPoint(box.left() + 15, box.center().y()), QPoint(box.right() - 15, box.center().y())}) {
                const QColor seen = meanAround(image, p);
                if (!near(seen, pill, 8))
                    return QStringLiteral("%1: %2 at (%3,%4), expected %5")
                        .arg(which, seen.name())
                        .arg(p.x())
                        .arg(p.y())
                        .arg(pill.name());
            }
            // The corners are round: what is beneath shows there.
            const QColor corner = image.pixelColor(box.topLeft() + QPoint(1, 1));
            if (!near(corner, under, 24))
                return which + QStringLiteral(": corner ") + corner.name();
        }
        return QString();
    };
    // Until the screen shows the tips as they should be; what is wrong once the wait runs out.
    QImage image;
    VloWait::until([&] { return fault(image = grabScreen()).isEmpty(); }, VloWait::kWaitMs);
    saveScreenshot(image, shot);
    const QString wrong = fault(image);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void tst_VloSysTipWidgetX11::progressTipShowsOneWholeText_data()
{
    QTest::addColumn<bool>("composited");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("page"); // the progress shown next; 0: the conversion ends
    for (bool composited : {false, true}) {
        const char* screen = composited ? "composited" : "plain X";
        QTest::addRow("%s, first page", screen) << composited << QStringLiteral("waiting convert") << 1;
        QTest::addRow("%s, next page", screen)
            << composited << QStringLiteral("Is being converted, current page 9, total pages 12") << 10;
        QTest::addRow("%s, end", screen)
            << composited << QStringLiteral("Is being converted, current page 12, total pages 12") << 0;
    }
}

void tst_VloSysTipWidgetX11::progressTipShowsOneWholeText()
{
    QFETCH(bool, composited);
    QFETCH(QString, before);
    QFETCH(int, page);
    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed (scripts/packages.txt)");
    QVERIFY(m_manager.setRunning(composited, VloWait::kChildWaitMs));

    QWidget lesson(nullptr, Qt::FramelessWindowHint);
    lesson.setStyleSheet(QStringLiteral("background:#2c3036;"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    lesson.setGeometry(0, 0, screen.width(), screen.height() - 70);
    lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lesson));
    QPointer<VloSysTipWidget> tip = VloSysTipWidget::showTip(before, 0, &lesson, true);
    QVERIFY(QTest::qWaitForWindowExposed(tip));

    // The old text as the screen shows it once it has settled; room on both sides for a pill
    // that grows or for a text left behind.
    const QRect area = tip->geometry().adjusted(-200, -10, 200, 10);
    QSet<QPair<int, int>> oldText;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QSet<QPair<int, int>> now = textPixels(grabScreen(), area);
                     const bool same = !now.isEmpty() && now == oldText;
                     oldText = now;
                     return same;
                 },
                 VloWait::kWaitMs),
             "the first text never settled on screen");

    if (page)
        VloSysTipWidget::updateConvertProgress(page, 12);
    else
        VloSysTipWidget::finishConvertTip(QStringLiteral("convert success"), 0);
    // The new text where the tip now is, as the tip paints itself (the end's tip goes 1500 ms
    // later, too soon to wait for the screen to settle on a busy machine).
    QSet<QPair<int, int>> newText;
    {
        const QImage look = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const auto& p : textPixels(look, look.rect()))
            newText.insert({p.first + tip->x(), p.second + tip->y()});
    }
    QVERIFY(!newText.isEmpty() && newText != oldText);

    // Without a compositing manager every frame from the change on, as the X server has it
    // whenever the program could be interrupted, shows the old text or the new one, whole and
    // where its pill is: never the old pixels cut or shifted with the pill's new geometry, never
    // both texts at once. A compositing manager draws the window's picture from a process of its
    // own, so it may show a frame between the new geometry and the new content that the program
    // cannot hold back; there the new text must show whole.
    const auto shows = [&](const QImage& frame, QString* why) {
        const QSet<QPair<int, int>> seen = textPixels(frame, area);
        const int strayOld = strayPixels(seen, oldText);
        const int strayNew = strayPixels(seen, newText);
        if (why && qMin(strayOld, strayNew) > 2)
            *why =
                QStringLiteral("%1 pixels off the old text, %2 off the new one").arg(strayOld).arg(strayNew);
        return strayNew <= 2 && seen.size() * 2 > newText.size();
    };
    bool newShown = false;
    for (int i = 0; i <= 40; ++i) {
        if (i > 0)
            QCoreApplication::processEvents();
        const QImage frame = grabScreen();
        QString mixed;
        newShown = shows(frame, composited ? nullptr : &mixed) || newShown;
        if (!mixed.isEmpty()) {
            saveScreenshot(frame, QStringLiteral("tips-progress-frame"));
            QFAIL(qPrintable(QStringLiteral("frame %1 after the change: %2 "
                                            "(build/screenshots/tips-progress-frame.png)")
                                 .arg(i)
                                 .arg(mixed)));
        }
    }
    QVERIFY2(newShown || QTest::qWaitFor([&] { return shows(grabScreen(), nullptr); }, VloWait::kWaitMs),
             "the new text never showed whole");
    delete tip;
}

QTEST_MAIN(tst_VloSysTipWidgetX11)
#include "tst_VloSysTipWidgetX11.moc"
