#pragma once

#include <QRect>
#include <QString>
#include <QWindow>

// The few X11 requests the host makes on the interaction program's top-level window, sent on
// Qt's own xcb connection. On a platform without X11 every lookup reports "not found" and the
// other calls do nothing.
class VloX11ChildWindow
{
public:
    static bool available();

    // Keeps the window alive when this process ends while it is reparented into one of ours:
    // the server puts it back under the root instead of destroying it.
    static void addToSaveSet(WId window);

    // Adds StructureNotify to this client's event mask on the window, so its ConfigureNotify
    // events reach the application's native event filters.
    static void watchGeometry(WId window);

    // The window's present geometry relative to its parent; invalid when it is gone.
    static QRect geometry(WId window);

    // Moves and resizes the window (coordinates relative to its present parent).
    static void setGeometry(WId window, const QRect& rect);

    // Asks the window's owner to close it: a WM_PROTOCOLS client message with WM_DELETE_WINDOW.
    static void requestClose(WId window);

    // Makes this client the manager of `parent`'s children: other clients' requests to move,
    // resize or map them come as ConfigureRequest and MapRequest events instead of being carried
    // out. False when another client manages them already.
    static bool redirectChildren(WId parent);

    // The window's present parent; 0 when it is gone.
    static WId parent(WId window);

    // Carries out a redirected request unchanged (for windows this client does not manage).
    static void grant(void* request);

    static void map(WId window);
    static void unmap(WId window);

    // Tells the window's owner its geometry (`rootRect` in root coordinates) with a synthetic
    // ConfigureNotify, as a manager does when it answers a request with other values.
    static void tellGeometry(WId window, const QRect& rootRect);

    // One of the application's native events that concern a watched or managed window.
    struct Event
    {
        enum Kind
        {
            Other,
            Configured,       // the window's geometry changed (StructureNotify on the window)
            Reparented,       // the window has a new parent (StructureNotify on the window)
            ConfigureRequest, // its owner asks for a geometry; `parent` redirects it
            MapRequest        // its owner asks to map it; `parent` redirects it
        };
        Kind kind = Other;
        WId window = 0;
        WId parent = 0;
        // Configured: the new geometry; ConfigureRequest: the one asked for, the fields the
        // request leaves out filled in from the present geometry.
        QRect rect;
        bool widthAsked = false;
    };
    static Event event(const QByteArray& eventType, void* message);
};
