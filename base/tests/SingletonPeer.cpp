/*
 * Hands out the folder manager singleton as this module's own code finds it.
 */
#include "SingletonPeer.h"

#include "VloDirMgr.h"

VloDirMgr* peerDirMgr()
{
    return Singleton<VloDirMgr>::instance();
}
