#pragma once

#include "VloCanvasWidgetGlobal.h"

#include <cstdint>

// The unique key of a newly committed canvas item: the current milliseconds since the epoch (low
// 32 bits), but always above the key handed out last in this process (max(now, last + 1), in
// 32-bit arithmetic), so two commits in the same millisecond never share a key. Thread-safe.
VLO_CANVASWIDGET_EXPORT uint32_t nextTrailKey();
