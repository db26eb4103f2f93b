#pragma once

#include "VloWidgetBaseGlobal.h"

// Whether translucent windows are composited on this screen. Without a compositing manager an
// X server shows the alpha channel of a window as black, so windows ask this each time they are
// shown and draw neither translucent shadows nor alpha-shaped edges when it says no.
class VLO_WIDGETBASE_EXPORT VloCompositing
{
public:
    // X11: whether a compositing manager owns the screen now. Other platforms composite always.
    static bool isActive();
};
