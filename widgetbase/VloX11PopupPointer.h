#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <functional>

class QMouseEvent;

// The pointer events that X addressed to a pop-up window that has gone since.
//
// While a pop-up holds the pointer grab, X sends every pointer event to the pop-up's window. The
// release of a quick click that closed the pop-up is often still unread when the pop-up's window
// is destroyed (a menu run with exec() goes as soon as exec() returns), and Qt drops events for a
// window it no longer knows. This filter takes those events of the pop-up's window from the X
// connection first, once the window is gone, and hands them on as Qt mouse events.
//
// X11 only (the "xcb" platform); GUI thread only.
class VloX11PopupPointer : public QAbstractNativeEventFilter
{
public:
    using Handler = std::function<void(const QMouseEvent&)>;

    explicit VloX11PopupPointer(Handler handler);
    ~VloX11PopupPointer() override;

    // Whether the application runs on X.
    static bool available();

    // The pop-up window whose events are taken once it has gone.
    void watch(QWindow* popUp);
    // Starts or stops taking events.
    void setActive(bool active);

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    Handler m_handler;
    QPointer<QWindow> m_popUp;
    WId m_popUpId = 0;
    int m_inputOpcode = -1; // the X Input extension's major opcode, -1 without it
    bool m_active = false;
};
