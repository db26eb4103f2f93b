/*
 * Exports the marked classes while the library itself is built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_STORAGE_LIBRARY)
#define VLO_STORAGE_EXPORT Q_DECL_EXPORT
#else
#define VLO_STORAGE_EXPORT Q_DECL_IMPORT
#endif
