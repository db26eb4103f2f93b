#pragma once

#include "VelloUsbWrapper.h"

// The receiver events a receiver device handles; the adapter registered with the driver
// forwards them here, on the driver's thread.
class Vlo24GDeviceMsgDefine
{
public:
    virtual void onGatewayStatus(eGatewayStatus status) = 0;
    virtual void onNodeStatus(const node_status& status) = 0;
    virtual void onMassData(int node, const pen_info& sample) = 0;
    virtual void onVoteAnswer(int node, int answer) = 0;
    virtual void onDeviceInfo(const st_device_info& info) = 0;
    virtual void onExitVote(uint8_t* answers) = 0;
    virtual void onExitVoteMulit(const st_option_packet& packet) = 0;
    virtual void onOnlineStatus(uint8_t* online) = 0;
    virtual void onGatewayError(eQuaselError error) = 0;
    virtual void onMassShowPage(int node, const page_info& page) = 0;

protected:
    ~Vlo24GDeviceMsgDefine() = default;
};
