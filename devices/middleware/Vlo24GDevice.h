#pragma once

#include "BridgemodGlobal.h"
#include "VloDeviceBase.h"
#include "VloUsbEventHandle.h"

// The pen receiver of the interaction program. Construction registers with the driver as a
// gateway; open() tries the receiver types in turn. Each driver callback is turned into a notify
// event (see VloDeviceNotifyDefine.h) on the driver's thread; node status and votes are put into
// the node status store first, so a listener already reads the new state from it.
class BRIDGEMOD_EXPORT Vlo24GDevice : public VloDeviceBase<Vlo24GDeviceMsgDefine>
{
public:
    Vlo24GDevice();
    // Releases the driver; no callback arrives after this returns.
    virtual ~Vlo24GDevice();

    using VloDeviceBase::open;
    // Registers and opens as gateway, 6, 12, 20, 30, then 35; true at the first that opens.
    bool open();

    void onGatewayStatus(eGatewayStatus status) override;
    void onNodeStatus(const node_status& status) override;
    void onMassData(int node, const pen_info& sample) override;
    void onVoteAnswer(int node, int answer) override;
    void onDeviceInfo(const st_device_info& info) override;
    void onExitVote(uint8_t* answers) override;
    void onExitVoteMulit(const st_option_packet& packet) override;
    void onOnlineStatus(uint8_t* online) override;
    void onGatewayError(eQuaselError error) override;
    void onMassShowPage(int node, const page_info& page) override;
    void onDeviceChanged(eDeviceStatus status, int productId) override;
    virtual void onSetDeviceNum(int result, int customid, int classid, int deviceid);

private:
    VloUsbEventHandle<Vlo24GDevice>* m_handler;
};
