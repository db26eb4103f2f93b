#include "ScreenDrawResources.h"

#include "VelloCanvasWidget.h"

#include <QtGlobal>

void ensureScreenDrawResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(screendraw);
        // A real call into the canvas library: with nothing else of it in use, the linker would
        // leave the library out and ":/images/eraser_cursor.png" with it.
        return VelloCanvasWidget::staticMetaObject.className() != nullptr;
    }();
    Q_UNUSED(registered);
}
