/*
 * Marks the library's functions as exported when VLOVIDEO_LIBRARY is defined and as imported
 * otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(VLOVIDEO_LIBRARY)
#define VLOVIDEO_EXPORT Q_DECL_EXPORT
#else
#define VLOVIDEO_EXPORT Q_DECL_IMPORT
#endif
