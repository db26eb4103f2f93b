/*
 * Turns a plain method call into a signal, so the caller needs no knowledge of the listeners.
 */
#include "VloRefreshVoteResult.h"

VLO_SINGLETON_INSTANTIATE(VloRefreshVoteResult)

void VloRefreshVoteResult::refreshVoteResult()
{
    emit sigRefreshVoteResult();
}
