#include "VloX11PopupPointer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QX11Info>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The start of an X Input 2 device event (button press and release, motion) as xcb hands it
// over: the protocol's 32-byte header, then xcb's full sequence number, then the event's fixed
// fields. (The extension's xcb header is not among the build's packages; Qt's xcb plugin keeps
// a struct of its own for this event too.)
struct XiDeviceEvent
{
    uint8_t responseType;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t eventType;
    uint16_t deviceId;
    uint32_t time;
    uint32_t detail;
    uint32_t root;
    uint32_t event;
    uint32_t child;
    uint32_t fullSequence;
    int32_t rootX; // 16.16 fixed point
    int32_t rootY;
    int32_t eventX;
    int32_t eventY;
    uint16_t buttonsLength;
    uint16_t valuatorsLength;
    uint16_t sourceId;
    uint16_t pad;
    uint32_t flags;
};
static_assert(offsetof(XiDeviceEvent, rootX) == 36, "XIDeviceEvent layout");
static_assert(offsetof(XiDeviceEvent, flags) == 60, "XIDeviceEvent layout");

// X Input 2 event types and the flag of pointer events that X made up from touches (Qt skips
// those too: the touch events stand for them).
const uint16_t kXiButtonPress = 4;
const uint16_t kXiButtonRelease = 5;
const uint16_t kXiMotion = 6;
const uint32_t kXiPointerEmulated = 1u << 16;

int inputExtensionOpcode()
{
    xcb_connection_t* connection = QX11Info::connection();
    if (!connection)
        return -1;
    const char name[] = "XInputExtension";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
    const int opcode = reply && reply->present ? reply->major_opcode : -1;
    std::free(reply);
    return opcode;
}

// X buttons 1 to 3 are the left, middle and right buttons; 4 to 7 are wheel steps, which come
// as press and release and are no clicks.
Qt::MouseButton buttonOf(uint32_t detail)
{
    switch (detail) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    case 8:
        return Qt::BackButton;
    case 9:
        return Qt::ForwardButton;
    default:
        return Qt::NoButton;
    }
}

} // namespace

VloX11PopupPointer::VloX11PopupPointer(Handler handler) : m_handler(std::move(handler)) {}

VloX11PopupPointer::~VloX11PopupPointer()
{
    setActive(false);
}

bool VloX11PopupPointer::available()
{
    return QX11Info::isPlatformX11();
}

void VloX11PopupPointer::watch(QWindow* popUp)
{
    m_popUp = popUp;
    m_popUpId = popUp ? popUp->winId() : 0;
    if (m_inputOpcode == -1 && popUp)
        m_inputOpcode = inputExtensionOpcode();
}

void VloX11PopupPointer::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (active)
            app->installNativeEventFilter(this);
        else
            app->removeNativeEventFilter(this);
    }
}

bool VloX11PopupPointer::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    // Only once the pop-up's window has gone: until then Qt delivers its events.
    if (!m_active || m_popUp || m_popUpId == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;

    QEvent::Type kind = QEvent::None;
    uint32_t window = 0;
    uint32_t detail = 0;
    QPointF global;
    ulong time = 0;
    if (type == XCB_GE_GENERIC) {
        const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
        if (m_inputOpcode < 0 || generic->extension != m_inputOpcode)
            return false;
        const auto* device = static_cast<const XiDeviceEvent*>(message);
        if (device->eventType == kXiButtonPress)
            kind = QEvent::MouseButtonPress;
        else if (device->eventType == kXiButtonRelease)
            kind = QEvent::MouseButtonRelease;
        else if (device->eventType == kXiMotion)
            kind = QEvent::MouseMove;
        if (kind == QEvent::None || (device->flags & kXiPointerEmulated))
            return false;
        window = device->event;
        detail = device->detail;
        global = QPointF(device->rootX / 65536.0, device->rootY / 65536.0);
        time = device->time;
    } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE || type == XCB_MOTION_NOTIFY) {
        // The core events, where Qt takes the pointer without X Input 2.
        const auto* core = static_cast<const xcb_button_press_event_t*>(message);
        kind = type == XCB_BUTTON_PRESS     ? QEvent::MouseButtonPress
               : type == XCB_BUTTON_RELEASE ? QEvent::MouseButtonRelease
                                            : QEvent::MouseMove;
        window = core->event;
        detail = type == XCB_MOTION_NOTIFY ? 0 : core->detail;
        global = QPointF(core->root_x, core->root_y);
        time = core->time;
    } else {
        return false;
    }
    if (window != m_popUpId)
        return false;

    const Qt::MouseButton button = kind == QEvent::MouseMove ? Qt::NoButton : buttonOf(detail);
    if (kind != QEvent::MouseMove && button == Qt::NoButton)
        return false; // a wheel step: Qt drops it for the gone window as before
    // The buttons held after the event, as Qt keeps them for the pointer; a release lets go of its
    // own button.
    Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (kind == QEvent::MouseButtonPress)
        buttons |= button;
    else if (kind == QEvent::MouseButtonRelease)
        buttons &= ~Qt::MouseButtons(button);
    QMouseEvent mouse(kind, global, global, global, button, buttons, QGuiApplication::keyboardModifiers());
    mouse.setTimestamp(time);
    m_handler(mouse);
    return true;
}
