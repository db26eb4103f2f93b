/*
 * Exports symbols when STOREMOD_LIBRARY is defined, and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(STOREMOD_LIBRARY)
#define STOREMOD_EXPORT Q_DECL_EXPORT
#else
#define STOREMOD_EXPORT Q_DECL_IMPORT
#endif
