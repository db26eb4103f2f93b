/*
 * Turns a few window operations into xcb requests on Qt's connection, and native xcb events back
 * into plain values. Nothing is kept between calls, and without X11 the window calls end early
 * with false, zero or an empty rectangle. Calls that ask the server something wait for the reply
 * and free it, while those that only change something are queued and then flushed.
 * redirectChildren() and watchGeometry() select events that event() recognises; a redirected
 * request takes effect only once this client issues it itself, as grant() does.
 */
#include "VloX11ChildWindow.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t* connection()
{
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
}

// Waits for a server round trip. The 0 passed as only_if_exists makes the server create a missing
// atom, so XCB_ATOM_NONE comes back only when the request itself fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

} // namespace

bool VloX11ChildWindow::available()
{
    return connection() != nullptr;
}

void VloX11ChildWindow::addToSaveSet(WId window)
{
    if (xcb_connection_t* c = connection()) {
        xcb_change_save_set(c, XCB_SET_MODE_INSERT, xcb_window_t(window));
        // The request sits in xcb's output buffer until it is flushed, and the process could end
        // before anything else flushes it.
        xcb_flush(c);
    }
}

void VloX11ChildWindow::watchGeometry(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    if (!attributes)
        return;
    // Setting the event mask replaces this client's whole mask on the window, so the present bits
    // are read first and kept; otherwise events selected earlier on this connection would stop.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(c, xcb_window_t(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
}

QRect VloX11ChildWindow::geometry(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    if (!reply)
        return {};
    const QRect rect(reply->x, reply->y, reply->width, reply->height);
    std::free(reply);
    return rect;
}

void VloX11ChildWindow::setGeometry(WId window, const QRect& rect)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    // X11 refuses a width or height of zero, so a 0 x 0 rectangle goes out as 1 x 1. Negative
    // positions survive the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server reads as -5
    // again.
    const uint32_t values[] = {uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(qMax(1, rect.width())),
                               uint32_t(qMax(1, rect.height()))};
    xcb_configure_window(c, xcb_window_t(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void VloX11ChildWindow::requestClose(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// The request is a checked one, so a refusal comes back here as the return value and not later as
// an error in the event loop. The result is also false without X11 or when the parent is gone.
bool VloX11ChildWindow::redirectChildren(WId parent)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(parent)), nullptr);
    if (!attributes)
        return false;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    std::free(attributes);
    // Only one client may redirect a window's children: the request fails with BadAccess when
    // another has them.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, xcb_window_t(parent), XCB_CW_EVENT_MASK, &mask));
    std::free(error);
    return error == nullptr;
}

// For a window directly under the root this is the root's id, not 0.
WId VloX11ChildWindow::parent(WId window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window)), nullptr);
    if (!tree)
        return 0;
    const WId result = tree->parent;
    std::free(tree);
    return result;
}

void VloX11ChildWindow::grant(void* request)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto* event = static_cast<const xcb_generic_event_t*>(request);
    // The top bit only marks an event sent by a client, so it is masked off before comparing: 0x94
    // and 0x14 are both a MapRequest.
    if ((event->response_type & 0x7f) == XCB_MAP_REQUEST) {
        xcb_map_window(c, static_cast<const xcb_map_request_event_t*>(request)->window);
    } else if ((event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST) {
        const auto* configure = static_cast<const xcb_configure_request_event_t*>(request);
        // The values go in the order of their mask bits.
        const struct
        {
            uint16_t bit;
            uint32_t value;
        } fields[] = {{XCB_CONFIG_WINDOW_X, uint32_t(configure->x)},
                      {XCB_CONFIG_WINDOW_Y, uint32_t(configure->y)},
                      {XCB_CONFIG_WINDOW_WIDTH, configure->width},
                      {XCB_CONFIG_WINDOW_HEIGHT, configure->height},
                      {XCB_CONFIG_WINDOW_BORDER_WIDTH, configure->border_width},
                      {XCB_CONFIG_WINDOW_SIBLING, configure->sibling},
                      {XCB_CONFIG_WINDOW_STACK_MODE, configure->stack_mode}};
        uint32_t values[7];
        int count = 0;
        // The server expects one value for each set mask bit, lowest bit first, with no gaps. A
        // request for width and stacking mode has mask 4 + 64 = 68, so values[0] is the width,
        // values[1] the mode and count ends at 2.
        for (const auto& field : fields) {
            if (configure->value_mask & field.bit)
                values[count++] = field.value;
        }
        xcb_configure_window(c, configure->window, configure->value_mask, values);
    }
    xcb_flush(c);
}

void VloX11ChildWindow::map(WId window)
{
    if (xcb_connection_t* c = connection()) {
        // Under a parent whose children this client redirects, its own map request is carried out
        // and does not return as another MapRequest.
        xcb_map_window(c, xcb_window_t(window));
        xcb_flush(c);
    }
}

void VloX11ChildWindow::unmap(WId window)
{
    if (xcb_connection_t* c = connection()) {
        xcb_unmap_window(c, xcb_window_t(window));
        xcb_flush(c);
    }
}

void VloX11ChildWindow::tellGeometry(WId window, const QRect& rootRect)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_configure_notify_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = xcb_window_t(window);
    event.window = xcb_window_t(window);
    event.above_sibling = XCB_WINDOW_NONE;
    event.x = int16_t(rootRect.x());
    event.y = int16_t(rootRect.y());
    // Uses the same lower bound of 1 as setGeometry(), so the size told matches the size set.
    event.width = uint16_t(qMax(1, rootRect.width()));
    event.height = uint16_t(qMax(1, rootRect.height()));
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

VloX11ChildWindow::Event VloX11ChildWindow::event(const QByteArray& eventType, void* message)
{
    Event result;
    // The message may be read as an xcb event only under this type name; anything else returns as
    // Other with zero ids.
    if (eventType != "xcb_generic_event_t")
        return result;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    switch (generic->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        // With StructureNotify selected the event names the window itself; other clients' masks
        // on a parent (SubstructureNotify) name the parent instead. A sent event is a manager's
        // word to the window's owner, in root coordinates, not the server's.
        if (configure->event != configure->window || (generic->response_type & 0x80))
            break;
        result.kind = Event::Configured;
        result.window = configure->window;
        result.rect = QRect(configure->x, configure->y, configure->width, configure->height);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        // A copy delivered through a parent's mask names that parent in `event`; dropping it keeps
        // one move from being reported twice.
        if (reparent->event != reparent->window)
            break;
        result.kind = Event::Reparented;
        result.window = reparent->window;
        result.parent = reparent->parent;
        break;
    }
    case XCB_CONFIGURE_REQUEST: {
        const auto* configure = static_cast<const xcb_configure_request_event_t*>(message);
        result.kind = Event::ConfigureRequest;
        result.window = configure->window;
        result.parent = configure->parent;
        result.rect = QRect(configure->x, configure->y, configure->width, configure->height);
        // Tells a width the owner wants from one merely filled in: a height-only request has mask
        // 8, and 8 & 4 is 0, so this stays false.
        result.widthAsked = configure->value_mask & XCB_CONFIG_WINDOW_WIDTH;
        break;
    }
    case XCB_MAP_REQUEST: {
        const auto* map = static_cast<const xcb_map_request_event_t*>(message);
        result.kind = Event::MapRequest;
        result.window = map->window;
        result.parent = map->parent;
        break;
    }
    default:
        break;
    }
    return result;
}
