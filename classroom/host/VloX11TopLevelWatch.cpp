#include "VloX11TopLevelWatch.h"

#include "VloLog.h"

#include <QSocketNotifier>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

// After Qt's headers: Xlib's macros (None, Bool, ...) would clash with them.
#include <X11/Xlib.h>

VloX11TopLevelWatch::VloX11TopLevelWatch(QObject* parent) : QObject(parent)
{
    if (!QX11Info::isPlatformX11())
        return;
    // The server Qt talks to, whether it came from DISPLAY or from a -display argument.
    Display* display = QX11Info::display();
    m_connection = xcb_connect(display ? XDisplayString(display) : nullptr, nullptr);
    m_root = QX11Info::appRootWindow();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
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
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VloX11TopLevelWatch::readEvents);
    // Events the check above already read sit in the connection's queue, where the notifier
    // does not see them.
    QMetaObject::invokeMethod(this, &VloX11TopLevelWatch::readEvents, Qt::QueuedConnection);
}

VloX11TopLevelWatch::~VloX11TopLevelWatch()
{
    if (m_connection) {
        delete m_notifier;
        xcb_disconnect(m_connection);
    }
}

bool VloX11TopLevelWatch::isActive() const
{
    return m_connection != nullptr;
}

void VloX11TopLevelWatch::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        WId window = 0;
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == m_root)
                window = map->window;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparent->event == m_root)
                window = reparent->window;
            break;
        }
        default:
            break;
        }
        std::free(event);
        if (window)
            emit sigTopLevelChanged(window);
    }
    // The server went away: the notifier would report the closed socket forever.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}
