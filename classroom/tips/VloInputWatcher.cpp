#include "VloInputWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

// Xlib's macros (None, Bool, KeyPress...) collide with Qt's names: include it after Qt.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#undef KeyPress

namespace {

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

} // namespace

VloInputWatcher::VloInputWatcher(QObject* parent) : QObject(parent) {}

VloInputWatcher::~VloInputWatcher()
{
    disarm();
}

void VloInputWatcher::arm()
{
    if (isArmed())
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && armX11())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_filtering = true;
}

bool VloInputWatcher::isArmed() const
{
    return m_display || m_filtering;
}

bool VloInputWatcher::armX11()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2; // raw events reach every client from 2.1 on, grabs or not
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);

    m_display = display;
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VloInputWatcher::readX11Events);
    return true;
}

void VloInputWatcher::disarm()
{
    if (m_filtering) {
        // The application deletes a watcher among its children after it stopped being the
        // instance; its event filters go with it then.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }
    if (m_display) {
        // Closing our connection ends the selection on the root window with it. The notifier may
        // be the sender of the running slot, so it goes later.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        XCloseDisplay(asDisplay(m_display));
        m_display = nullptr;
    }
}

void VloInputWatcher::readX11Events()
{
    Display* display = asDisplay(m_display);
    bool input = false;
    while (display && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xcookie.type == GenericEvent && event.xcookie.extension == m_xiOpcode) {
            const int type = event.xcookie.evtype;
            input = input || type == XI_RawKeyPress || type == XI_RawButtonPress || type == XI_RawMotion;
        }
    }
    if (input)
        reportInput();
}

bool VloInputWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        reportInput();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void VloInputWatcher::reportInput()
{
    disarm();
    emit sigInput();
}
