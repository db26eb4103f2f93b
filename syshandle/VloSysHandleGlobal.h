/*
 * Marks classes as exported while the library itself is built and as imported for its users.
 */
#pragma once

#include <QtGlobal>

#if defined(VLO_SYSHANDLE_LIBRARY)
#define VLO_SYSHANDLE_EXPORT Q_DECL_EXPORT
#else
#define VLO_SYSHANDLE_EXPORT Q_DECL_IMPORT
#endif
