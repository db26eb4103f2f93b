#pragma once

#include "Singleton.h"
#include "VloSysHandleGlobal.h"

#include <QObject>

// Carries an embedded page's request to refresh the vote result to whoever listens (the main
// window, which then asks the interaction program for the vote block).
class VLO_SYSHANDLE_EXPORT VloRefreshVoteResult : public QObject, public Singleton<VloRefreshVoteResult>
{
    Q_OBJECT
    friend class Singleton<VloRefreshVoteResult>;

public:
    void refreshVoteResult();

signals:
    void sigRefreshVoteResult();

protected:
    VloRefreshVoteResult() = default;
    ~VloRefreshVoteResult() override = default;
};

VLO_SINGLETON_EXTERN(VloRefreshVoteResult)
