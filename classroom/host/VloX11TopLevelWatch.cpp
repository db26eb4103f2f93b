#include "VloX11TopLevelWatch.h"

#include "VloLog.h"
#include "VloX11WindowCheck.h"

#include <QSocketNotifier>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// After Qt's headers: Xlib's macros (None, Bool, ...) would clash with them.
#include <X11/Xlib.h>

namespace {

quint32 atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const quint32 result = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

VloX11TopLevelWatch::VloX11TopLevelWatch(const QString& title, QObject* parent)
    : QObject(parent), m_title(title.toUtf8())
{
    if (!QX11Info::isPlatformX11())
        return;
    // The server Qt talks to, whether it came from DISPLAY or from a -display argument.
    Display* display = QX11Info::display();
    m_connection = xcb_connect(display ? XDisplayString(display) : nullptr, nullptr);
    m_root = QX11Info::appRootWindow();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Waited for: a window made after this returns is reported to this connection.
    xcb_generic_error_t* error =
        xcb_connection_has_error(m_connection)
            ? nullptr
            : xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, m_root,
                                                                                   XCB_CW_EVENT_MASK, &mask));
    if (xcb_connection_has_error(m_connection) || error) {
        std::free(error);
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        VloLog::instance()->logError("cannot watch the screen's new windows: no X connection");
        return;
    }
    m_netWmName = atom(m_connection, "_NET_WM_NAME");
    m_netWmPid = atom(m_connection, "_NET_WM_PID");
}

VloX11TopLevelWatch::~VloX11TopLevelWatch()
{
    if (m_connection) {
        delete m_notifier;
        m_check.reset();
        xcb_disconnect(m_connection);
    }
}

bool VloX11TopLevelWatch::isActive() const
{
    return m_connection != nullptr;
}

void VloX11TopLevelWatch::start(qint64 pid)
{
    if (!m_connection || m_check)
        return;
    m_check = std::make_unique<VloX11WindowCheck>(m_connection, m_title, quint32(pid));
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VloX11TopLevelWatch::readEvents);
    // The events of the windows made so far, and those the check above read, sit in the
    // connection's queue, where the notifier does not see them.
    QMetaObject::invokeMethod(this, &VloX11TopLevelWatch::readEvents, Qt::QueuedConnection);
}

void VloX11TopLevelWatch::readEvents()
{
    if (!m_check || m_found)
        return;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            look(event);
            std::free(event);
        }
        if (const quint32 window = m_check->poll()) {
            m_found = true;
            m_notifier->setEnabled(false);
            emit sigWindowFound(window);
            return;
        }
        // Collecting the replies may have read events too, which no notifier announces.
        xcb_generic_event_t* queued = xcb_poll_for_queued_event(m_connection);
        if (!queued)
            break;
        look(queued);
        std::free(queued);
    }
    // The server went away: the notifier would report the closed socket forever.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

void VloX11TopLevelWatch::look(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto* create = static_cast<const xcb_create_notify_event_t*>(message);
        if (create->parent == m_root)
            check(create->window, true);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // A window made elsewhere and handed to the root.
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        if (reparent->event == m_root && reparent->parent == m_root)
            check(reparent->window, true);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->state == XCB_PROPERTY_NEW_VALUE &&
            (property->atom == XCB_ATOM_WM_NAME || property->atom == m_netWmName ||
             property->atom == m_netWmPid))
            check(property->window, false);
        break;
    }
    default:
        break;
    }
}

void VloX11TopLevelWatch::check(quint32 window, bool watchProperties)
{
    if (watchProperties) {
        // Selected before the properties are read: a title or claim set after the reading comes
        // as an event. A window gone by now answers with an error, which matches nothing.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    m_check->send(window);
}
