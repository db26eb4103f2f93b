/*
 * Exports marked symbols when BRIDGEMOD_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(BRIDGEMOD_LIBRARY)
#define BRIDGEMOD_EXPORT Q_DECL_EXPORT
#else
#define BRIDGEMOD_EXPORT Q_DECL_IMPORT
#endif
