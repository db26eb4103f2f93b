#include "VloX11TopLevelWatch.h"

#include "VloLog.h"
#include "VloX11WindowCheck.h"

#include <QSocketNotifier>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

// After Qt's headers: Xlib's macros (None, Bool, ...) would clash with them.
#include <X11/Xlib.h>

VloX11TopLevelWatch::VloX11TopLevelWatch(const QString& title, qint64 pid, QObject* parent) : QObject(parent)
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
    m_check = std::make_unique<VloX11WindowCheck>(m_connection, title.toUtf8(), quint32(pid));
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
        m_check.reset();
        xcb_disconnect(m_connection);
    }
}

bool VloX11TopLevelWatch::isActive() const
{
    return m_connection != nullptr;
}

void VloX11TopLevelWatch::readEvents()
{
    if (!m_connection || m_found)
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
    case XCB_MAP_NOTIFY: {
        const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
        if (map->event == m_root)
            m_check->send(map->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // A window manager frames a new window: the window itself leaves the root.
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        if (reparent->event == m_root)
            m_check->send(reparent->window);
        break;
    }
    default:
        break;
    }
}
