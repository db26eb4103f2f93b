/*
 * Leaves its arguments untouched and reports each layout request as unhandled.
 */
#include "VloNativeHooks.h"

namespace VloNativeHooks {

bool handleKeyboardLayoutRequest(const QByteArray&, void*)
{
    return false;
}

void clearPopupDropShadow(QWidget*) {}

} // namespace VloNativeHooks
