/*
 * Gives the library's classes export linkage while VLO_WIDGETBASE_LIBRARY is defined and import
 * linkage otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_WIDGETBASE_LIBRARY)
#define VLO_WIDGETBASE_EXPORT Q_DECL_EXPORT
#else
#define VLO_WIDGETBASE_EXPORT Q_DECL_IMPORT
#endif
