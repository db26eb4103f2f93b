// A picture of the controller at 1600 x 900 with twelve students' canvases in use, taken from the
// X server: smoothed pen strokes written while the window shows, a teacher's mark, an erased
// patch, a page picture behind one canvas, vote letters and Chinese names. Set
// VLO_SCREENSHOT_DIR to keep the pictures.
#include "InteractiveView.h"
#include "MainWidget.h"
#include "StuDevicePreviewWidget.h"
#include "VloAppDir.h"
#include "VloClassInfoData.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloPageBackgroundCache.h"
#include "VloPreviewCanvasItem.h"
#include "VloWait.h"

#include <QDir>
#include <QFont>
#include <QGraphicsScene>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {

constexpr int kShown = 12;
constexpr int kMarkCanvas = 1;
constexpr int kEraseCanvas = 2;
constexpr int kPictureCanvas = 3;
const QColor kPictureColour(255, 236, 179);

const char* const kNames[kShown] = {"王小明", "李华",   "张伟", "刘洋", "陈静",   "杨帆",
                                    "赵磊",   "黄丽娟", "周杰", "吴敏", "徐婷婷", "孙浩"};

// Pen units of an item position on a page of the given size (inverse of the upright mapping).
QPoint penAt(const QSizeF& page, const QPointF& p)
{
    return QPoint(int(22600 - p.y() * 22600 / page.height()), int(p.x() * 16650 / page.width()));
}

void sample(MainWidget* controller, int node, const QPoint& pen, int state)
{
    pen_info info{};
    info.x = quint16(pen.x());
    info.y = quint16(pen.y());
    info.state = quint16(state);
    MainWidget::onPenDataNotify(node, &info, controller);
}

// One stroke through the controller's pen path, the window painting while it is written.
void writeStroke(MainWidget* controller, int node, const QList<QPointF>& itemPoints)
{
    const QSizeF page = controller->canvasItem(node)->pageRect().size();
    for (int i = 0; i < itemPoints.size(); ++i) {
        sample(controller, node, penAt(page, itemPoints.at(i)), 600);
        if (i % 3 == 2)
            QTest::qWait(1);
    }
    sample(controller, node, penAt(page, itemPoints.last()), 0);
    QTest::qWait(1);
}

QList<QPointF> line(const QPointF& from, const QPointF& to, double step)
{
    QList<QPointF> points;
    const int n = qMax(1, int(QLineF(from, to).length() / step));
    for (int i = 0; i <= n; ++i)
        points << from + (to - from) * (double(i) / n);
    return points;
}

// Handwriting-like loops: a run of small circles moving to the right.
QList<QPointF> loops(const QPointF& start, double radius, int count)
{
    QList<QPointF> points;
    for (int i = 0; i <= count * 24; ++i) {
        const double a = i * M_PI / 12;
        points << start + QPointF(i * radius / 10 + radius * qSin(a), -radius * (1 - qCos(a)));
    }
    return points;
}

// A zigzag with sharp turns and long steps, where a smoothed curve bulges furthest.
QList<QPointF> zigzag(const QPointF& start, double width, double height, int teeth)
{
    QList<QPointF> points;
    for (int i = 0; i <= teeth; ++i)
        points << start + QPointF(i * width / teeth, i % 2 ? -height : 0);
    return points;
}

class Shot
{
public:
    Shot(MainWidget* controller, const QImage& image) : m_controller(controller), m_image(image) {}

    // Window pixel of an item position of a canvas.
    QPoint at(int node, const QPointF& itemPos) const
    {
        InteractiveView* view = m_controller->canvasArea()->view();
        const QPointF scenePos = m_controller->canvasItem(node)->mapToScene(itemPos);
        return view->viewport()->mapTo(m_controller, view->mapFromScene(scenePos));
    }
    QColor pixel(int node, const QPointF& itemPos) const { return m_image.pixelColor(at(node, itemPos)); }
    bool visible(int node) const
    {
        const QRectF page = m_controller->canvasItem(node)->pageRect();
        InteractiveView* view = m_controller->canvasArea()->view();
        const QRect port(view->viewport()->mapTo(m_controller, QPoint(0, 0)), view->viewport()->size());
        return port.contains(at(node, page.topLeft())) &&
               port.contains(at(node, page.bottomRight() - QPointF(1, 1)));
    }
    const QImage& image() const { return m_image; }

private:
    MainWidget* m_controller;
    QImage m_image;
};

bool dark(const QColor& c)
{
    return qGray(c.rgb()) < 140;
}

} // namespace

class TestCanvasShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::signal(SIGPIPE, SIG_IGN);
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        qunsetenv("VELLO_DRIVER_SCRIPT");
        QVERIFY(m_appDir.isValid());
        VloAppDir::setOverride(m_appDir.path());
        // As the program's start does: the canvases ask for a font Debian does not have.
        QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), {QStringLiteral("WenQuanYi Micro Hei"),
                                                                       QStringLiteral("Noto Sans CJK SC")});
        QHash<int, sClassStuTag> roster;
        for (int i = 0; i < kShown; ++i)
            roster.insert(i + 1, sClassStuTag{i + 1, kNames[i]});
        VloClassInfoData::instance()->initTempClass(roster);
        VloClassInfoData::instance()->initTempClass();
    }

    void twelveCanvasesInUse()
    {
        MainWidget controller;
        controller.resize(1600, 900);
        controller.move(0, 0);
        QList<int> shown;
        for (int i = 0; i < kShown; ++i)
            shown << i;
        controller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controller));
        controller.showCanvases(shown);
        // A moment for the new canvases' first paint, as on a screen the teacher watches.
        QTest::qWait(50);

        // Page 1 has no picture (an unreadable file), page 2 a worksheet; one pen writes on its
        // second page, and its canvas shows that page.
        QTemporaryDir folder;
        QImage sheet(600, 800, QImage::Format_RGB32);
        sheet.fill(kPictureColour);
        {
            QPainter painter(&sheet);
            painter.setPen(QPen(QColor(120, 160, 220), 3));
            for (int y = 120; y < 800; y += 60)
                painter.drawLine(40, y, 560, y);
            painter.setPen(QColor(60, 60, 60));
            QFont font(QStringLiteral("Microsoft YaHei"));
            font.setPixelSize(48);
            painter.setFont(font);
            painter.drawText(QRect(0, 20, 600, 80), Qt::AlignCenter, QString::fromUtf8("练习 第二页"));
        }
        QVERIFY(sheet.save(folder.filePath("2.png")));
        QSignalSpy pictures(VloPageBackgroundCache::instance(), &VloPageBackgroundCache::sigPageLoaded);
        controller.loadPageImages({folder.filePath("missing.jpg"), folder.filePath("2.png")});
        const page_info twoPages{2, 2};
        controller.onMassShowPage(kPictureCanvas, &twoPages);
        QCoreApplication::processEvents();
        controller.showNextPage(kPictureCanvas);

        // Every canvas: loops, a zigzag of long smoothed segments and a straight line whose
        // two ends are checked below. Canvas 5 gets a dot only.
        const QSizeF page = controller.canvasItem(0)->pageRect().size();
        const double w = page.width();
        const QPointF lineFrom(0.15 * w, 150);
        const QPointF lineTo(0.85 * w, 150);
        for (int node = 0; node < kShown; ++node) {
            if (node == 5) {
                writeStroke(&controller, node, {QPointF(w / 2, 200), QPointF(w / 2 + 1, 200)});
                continue;
            }
            writeStroke(&controller, node, loops(QPointF(0.12 * w, 110), 12 + node % 3 * 2, 5));
            writeStroke(&controller, node, zigzag(QPointF(0.1 * w, 270), 0.8 * w, 40, 8));
            writeStroke(&controller, node, line(lineFrom, lineTo, 3));
        }

        // The teacher's red mark on one canvas, the eraser across the line of another.
        InteractiveView* view = controller.canvasArea()->view();
        QWidget* port = view->viewport();
        auto mouse = [&](QEvent::Type type, int node, const QPointF& itemPos) {
            const QPoint pos = view->mapFromScene(controller.canvasItem(node)->mapToScene(itemPos));
            QMouseEvent event(
                type, pos, port->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &event);
            // The window paints between the moves, as it does under a real mouse.
            QTest::qWait(1);
        };
        auto drag = [&](int node, const QList<QPointF>& points) {
            mouse(QEvent::MouseButtonPress, node, points.first());
            for (const QPointF& p : points.mid(1))
                mouse(QEvent::MouseMove, node, p);
            mouse(QEvent::MouseButtonRelease, node, points.last());
        };
        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_PEN);
        controller.setToolMode(PREVIEW_TOOL_PEN);
        QList<QPointF> tick = line(QPointF(0.3 * w, 190), QPointF(0.45 * w, 215), 5);
        tick += line(QPointF(0.45 * w, 215), QPointF(0.8 * w, 175), 5).mid(1);
        drag(kMarkCanvas, tick);
        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_ERASER);
        controller.setToolMode(PREVIEW_TOOL_ERASER);
        const QPointF patch(w / 2, 150);
        drag(kEraseCanvas, line(patch - QPointF(0, 12), patch + QPointF(0, 12), 3));
        VloPreviewCanvasItem::setToolMode(PREVIEW_TOOL_HAND);
        controller.setToolMode(PREVIEW_TOOL_HAND);

        // Vote answers of four pens, shown as the controller shows them.
        uint8_t answers[VloDeviceNodeStatusDS::kNodeCount] = {};
        answers[0] = 'A';
        answers[4] = 'B';
        answers[6] = 'c';
        answers[7] = 'D';
        VloDeviceNodeStatusDS::instance()->setDeviceVoteResult(answers);
        controller.showVoteAnswers();

        // The worksheet is read in the background; the window repaints once it has arrived.
        VLO_TRY_VERIFY_WITH_TIMEOUT(pictures.contains(QVariantList{1}), VloWait::kChildWaitMs);
        const auto grab = [&controller] {
            return Shot(&controller, controller.screen()->grabWindow(controller.winId()).toImage());
        };
        const auto showsPicture = [&](const Shot& shot) {
            const QColor behind = shot.pixel(kPictureCanvas, QPointF(w - 20, 60));
            return qAbs(behind.red() - kPictureColour.red()) < 20 &&
                   qAbs(behind.blue() - kPictureColour.blue()) < 20;
        };
        // Until the screen shows it; the checks below say what is missing if it never does.
        (void)QTest::qWaitFor([&] { return showsPicture(grab()); }, VloWait::kChildWaitMs);
        // The last stroke pieces, the mark and the vote letters are painted by the next passes
        // of the event loop: the window has painted them once two shots a moment apart agree.
        QImage settled;
        const QDeadlineTimer settling(VloWait::kWaitMs);
        for (QImage earlier;; earlier = settled) {
            QTest::qWait(100);
            settled = grab().image();
            if (settled == earlier || settling.hasExpired())
                break;
        }
        const Shot shot(&controller, settled);
        const QString keep = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
        if (!keep.isEmpty()) {
            QVERIFY(shot.image().save(QDir(keep).filePath("canvases_1600x900.png")));
            qInfo("picture: %s", qPrintable(QDir(keep).filePath("canvases_1600x900.png")));
        }
        QCOMPARE(shot.image().size(), QSize(1600, 900));

        QList<int> visible;
        for (int node = 0; node < kShown; ++node) {
            if (shot.visible(node))
                visible << node;
        }
        QCOMPARE(visible, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

        // The screen shows what each stroke layer holds, also where it was drawn piece by piece
        // while the window painted (a piece left out of a repaint would show as a gap).
        for (int node : visible) {
            const QImage& layer = controller.canvasItem(node)->strokeLayer();
            int checked = 0;
            QStringList missing;
            for (int y = 50; y < layer.height() - 60; ++y) {
                for (int x = 0; x < layer.width(); ++x) {
                    const QColor ink = layer.pixelColor(x, y);
                    if (ink.alpha() < 200)
                        continue;
                    ++checked;
                    const QColor seen = shot.pixel(node, QPointF(x, y));
                    const bool same = qAbs(seen.red() - ink.red()) < 60 &&
                                      qAbs(seen.green() - ink.green()) < 60 &&
                                      qAbs(seen.blue() - ink.blue()) < 60;
                    if (!same && missing.size() < 5)
                        missing << QStringLiteral("(%1,%2)").arg(x).arg(y);
                }
            }
            QVERIFY2(node == 5 || checked > 100, qPrintable(QString::number(node)));
            QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("canvas %1: ink missing on screen at %2")
                                                       .arg(node)
                                                       .arg(missing.join(' '))));
        }

        // The straight line runs without a gap from its first to its last pen point.
        for (int node : visible) {
            if (node == 5 || node == kEraseCanvas)
                continue;
            for (int x = int(lineFrom.x()) + 1; x < int(lineTo.x()); ++x) {
                bool inked = false;
                for (int dy = -2; dy <= 2 && !inked; ++dy)
                    inked = dark(shot.pixel(node, QPointF(x, lineFrom.y() + dy)));
                QVERIFY2(inked,
                         qPrintable(QStringLiteral("canvas %1: gap in the line at x %2").arg(node).arg(x)));
            }
        }
        // The dot of a touch without movement: one point of the thin pen, grey where it is
        // spread over neighbouring pixels.
        int dot = 255;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                dot = qMin(dot, qGray(shot.pixel(5, QPointF(w / 2 + dx, 200 + dy)).rgb()));
        QVERIFY2(dot < 220, qPrintable(QString::number(dot)));

        // The erased patch cuts the line; the line goes on beside it.
        for (int dx = -3; dx <= 3; ++dx)
            QVERIFY(!dark(shot.pixel(kEraseCanvas, patch + QPointF(dx, 0))));
        QVERIFY(dark(shot.pixel(kEraseCanvas, patch + QPointF(-20, 0))) ||
                dark(shot.pixel(kEraseCanvas, patch + QPointF(-20, 1))));
        // The mark is red.
        int redPixels = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor mark = shot.pixel(kMarkCanvas, QPointF(0.6 * w + dx, 198 + dy));
                redPixels += mark.red() > 200 && mark.green() < 120 && mark.blue() < 120;
            }
        }
        QVERIFY(redPixels > 0);
        // The page picture behind the canvas that shows page 2, and its counter.
        QCOMPARE(controller.canvasItem(kPictureCanvas)->shownPage(), 2);
        const QColor behind = shot.pixel(kPictureCanvas, QPointF(w - 20, 60));
        QVERIFY2(qAbs(behind.red() - kPictureColour.red()) < 20 &&
                     qAbs(behind.blue() - kPictureColour.blue()) < 20,
                 qPrintable(behind.name()));

        // Icons where the frame hit-tests them, and the page counter between the arrows.
        const QPixmap icons[3] = {QPixmap(":/images/zoomin.png"), QPixmap(":/images/left.png"),
                                  QPixmap(":/images/right.png")};
        for (int node : visible) {
            const QRectF r = controller.canvasItem(node)->pageRect();
            const QPointF places[3] = {QPointF(int(r.width() - 60), int(r.height() - 60)),
                                       QPointF(int(r.width() / 2 - 80), int(r.height() - 60)),
                                       QPointF(int(r.width() / 2 + 20), int(r.height() - 60))};
            // The badges are translucent: over a white page they show blended with white.
            for (int i = 0; i < 3 && node != kPictureCanvas; ++i) {
                const QImage icon = icons[i].toImage().convertToFormat(QImage::Format_ARGB32);
                int covered = 0;
                int matching = 0;
                for (int y = 0; y < icon.height(); ++y) {
                    for (int x = 0; x < icon.width(); ++x) {
                        const QColor c = icon.pixelColor(x, y);
                        if (c.alpha() < 150)
                            continue;
                        ++covered;
                        const double a = c.alphaF();
                        const QColor want(int(c.red() * a + 255 * (1 - a)),
                                          int(c.green() * a + 255 * (1 - a)),
                                          int(c.blue() * a + 255 * (1 - a)));
                        const QColor seen = shot.pixel(node, places[i] + QPointF(x, y));
                        matching += qAbs(seen.red() - want.red()) < 30 &&
                                    qAbs(seen.green() - want.green()) < 30 &&
                                    qAbs(seen.blue() - want.blue()) < 30;
                    }
                }
                QVERIFY2(covered > 500, qPrintable(QStringLiteral("icon %1: %2").arg(i).arg(covered)));
                QVERIFY2(matching > covered * 95 / 100,
                         qPrintable(QStringLiteral("canvas %1 icon %2: %3 of %4")
                                        .arg(node)
                                        .arg(i)
                                        .arg(matching)
                                        .arg(covered)));
            }
            int counterInk = 0;
            for (int y = int(r.height() - 60); y < int(r.height()); ++y)
                for (int x = int(r.width() / 2 - 18); x < int(r.width() / 2 + 18); ++x)
                    counterInk += dark(shot.pixel(node, QPointF(x, y)));
            QVERIFY2(counterInk > 20, qPrintable(QStringLiteral("canvas %1: no page counter").arg(node)));
        }

        // The name tab: white text on blue.
        for (int node : visible) {
            int white = 0;
            for (int y = 10; y < 40; ++y)
                for (int x = 10; x < 90; ++x)
                    white += qGray(shot.pixel(node, QPointF(x, y)).rgb()) > 230;
            QVERIFY2(white > 20, qPrintable(QStringLiteral("canvas %1: no name").arg(node)));
        }

        // The second screen of the grid, scrolled to.
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        // A moment for the scrolled screen to settle before its picture is taken.
        QTest::qWait(200);
        if (!keep.isEmpty()) {
            const QImage lower = controller.screen()->grabWindow(controller.winId()).toImage();
            QVERIFY(lower.save(QDir(keep).filePath("canvases_1600x900_scrolled.png")));
        }
    }

private:
    QTemporaryDir m_appDir;
};

QTEST_MAIN(TestCanvasShots)
#include "tst_canvasshots.moc"
