/*
 * Exports the library's symbols while it is built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_BROWSER_LIBRARY)
#define VLO_BROWSER_EXPORT Q_DECL_EXPORT
#else
#define VLO_BROWSER_EXPORT Q_DECL_IMPORT
#endif
