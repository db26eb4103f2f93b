/*
 * Registers the resources on the first init() only; Q_INIT_RESOURCE must be used outside any
 * namespace, hence the separate function.
 */
#include "VloCanvasResources.h"

#include <QtGlobal>

static void registerCanvasResources()
{
    Q_INIT_RESOURCE(canvases);
}

namespace VloCanvasResources {

void init()
{
    static const bool done = (registerCanvasResources(), true);
    Q_UNUSED(done);
}

} // namespace VloCanvasResources
