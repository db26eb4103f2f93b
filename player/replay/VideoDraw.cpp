/*
 * Replays a handwriting trace onto a white picture in a thread of its own, reporting progress,
 * failure and completion by signals. drawTrace reads and parses the text, turns pen coordinates
 * into picture points and feeds them to the stroke methods, which smooth them into lines and
 * curves. Painting and picture() share one lock, so a caller can take snapshots during the run.
 * Stopping is cooperative: the thread polls a flag, and stopDraw waits for it to leave.
 */
#include "VideoDraw.h"

#include <rapidjson/document.h>

#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace {

constexpr int kPictureHeight = 720;
constexpr double kPenLong = 22600;  // pen x: along the paper's long side
constexpr double kPenShort = 16650; // pen y: along the short side
constexpr double kMinSegment = 3.0;
// Top-level object > "Trace" array > stroke array > point object.
constexpr int kFormatDepth = 4;

QSize pictureSizeFor(int height)
{
    // Height 720 gives 530.4, cut to 530; an odd result goes up by one, so the width is even.
    int width = static_cast<int>(height / (kPenLong / kPenShort));
    if (width % 2 != 0)
        ++width;
    return QSize(width, height);
}

QPointF singlePrecision(double x, double y)
{
    return QPointF(static_cast<float>(x), static_cast<float>(y));
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Whether brackets nest deeper than the format allows, strings skipped.
bool nestsTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character too, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // A point object in a stroke is the fourth level and passes; a fifth open bracket
            // fails before the parser sees the text.
            if (++depth > kFormatDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

VideoDraw::VideoDraw(ContentReader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)), m_size(pictureSizeFor(kPictureHeight)),
      m_picture(m_size, QImage::Format_RGB32),
      m_pen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
{
    m_picture.fill(Qt::white);
}

VideoDraw::~VideoDraw()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    stopDraw();
}

void VideoDraw::startDraw()
{
    stopDraw();
    {
        QMutexLocker lock(&m_pictureLock);
        m_picture.fill(Qt::white);
    }
    // stopDraw has just set the flag, so it must be cleared before the new thread first polls it.
    m_stop = false;
    m_thread = std::thread(&VideoDraw::drawTrace, this);
}

void VideoDraw::stopDraw()
{
    // The flag goes first, or join would wait for the whole replay. Call this from outside the
    // drawing thread, which cannot join itself.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QImage VideoDraw::picture() const
{
    QMutexLocker lock(&m_pictureLock);
    // A deep copy made under the lock shares no pixels with the picture still being drawn.
    return m_picture.copy();
}

void VideoDraw::pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns 1 for text that nests too deep or is not JSON, 2 for JSON of the wrong shape. Strokes
// ahead of a misshapen one stay in the list.
int VideoDraw::parseTrace(const std::string& text, QList<QList<int>>& strokes)
{
    if (nestsTooDeep(text))
        return 1;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
        return 1;
    if (!document.IsObject())
        return 2;
    const auto trace = document.FindMember("Trace");
    if (trace == document.MemberEnd() || !trace->value.IsArray())
        return 2;
    for (const auto& strokeValue : trace->value.GetArray()) {
        if (!strokeValue.IsArray())
            return 2;
        QList<int> stroke;
        for (const auto& point : strokeValue.GetArray()) {
            if (!point.IsObject())
                return 2;
            uint32_t v = 0;
            const auto x = point.FindMember("x");
            if (x != point.MemberEnd() && x->value.IsInt())
                v |= static_cast<uint32_t>(x->value.GetInt());
            const auto y = point.FindMember("y");
            // Packs a point into one int, x above the low 15 bits and y in them: x 11300, y 1000
            // becomes 11300 * 32768 + 1000 = 370279400. Both must lie in 0 to 32767 to unpack
            // unchanged.
            if (y != point.MemberEnd() && y->value.IsInt())
                v = (v << 15) | static_cast<uint32_t>(y->value.GetInt());
            stroke.append(static_cast<int>(v));
        }
        strokes.append(stroke);
    }
    return 0;
}

void VideoDraw::drawPath(const std::function<void(QPainter&)>& draw)
{
    // Declared before the painter and so destroyed after it: painting has ended when the lock
    // opens.
    QMutexLocker lock(&m_pictureLock);
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::HighQualityAntialiasing);
    painter.setPen(m_pen);
    draw(painter);
}

void VideoDraw::beginStroke(const QPointF& p)
{
    m_anchor = p;
    // (-1, -1) marks a stroke without a segment yet; endStroke tests for it.
    m_previous = QPointF(-1, -1);
    m_firstSegment = true;
}

void VideoDraw::addStrokePoint(const QPointF& p)
{
    if (m_firstSegment) {
        if (distance(m_anchor, p) <= kMinSegment)
            return;
        const QPointF mid = singlePrecision((m_anchor.x() + p.x()) / 2, (m_anchor.y() + p.y()) / 2);
        const QPointF from = m_anchor;
        drawPath([&](QPainter& painter) { painter.drawLine(from, mid); });
        m_anchor = mid;
        m_previous = p;
        m_firstSegment = false;
        return;
    }
    if (distance(m_previous, p) <= kMinSegment)
        return;
    const QPointF mid = singlePrecision((m_previous.x() + p.x()) / 2, (m_previous.y() + p.y()) / 2);
    QPainterPath path(m_anchor);
    // Curves run from midpoint to midpoint with the kept point as both controls, so neighbouring
    // pieces meet without a corner. After (100, 100) and (110, 100), the point (120, 110) draws
    // from (105, 100) to (115, 105), pulled towards (110, 100).
    path.cubicTo(m_previous, m_previous, mid);
    drawPath([&](QPainter& painter) { painter.drawPath(path); });
    m_anchor = mid;
    m_previous = p;
}

void VideoDraw::endStroke()
{
    const QPointF anchor = m_anchor;
    const QPointF previous = m_previous;
    // Closes the gap from the last midpoint to the last kept point. A stroke that never moved more
    // than 3 pixels has none and becomes a dot.
    if (previous != QPointF(-1, -1))
        drawPath([&](QPainter& painter) { painter.drawLine(anchor, previous); });
    else
        drawPath([&](QPainter& painter) { painter.drawPoint(anchor); });
}

void VideoDraw::drawTrace()
{
    std::string text;
    if (!m_reader || m_reader(text) != 0) {
        emit sigVideoExportResult(1);
        return;
    }
    QList<QList<int>> strokes;
    parseTrace(text, strokes);
    const double sx = m_size.width() / kPenShort;
    const double sy = m_size.height() / kPenLong;

    const int n = strokes.size();
    const bool fractional = n < 100;
    const float step = fractional && n > 0 ? 100.0f / n : 0.0f;
    // Under 100 strokes each one adds 100 / n, so 4 strokes report 25, 50, 75, 100. From 100 on,
    // every (n / 100)th stroke adds one: with 250 that is every second, reaching 100 at stroke 200
    // and held there by the cap.
    const int every = fractional ? 1 : n / 100;
    float running = 0;
    int whole = 0;

    for (int r = 0; r < n; ++r) {
        if (stopped())
            return;
        pause(10);
        if (fractional) {
            running = std::min(running + step, 100.0f);
            emit sigExportVideoProgress(static_cast<int>(running));
        } else if ((r + 1) % every == 0) {
            whole = std::min(whole + 1, 100);
            emit sigExportVideoProgress(whole);
        }
        const QList<int>& stroke = strokes.at(r);
        for (int k = 0; k < stroke.size() && !stopped(); ++k) {
            const int v = stroke.at(k);
            const int x = (v >> 15) & 0x7FFF;
            const int y = v & 0x7FFF;
            // Turns the paper upright: pen y runs to the right, and pen x runs from the bottom up.
            // Pen (11300, 8325) lands at (265, 360), the centre of the 530 x 720 picture.
            const QPointF p = singlePrecision(y * sx, (kPenLong - x) * sy);
            if (k % 3 == 0)
                pause(1);
            if (stroke.size() == 1) {
                beginStroke(p);
                endStroke();
            } else if (k == 0) {
                beginStroke(p);
            } else if (k == stroke.size() - 1) {
                endStroke();
                addStrokePoint(p);
            } else {
                addStrokePoint(p);
            }
        }
    }
    // A stop during the last stroke also ends the loop, and must not be reported as 100 percent.
    if (stopped())
        return;
    emit sigExportVideoProgress(100);
    // Holds the finished picture for about half a second in short slices, so stopDraw need not
    // wait it out.
    for (int waited = 0; waited < 500 && !stopped(); waited += 10)
        pause(10);
    if (!stopped())
        emit sigDrawFinished();
}
