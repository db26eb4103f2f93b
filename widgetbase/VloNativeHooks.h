#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QByteArray>

class QWidget;

// The window-system services that the kit's windows ask for where the platform offers them.
// X11 offers neither, so both are no-ops here; the windows keep calling them at the same
// places so a platform that has them needs to change this file only.
namespace VloNativeHooks {

// A request to switch the input language that arrived as a native event: activates the
// requested keyboard layout and reports the event as handled. X11 sends windows no such
// request (the server switches layouts itself), so this always answers false and Qt handles
// the event as usual.
VLO_WIDGETBASE_EXPORT bool handleKeyboardLayoutRequest(const QByteArray& eventType, void* message);

// Switches off the system's drop shadow of pop-up windows; the kit's menus paint their own
// band instead. X11 pop-ups get no shadow from the window class, so nothing needs switching.
VLO_WIDGETBASE_EXPORT void clearPopupDropShadow(QWidget* popup);

} // namespace VloNativeHooks
