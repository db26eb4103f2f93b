#pragma once

#include "VloInteractionProcessWidget.h"
#include "VloX11TopLevelWatch.h"

// Whether the host has the running child's window in hand, embedded or not: the host keeps its
// watch of the screen's new windows only until the window has come.
inline bool hostFoundChildWindow(const VloInteractionProcessWidget* host)
{
    return host->isChildRunning() && !host->findChild<VloX11TopLevelWatch*>();
}
