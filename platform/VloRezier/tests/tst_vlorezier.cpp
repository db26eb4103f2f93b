/*
 * Drives a fitter through its public interface and checks the points it reports. Qt Test runs
 * init() and cleanup() around each test and each data row, so every case starts with a new fitter
 * and an empty sink. Samples go in through addPoint(), directly or by way of stroke(), and the
 * points come back through Sink::take() before the call returns. The tests can therefore read
 * m_sink.points at once, without waiting.
 */
#include "VloRezier.h"

#include <QtTest>

#include <thread>

namespace {

struct Fitted
{
    float x, y, width;
    int index, state;
    std::thread::id thread;
};

struct Sink
{
    QVector<Fitted> points;
    // Static because the callback is a plain function pointer; the user argument carries the sink.
    static void take(float x, float y, float width, int32_t index, int32_t state, void* user)
    {
        static_cast<Sink*>(user)->points.append({x, y, width, index, state, std::this_thread::get_id()});
    }
};

} // namespace

class TestVloRezier : public QObject
{
    Q_OBJECT

    BezierFitter* m_fitter = nullptr;
    Sink m_sink;

    // Sends the samples as touching, then lifts at the last sample's position. The list must not
    // be empty, since last() is read.
    void stroke(const QVector<QPoint>& points, int pressure = 500)
    {
        for (const QPoint& p : points)
            m_fitter->addPoint(p.x(), p.y(), pressure, BezierFitter::kStateTouching);
        m_fitter->addPoint(points.last().x(), points.last().y(), 0, 0);
    }

private slots:
    void init()
    {
        // Assigning empties the list but keeps the sink's address, which the fitter is given
        // below.
        m_sink = Sink();
        m_fitter = getBezier();
        QVERIFY(m_fitter);
        m_fitter->setOutputCallback(&Sink::take, &m_sink);
        m_fitter->setParameter(1.01f);
    }
    void cleanup() { destroyBezier(m_fitter); }

    void strokeIsDeliveredDuringAddPointOnTheCallingThread()
    {
        m_fitter->addPoint(100, 200, 500, BezierFitter::kStateTouching);
        QCOMPARE(m_sink.points.size(), 1);
        QCOMPARE(m_sink.points[0].x, 100.0f);
        QCOMPARE(m_sink.points[0].y, 200.0f);
        QVERIFY(m_sink.points[0].width > 0);
        QVERIFY(m_sink.points[0].thread == std::this_thread::get_id());
    }

    // One open stroke: every point touching, from the first sample to the last, then exactly
    // one lift point; points stay within the samples' box and come in order.
    void strokeRunsFromFirstToLastSampleAndEndsOnce_data()
    {
        QTest::addColumn<QVector<QPoint>>("samples");
        QTest::newRow("single point") << QVector<QPoint>{{500, 600}};
        QTest::newRow("line") << QVector<QPoint>{{0, 0}, {1000, 0}, {2000, 0}};
        QTest::newRow("corner") << QVector<QPoint>{{100, 100}, {3000, 100}, {3000, 4000}, {22600, 16650}};
        QTest::newRow("repeated sample") << QVector<QPoint>{{10, 10}, {10, 10}, {400, 10}};
    }
    void strokeRunsFromFirstToLastSampleAndEndsOnce()
    {
        QFETCH(QVector<QPoint>, samples);
        stroke(samples);
        const auto& out = m_sink.points;
        // Even one sample yields two points: the touching one and the lift point.
        QVERIFY(out.size() >= 2);
        QCOMPARE(QPointF(out.first().x, out.first().y), QPointF(samples.first()));
        QCOMPARE(QPointF(out.last().x, out.last().y), QPointF(samples.last()));
        // The samples' bounding box, with room for rounding.
        QPointF low = samples.first();
        QPointF high = samples.first();
        for (const QPoint& p : samples) {
            low = QPointF(std::min(low.x(), qreal(p.x())), std::min(low.y(), qreal(p.y())));
            high = QPointF(std::max(high.x(), qreal(p.x())), std::max(high.y(), qreal(p.y())));
        }
        // The margin also gives the box an area. The "line" row has no height, and
        // QRectF::contains() rejects every point of a rectangle without width or height.
        const QRectF box = QRectF(low, high).adjusted(-0.01, -0.01, 0.01, 0.01);
        for (int i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].index, i);
            QVERIFY(box.contains(QPointF(out[i].x, out[i].y)));
            // With three points, indexes 0 and 1 must have a width and index 2, the lift point,
            // must not.
            QCOMPARE(out[i].width > 0, i + 1 < out.size());
        }
        QCOMPARE(out.last().state, 0);
    }

    void longSegmentsAreSubdivided()
    {
        stroke({{0, 0}, {3000, 0}, {6000, 0}});
        // The lift point is compared too. Covering 6000 units in steps of at most 200 takes at
        // least 30 steps.
        for (int i = 1; i < m_sink.points.size(); ++i)
            QVERIFY(std::abs(m_sink.points[i].x - m_sink.points[i - 1].x) <= 200);
    }

    void liftWithoutOpenStrokeReportsNothing()
    {
        m_fitter->addPoint(10, 10, 0, 0);
        QVERIFY(m_sink.points.isEmpty());
        stroke({{10, 10}, {50, 10}});
        const int afterStroke = m_sink.points.size();
        m_fitter->addPoint(50, 10, 0, 0);
        QCOMPARE(m_sink.points.size(), afterStroke);
    }

    void resetForgetsTheOpenStroke()
    {
        m_fitter->addPoint(10, 10, 500, BezierFitter::kStateTouching);
        m_fitter->reset();
        m_fitter->addPoint(10, 10, 0, 0);
        // The one point comes from the touching sample; neither reset() nor the lift after it may
        // add another.
        QCOMPARE(m_sink.points.size(), 1);
    }

    void parameterSetsTheWidth()
    {
        QCOMPARE(m_fitter->parameter(), 1.01f);
        m_fitter->addPoint(0, 0, 500, BezierFitter::kStateTouching);
        const float thin = m_sink.points.last().width;
        // Without the reset the second sample would continue the open stroke instead of starting
        // one, and the two widths would not be measured alike.
        m_fitter->reset();
        m_fitter->setParameter(3.0f);
        m_fitter->addPoint(0, 0, 500, BezierFitter::kStateTouching);
        // The base width grows from 1.01 to 3.0, a factor of about 2.97, so asking for more than
        // double leaves room for a width that is not exactly proportional.
        QVERIFY(m_sink.points.last().width > 2 * thin);
    }

    void withoutCallbackNothingIsCalled()
    {
        m_fitter->setOutputCallback(nullptr, nullptr);
        stroke({{0, 0}, {100, 100}});
        QVERIFY(m_sink.points.isEmpty());
        destroyBezier(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestVloRezier)
#include "tst_vlorezier.moc"
