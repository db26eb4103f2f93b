/*
 * Exports marked classes when VLO_WIDGET_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_WIDGET_LIBRARY)
#define VLO_WIDGET_EXPORT Q_DECL_EXPORT
#else
#define VLO_WIDGET_EXPORT Q_DECL_IMPORT
#endif
