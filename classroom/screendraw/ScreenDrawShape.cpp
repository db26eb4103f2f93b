/*
 * Changes a window's bounding or input shape by sending X Shape requests directly over Qt's xcb
 * connection. Each public shape call first goes through shapeConnection(), and if that gives null
 * the call returns false and sends nothing. Rectangles are fitted to X's 16-bit fields and sent in
 * batches. A true result means that the requests were sent or nothing had to change, not that the
 * server has handled them; sync() waits for that.
 */
#include "ScreenDrawShape.h"

#include <QWidget>
#include <QX11Info>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>

namespace {

bool shapeExtensionPresent(xcb_connection_t* connection)
{
    // xcb caches this reply and owns it, so it must not be freed. The first query may wait for the
    // server.
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, &xcb_shape_id);
    return reply && reply->present;
}

// Only a top-level widget whose native window already exists qualifies. internalWinId() does not
// create one, whereas winId() would as a side effect.
xcb_window_t nativeWindow(const QWidget* window)
{
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)) {
        return XCB_WINDOW_NONE;
    }
    return static_cast<xcb_window_t>(window->internalWinId());
}

// The id is meaningful only when the returned connection is not null.
xcb_connection_t* shapeConnection(const QWidget* window, xcb_window_t* id)
{
    if (!QX11Info::isPlatformX11()) {
        return nullptr;
    }
    xcb_connection_t* connection = QX11Info::connection();
    *id = nativeWindow(window);
    if (!connection || *id == XCB_WINDOW_NONE || !shapeExtensionPresent(connection)) {
        return nullptr;
    }
    return connection;
}

// X rectangles hold 16-bit coordinates and sizes.
xcb_rectangle_t toX(const QRect& r)
{
    // A plain cast would wrap: x = 40000 would become -25536 and a width of 70000 would become
    // 4464. Clamping gives 32767 and 65535.
    const auto clamp16 = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    constexpr int kMaxSize = std::numeric_limits<uint16_t>::max();
    constexpr int kMinPos = std::numeric_limits<int16_t>::min();
    constexpr int kMaxPos = std::numeric_limits<int16_t>::max();
    return {static_cast<int16_t>(clamp16(r.x(), kMinPos, kMaxPos)),
            static_cast<int16_t>(clamp16(r.y(), kMinPos, kMaxPos)),
            static_cast<uint16_t>(clamp16(r.width(), 0, kMaxSize)),
            static_cast<uint16_t>(clamp16(r.height(), 0, kMaxSize))};
}

// How many rectangles fit in one request of the basic length. Longer (BIG-REQUESTS) shape
// requests were seen to leave the shape empty without any error, so none is sent.
int rectanglesPerRequest(xcb_connection_t* connection)
{
    constexpr int kHeaderBytes = 16;
    // The server states the length in units of 4 bytes. For 65535 units that is 262140 bytes, and
    // (262140 - 16) / 8 gives 32765 rectangles.
    const int maxBytes = xcb_get_setup(connection)->maximum_request_length * 4;
    // At least 1, so the sending loop in combine() moves forward.
    return qMax(1, (maxBytes - kHeaderBytes) / int(sizeof(xcb_rectangle_t)));
}

xcb_shape_kind_t xKind(ScreenDrawShape::Kind kind)
{
    return kind == ScreenDrawShape::Input ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING;
}

bool combine(QWidget* window, ScreenDrawShape::Kind kind, xcb_shape_op_t op, const QVector<QRect>& rects)
{
    xcb_window_t id = XCB_WINDOW_NONE;
    xcb_connection_t* connection = shapeConnection(window, &id);
    if (!connection) {
        return false;
    }
    QVector<xcb_rectangle_t> xrects;
    xrects.reserve(rects.size());
    for (const QRect& r : rects) {
        if (!r.isEmpty()) {
            xrects.append(toX(r));
        }
    }
    // Adding or subtracting nothing leaves the shape as it is. Setting an empty list must go on,
    // as it makes the shape empty.
    if (op != XCB_SHAPE_SO_SET && xrects.isEmpty()) {
        return true;
    }
    // A large drawing goes in several requests, the first setting the shape and the others
    // adding to it.
    const int perRequest = rectanglesPerRequest(connection);
    int first = 0;
    // Runs at least once, so an empty set still sends its request with a count of 0.
    do {
        const int count = qMin(perRequest, xrects.size() - first);
        xcb_shape_rectangles(connection, op, xKind(kind), XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<uint32_t>(count), xrects.constData() + first);
        // A second set would discard the first batch. 70000 rectangles at 32765 per request go as
        // one set and two unions; union and subtract keep their operation throughout.
        if (op == XCB_SHAPE_SO_SET) {
            op = XCB_SHAPE_SO_UNION;
        }
        first += count;
    } while (first < xrects.size());
    // xcb buffers requests, so without this the change could wait until something else is sent.
    xcb_flush(connection);
    return true;
}

} // namespace

bool ScreenDrawShape::available(const QWidget* window)
{
    xcb_window_t id = XCB_WINDOW_NONE;
    return shapeConnection(window, &id) != nullptr;
}

bool ScreenDrawShape::set(QWidget* window, Kind kind, const QVector<QRect>& rects)
{
    return combine(window, kind, XCB_SHAPE_SO_SET, rects);
}

bool ScreenDrawShape::unite(QWidget* window, Kind kind, const QVector<QRect>& rects)
{
    return combine(window, kind, XCB_SHAPE_SO_UNION, rects);
}

bool ScreenDrawShape::subtract(QWidget* window, Kind kind, const QVector<QRect>& rects)
{
    return combine(window, kind, XCB_SHAPE_SO_SUBTRACT, rects);
}

// Not the same as set() with an empty list, which leaves the window with no shape area at all.
bool ScreenDrawShape::reset(QWidget* window, Kind kind)
{
    xcb_window_t id = XCB_WINDOW_NONE;
    xcb_connection_t* connection = shapeConnection(window, &id);
    if (!connection) {
        return false;
    }
    // A mask of None gives the window its default shape back.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, xKind(kind), id, 0, 0, XCB_PIXMAP_NONE);
    xcb_flush(connection);
    return true;
}

void ScreenDrawShape::sync()
{
    if (!QX11Info::isPlatformX11() || !QX11Info::connection()) {
        return;
    }
    // The reply is allocated for the caller and has to be freed; a null reply after a connection
    // error is harmless to free.
    xcb_connection_t* connection = QX11Info::connection();
    // Any request with a reply: the server answers only after the earlier ones.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
