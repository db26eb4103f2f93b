#include "ChartWidget.h"
#include "PieView.h"
#include "VelloDeviceDefine.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QTextOption>
#include <QTranslator>
#include <QtMath>
#include <QtTest>

#include <cstring>

namespace {
// Ring geometry of a view of the given size, worked out the way the view lays itself out.
struct Ring
{
    int margin, box, ring, left;
    explicit Ring(QSize size)
        : margin(size.height() / 5), box(int(size.height() * 0.95)), ring(box - 2 * margin),
          left((size.width() - (ring / 2) * 3) / 2)
    {
    }
    QPointF centre() const { return QPointF(left + ring / 2.0, margin + ring / 2.0); }
    // A point in the coloured band at `degrees` (0 at three o'clock, counter-clockwise).
    QPoint at(double degrees) const
    {
        const double r = ring * 0.45;
        const double rad = qDegreesToRadians(degrees);
        return QPoint(qRound(centre().x() + r * qCos(rad)), qRound(centre().y() - r * qSin(rad)));
    }
};

QFont chartFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(40);
    font.setWeight(QFont::Normal);
    return font;
}

// White picture of the viewport with `text` drawn where the chart draws its big texts, at the
// widget's resolution so that point sizes give the same pixels.
QImage textPicture(const QWidget* widget, const QRect& rect, const QString& text)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(widget->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget->logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chartFont());
    painter.setPen(QColor("#000000"));
    painter.drawText(rect, painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()),
                     QTextOption());
    return image;
}

QByteArray answers(const QByteArray& given)
{
    QByteArray bytes(60, '\0');
    std::memcpy(bytes.data(), given.constData(), size_t(qMin(60, given.size())));
    return bytes;
}

// Pixels of two pictures of the same size that differ, compared as 32-bit RGB.
int differingPixels(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if (x.pixel(column, row) != y.pixel(column, row))
                ++count;
        }
    }
    return count;
}

bool nearWhite(const QColor& c)
{
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}
} // namespace

class TestChartWidget : public QObject
{
    Q_OBJECT

    ChartWidget* m_chart = nullptr;
    PieView* view() const { return m_chart->findChild<PieView*>(QStringLiteral("pieChart")); }
    QAbstractItemModel* model() const { return view()->model(); }
    QImage grab() const { return view()->viewport()->grab().toImage(); }
    Ring ring() const { return Ring(view()->size()); }
    QList<int> counts() const
    {
        QList<int> out;
        for (int row = 0; row < model()->rowCount(); ++row)
            out << model()->index(row, 1).data().toInt();
        return out;
    }
    QColor colourOf(int row) const { return model()->index(row, 0).data(Qt::DecorationRole).value<QColor>(); }
    void vote(const QByteArray& given)
    {
        QByteArray bytes = answers(given);
        m_chart->onExitVote(reinterpret_cast<unsigned char*>(bytes.data()));
    }
    void clickAt(QPoint point) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, point); }

private slots:
    void init();
    void cleanup();

    void freshChartHasSixEqualSlices();
    void singleChoiceCounts_data();
    void singleChoiceCounts();
    void nullAnswersLeaveCounts();
    void multipleChoiceAddsPerLetter();
    void modesKeepTheirCountsAndOptionDisplay();
    void noDataWhenNothingCounts();
    void slicesAndCentreShare_data();
    void slicesAndCentreShare();
    void hitTest();
    void legendShowsEveryOption();
    void tinyChartKeepsAValidLegendFont();
    void chineseTexts();
};

void TestChartWidget::init()
{
    m_chart = new ChartWidget;
    m_chart->resize(1000, 500);
    m_chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chart));
}

void TestChartWidget::cleanup()
{
    delete m_chart;
    m_chart = nullptr;
}

void TestChartWidget::freshChartHasSixEqualSlices()
{
    QCOMPARE(model()->rowCount(), 6);
    QCOMPARE(model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Option"));
    QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Number"));
    const QStringList labels{"A", "B", "C", "D", "E", "F"};
    const QStringList colours{"#f39800", "#9ac925", "#999999", "#bababa", "#cccccc", "#e5e5e5"};
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(model()->index(row, 0).data().toString(), labels[row]);
        QCOMPARE(colourOf(row), QColor(colours[row]));
    }
    QCOMPARE(counts(), QList<int>({1, 1, 1, 1, 1, 1}));

    // (360 - 6) / 6 = 59 degrees each, starting at 0, 60, ... 300, a one-degree gap after each.
    const QImage image = grab();
    const Ring r = ring();
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(image.pixelColor(r.at(row * 60 + 2)), colourOf(row));
        QCOMPARE(image.pixelColor(r.at(row * 60 + 57)), colourOf(row));
        QVERIFY2(nearWhite(image.pixelColor(r.at(row * 60 + 59.5))), qPrintable(QString::number(row)));
    }
    // The hole stays white.
    QCOMPARE(image.pixelColor(r.centre().toPoint()), QColor(Qt::white));
}

void TestChartWidget::singleChoiceCounts_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("one each") << QByteArray("ABCDEF") << QList<int>{1, 1, 1, 1, 1, 1};
    QTest::newRow("mixed") << QByteArray("AABBBF\0\0CA", 10) << QList<int>{3, 3, 1, 0, 0, 1};
    QTest::newRow("lower case and other codes count for nothing")
        << QByteArray("aAbGZ1 \xff") << QList<int>{1, 0, 0, 0, 0, 0};
    QTest::newRow("all sixty nodes") << QByteArray(60, 'C') << QList<int>{0, 0, 60, 0, 0, 0};
    QTest::newRow("no answers") << QByteArray() << QList<int>{0, 0, 0, 0, 0, 0};
    // Only the 60 node bytes are read, whatever follows them.
    QTest::newRow("last node") << QByteArray(59, '\0') + "E" << QList<int>{0, 0, 0, 0, 1, 0};
}

void TestChartWidget::singleChoiceCounts()
{
    QFETCH(QByteArray, given);
    QFETCH(QList<int>, expected);
    // A previous round's counts are replaced, not added to.
    vote(QByteArray(60, 'F'));
    vote(given);
    QCOMPARE(counts(), expected);
}

void TestChartWidget::nullAnswersLeaveCounts()
{
    vote("AAB");
    m_chart->onExitVote(nullptr);
    QCOMPARE(counts(), QList<int>({2, 1, 0, 0, 0, 0}));
}

void TestChartWidget::multipleChoiceAddsPerLetter()
{
    m_chart->resetUI(0);
    st_option_packet packet{};
    packet.node = 200; // not read
    std::memcpy(packet.options, "AA\0\0\0\0", 6);
    m_chart->onExitVoteMulit(packet);
    QCOMPARE(counts(), QList<int>({2, 0, 0, 0, 0, 0}));

    std::memcpy(packet.options, "BCFaG\0", 6);
    m_chart->onExitVoteMulit(packet);
    QCOMPARE(counts(), QList<int>({2, 1, 1, 0, 0, 1}));
}

void TestChartWidget::modesKeepTheirCountsAndOptionDisplay()
{
    const Ring r = ring();
    const int q = r.margin / 4;
    const int step = r.ring / (6 + 2);
    // Colour mark of option A in the legend.
    const QPoint legendMark(r.left + r.ring + q + 20 + q / 2, r.margin + step + q / 2);

    vote("ABBC");
    m_chart->showOption(true);
    QCOMPARE(grab().pixelColor(legendMark), colourOf(0));

    m_chart->switchMulit(true);
    // The multiple-choice store holds the configuration's counts at first.
    QCOMPARE(counts(), QList<int>({1, 1, 1, 1, 1, 1}));
    QCOMPARE(grab().pixelColor(legendMark), QColor(Qt::white));
    st_option_packet packet{};
    std::memcpy(packet.options, "DE\0\0\0\0", 6);
    m_chart->onExitVoteMulit(packet);

    m_chart->switchMulit(false);
    QCOMPARE(counts(), QList<int>({1, 2, 1, 0, 0, 0}));
    QCOMPARE(grab().pixelColor(legendMark), colourOf(0));

    m_chart->switchMulit(true);
    QCOMPARE(counts(), QList<int>({1, 1, 1, 2, 2, 1}));

    // Switching to the mode already shown still swaps: the shown counts go to the other store.
    m_chart->switchMulit(true);
    QCOMPARE(counts(), QList<int>({1, 1, 1, 2, 2, 1}));
    m_chart->switchMulit(false);
    QCOMPARE(counts(), QList<int>({1, 1, 1, 2, 2, 1}));
}

void TestChartWidget::noDataWhenNothingCounts()
{
    m_chart->showOption(true);
    m_chart->resetUI(0);
    QCOMPARE(counts(), QList<int>({0, 0, 0, 0, 0, 0}));
    const Ring r = ring();
    const QImage expected =
        textPicture(view()->viewport(), QRect(r.ring / 2 - 70, r.ring / 2 - 40, r.ring, r.ring), "No Data");
    QCOMPARE(differingPixels(grab(), expected), 0);

    // resetUI switched the option display off: counts come back without the legend.
    vote("A");
    const int q = r.margin / 4;
    QCOMPARE(grab().pixelColor(r.left + r.ring + q + 20 + q / 2, r.margin + r.ring / 8 + q / 2),
             QColor(Qt::white));
}

void TestChartWidget::slicesAndCentreShare_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<double>("clickAngle");
    QTest::addColumn<QList<double>>("sliceEnds");
    QTest::addColumn<QString>("share");
    QTest::addColumn<int>("shareX"); // offset from the ring's middle

    // One option holding every vote: one slice of 359 degrees, 100 per cent.
    QTest::newRow("one option") << QByteArray(60, 'B') << 90.0 << QList<double>{359} << "100%" << -70;
    // Two options with one vote each: 179 degrees each, 179 / 3.6 = 49 per cent.
    QTest::newRow("two options") << QByteArray("AC") << 90.0 << QList<double>{179, 359} << "49%" << -55;
    // 57 and 3 of 60 votes: (360 - 2) * 57 / 60 = 340.1 and 17.9 degrees; the small one is
    // shown as (int)17.9 / 3.6 = 4 per cent.
    QTest::newRow("small slice") << QByteArray("DDD") + QByteArray(57, 'A') << 350.0
                                 << QList<double>{340.1, 359.0} << "4%" << -40;
}

void TestChartWidget::slicesAndCentreShare()
{
    QFETCH(QByteArray, given);
    QFETCH(double, clickAngle);
    QFETCH(QList<double>, sliceEnds);
    QFETCH(QString, share);
    QFETCH(int, shareX);

    vote(given);
    m_chart->showOption(true);
    const Ring r = ring();

    // Slices end where expected and leave a one-degree white gap behind them.
    QImage image = grab();
    double start = 0;
    for (double end : sliceEnds) {
        const QColor inside = image.pixelColor(r.at(start + 1));
        QVERIFY(!nearWhite(inside));
        QCOMPARE(image.pixelColor(r.at(end - 1.5)), inside);
        QVERIFY2(nearWhite(image.pixelColor(r.at(end + 0.5))), qPrintable(QString::number(end)));
        start = end + 1;
    }

    // Nothing current yet: no share in the centre.
    const int half = r.ring / 2;
    const QRect inner(r.left + half - 64, r.margin + half - 64, 128, 128);
    QCOMPARE(
        differingPixels(image.copy(inner), textPicture(view()->viewport(), QRect(), QString()).copy(inner)),
        0);

    clickAt(r.at(clickAngle));
    QCOMPARE(view()->currentIndex().column(), 1);
    image = grab();
    const QImage expected = textPicture(
        view()->viewport(), QRect(r.left + half + shareX, r.margin + half - 40, r.ring, r.ring), share);
    QCOMPARE(differingPixels(image.copy(inner), expected.copy(inner)), 0);

    // The current slice is outlined in black along its outer edge.
    const double rad = qDegreesToRadians(clickAngle);
    int darkest = 255;
    for (double radius = half - 3; radius <= half + 2; radius += 0.5) {
        const QPoint p(qRound(r.centre().x() + radius * qCos(rad)),
                       qRound(r.centre().y() - radius * qSin(rad)));
        darkest = qMin(darkest, qGray(image.pixel(p)));
    }
    QVERIFY(darkest < 80);
}

void TestChartWidget::hitTest()
{
    vote("ABBC"); // A 90 degrees, B 180, C 90 over the full circle
    const Ring r = ring();
    PieView* v = view();
    QCOMPARE(v->indexAt(r.at(45)), model()->index(0, 1));
    QCOMPARE(v->indexAt(r.at(135)), model()->index(1, 1));
    QCOMPARE(v->indexAt(r.at(265)), model()->index(1, 1));
    QCOMPARE(v->indexAt(r.at(275)), model()->index(2, 1));
    // Outside the ring and exactly at its middle: nothing.
    QVERIFY(!v->indexAt(QPoint(r.left + r.ring / 2, r.margin - 5)).isValid());
    const int wx = r.box / 2; // middle in hit-test coordinates
    QVERIFY(!v->indexAt(QPoint(wx + r.left - r.margin, r.box / 2)).isValid());

    // Legend side: one line of the item font per option with votes, from the top margin.
    const int line = QFontMetrics(v->font()).height();
    const int x = r.left - r.margin + r.box + 10;
    QCOMPARE(v->indexAt(QPoint(x, r.margin + 1)), model()->index(0, 0));
    QCOMPARE(v->indexAt(QPoint(x, r.margin + line + 1)), model()->index(1, 0));
    QCOMPARE(v->indexAt(QPoint(x, r.margin + 2 * line + 1)), model()->index(2, 0));
    QVERIFY(!v->indexAt(QPoint(x, r.margin + 3 * line + 1)).isValid());

    // A click on the legend makes the label cell current: no slice outlined.
    clickAt(r.at(45));
    QCOMPARE(v->currentIndex(), model()->index(0, 1));
    clickAt(QPoint(x, r.margin + line + 1));
    QCOMPARE(v->currentIndex(), model()->index(1, 0));

    m_chart->resetUI(0);
    QVERIFY(!v->indexAt(r.at(45)).isValid());
}

void TestChartWidget::legendShowsEveryOption()
{
    vote("AB");
    m_chart->showOption(true);
    const Ring r = ring();
    const int q = r.margin / 4;
    const int step = r.ring / (6 + 2);
    const QImage image = grab();
    // Options without votes keep their row in the legend.
    for (int row = 0; row < 6; ++row) {
        const QPoint mark(r.left + r.ring + q + 20 + q / 2, r.margin + step * (row + 1) + q / 2);
        QCOMPARE(image.pixelColor(mark), colourOf(row));
    }
}

static QStringList s_warnings;
static void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        s_warnings << text;
}

void TestChartWidget::tinyChartKeepsAValidLegendFont()
{
    vote("AB");
    m_chart->showOption(true);
    m_chart->resize(60, 30); // margin 6: legend size 1 / 2 = 0 points
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    grab();
    qInstallMessageHandler(previous);
    QVERIFY2(s_warnings.filter("point size", Qt::CaseInsensitive).isEmpty(),
             qPrintable(s_warnings.join('\n')));
}

void TestChartWidget::chineseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    ChartWidget chart;
    QCoreApplication::removeTranslator(&translator);
    QAbstractItemModel* m = chart.findChild<PieView*>()->model();
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("选项"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("人数"));
    QCOMPARE(translator.translate("PieView", "No Data"), QStringLiteral("暂无数据"));
    QCOMPARE(translator.translate("PieView", "P"), QStringLiteral("人"));
    QCOMPARE(translator.translate("VloStudentCanvasWidget", "Number"), QStringLiteral("编号"));
}

QTEST_MAIN(TestChartWidget)
#include "tst_widgets_chart.moc"
