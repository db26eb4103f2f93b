#include "VloCompositing.h"

#include <QX11Info>

bool VloCompositing::isActive()
{
    // Qt follows the manager's selection on the X connection, so the answer changes as soon as a
    // manager starts or stops.
    if (QX11Info::isPlatformX11())
        return QX11Info::isCompositingManagerRunning();
    return true;
}
