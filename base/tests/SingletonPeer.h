/*
 * Declares one accessor, exported when SINGLETON_PEER_LIBRARY is defined and imported otherwise.
 */
#pragma once

#include <QtGlobal>

class VloDirMgr;

#if defined(SINGLETON_PEER_LIBRARY)
Q_DECL_EXPORT VloDirMgr* peerDirMgr();
#else
Q_DECL_IMPORT VloDirMgr* peerDirMgr();
#endif
