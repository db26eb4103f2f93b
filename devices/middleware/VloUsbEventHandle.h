#pragma once

#include "VelloUsbWrapper.h"

// The object registered with the driver: forwards the callbacks a receiver device handles to
// that device, on the driver's thread, with the same arguments; the other callbacks keep their
// empty default bodies.
template <class Device> class VloUsbEventHandle : public IVelloEventHandler
{
public:
    explicit VloUsbEventHandle(Device* device) : m_device(device) {}

    void onDeviceChanged(eDeviceStatus status, int productId) override
    {
        m_device->onDeviceChanged(status, productId);
    }
    void onGatewayStatus(eGatewayStatus status) override { m_device->onGatewayStatus(status); }
    void onNodeStatus(const node_status& status) override { m_device->onNodeStatus(status); }
    void onDeviceInfo(const st_device_info& info) override { m_device->onDeviceInfo(info); }
    void onOnlineStatus(uint8_t* online) override { m_device->onOnlineStatus(online); }
    void onExitVote(uint8_t* answers) override { m_device->onExitVote(answers); }
    void onExitVoteMulit(const st_option_packet& packet) override { m_device->onExitVoteMulit(packet); }
    void onMassData(int node, const pen_info& sample) override { m_device->onMassData(node, sample); }
    void onGatewayError(eQuaselError error) override { m_device->onGatewayError(error); }
    void onSetDeviceNum(int result, int customid, int classid, int deviceid) override
    {
        m_device->onSetDeviceNum(result, customid, classid, deviceid);
    }
    void onMassShowPage(int node, const page_info& page) override { m_device->onMassShowPage(node, page); }
    void onVoteAnswer(int node, int answer) override { m_device->onVoteAnswer(node, answer); }

private:
    Device* m_device;
};
