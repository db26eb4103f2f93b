#pragma once

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

// Stands in for the classroom program's lesson window: a window of the test over the whole
// screen that the interaction program's window is taken into. The program keeps its window off
// the desktop until another program embeds it. As the classroom program does, this one manages
// the window it took in: the program's own moves and resizes come as requests, and the window
// gets the size it asked for at the right edge of the screen.
class EmbeddingWindow : public QAbstractNativeEventFilter
{
public:
    EmbeddingWindow()
    {
        m_window.setFlags(Qt::FramelessWindowHint);
        m_window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_window.show();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EmbeddingWindow() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // Takes `child` in at its present place; false when the X server refused.
    bool embed(WId child)
    {
        xcb_connection_t* c = QX11Info::connection();
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, xcb_window_t(m_window.winId()),
                                                                      XCB_CW_EVENT_MASK, &mask));
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(child)), nullptr);
        if (!error && geometry)
            error = xcb_request_check(c, xcb_reparent_window_checked(c, xcb_window_t(child),
                                                                     xcb_window_t(m_window.winId()),
                                                                     geometry->x, geometry->y));
        const bool done = !error && geometry;
        std::free(geometry);
        std::free(error);
        return done;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override
    {
        Q_UNUSED(result)
        if (eventType != "xcb_generic_event_t")
            return false;
        xcb_connection_t* c = QX11Info::connection();
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            xcb_map_window(c, static_cast<const xcb_map_request_event_t*>(message)->window);
            xcb_flush(c);
            return true;
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = static_cast<const xcb_configure_request_event_t*>(message);
            const int width = m_window.width();
            const uint32_t values[] = {uint32_t(width - qMin<int>(request->width, width)), 0, request->width,
                                       request->height};
            xcb_configure_window(c, request->window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
            xcb_flush(c);
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWindow m_window;
};
