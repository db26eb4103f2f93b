#pragma once

#include <QtGlobal>

// The device list classes are compiled into two libraries of one process: the classroom
// widgets library, which exports them, and the widget kit, whose private revision must stay
// invisible to everyone else so the two copies never bind to each other.
#if defined(VLO_DEVICELIST_KIT_REVISION)
#define VLO_DEVICELIST_EXPORT
#elif defined(VLO_WIDGET_LIBRARY)
#define VLO_DEVICELIST_EXPORT Q_DECL_EXPORT
#else
#define VLO_DEVICELIST_EXPORT Q_DECL_IMPORT
#endif
