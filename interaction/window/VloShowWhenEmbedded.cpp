#include "VloShowWhenEmbedded.h"

#include <QCoreApplication>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

VloShowWhenEmbedded::VloShowWhenEmbedded(QWidget* window)
    : QObject(window), m_window(window), m_x11(QX11Info::isPlatformX11())
{
    if (m_x11)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

VloShowWhenEmbedded::~VloShowWhenEmbedded()
{
    if (m_x11)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void VloShowWhenEmbedded::show()
{
    m_wanted = true;
    if (!m_x11) {
        m_window->show();
        return;
    }
    // The native window without a map: Qt's own window of the root, with its properties.
    m_window->winId();
    if (m_embedded && m_window->isHidden())
        m_window->show();
}

bool VloShowWhenEmbedded::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
        return false;
    const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
    if (!m_window->internalWinId() || reparent->window != xcb_window_t(m_window->internalWinId()))
        return false;
    m_embedded = reparent->parent != xcb_window_t(QX11Info::appRootWindow());
    // Shown once Qt has finished with this event: showing maps the window and waits for the
    // server, which is no work for the middle of Qt's event handling.
    if (!m_followPending) {
        m_followPending = true;
        QMetaObject::invokeMethod(this, &VloShowWhenEmbedded::follow, Qt::QueuedConnection);
    }
    return false;
}

void VloShowWhenEmbedded::follow()
{
    m_followPending = false;
    if (m_embedded && m_wanted && m_window->isHidden())
        m_window->show();
    else if (!m_embedded && !m_window->isHidden())
        m_window->hide();
}
