/*
 * Registers the library's resources on the first init() call; later calls do nothing.
 */
#include "VloNodeResources.h"

#include <QtGlobal>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerNodeResources()
{
    Q_INIT_RESOURCE(nodes);
}

namespace VloNodeResources {

void init()
{
    static const bool done = (registerNodeResources(), true);
    Q_UNUSED(done);
}

} // namespace VloNodeResources
