/*
 * Exports marked symbols while building the library and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_CANVASWIDGET_LIBRARY)
#define VLO_CANVASWIDGET_EXPORT Q_DECL_EXPORT
#else
#define VLO_CANVASWIDGET_EXPORT Q_DECL_IMPORT
#endif
