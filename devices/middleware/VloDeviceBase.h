#pragma once

#include "BridgemodGlobal.h"
#include "VelloUsbWrapper.h"
#include "Vlo24GDeviceMsgDefine.h"

// A receiver device over the driver object: keeps the object the driver hands out at
// construction and forwards the device operations to it. T is the set of events the device
// handles.
template <class T> class VloDeviceBase : public T
{
public:
    VloDeviceBase() : m_driver(GetInstance()) {}
    VloDeviceBase(const VloDeviceBase&) = delete;
    VloDeviceBase& operator=(const VloDeviceBase&) = delete;

    // A receiver was plugged in (status 0) or removed; productId is its USB product id.
    virtual void onDeviceChanged(eDeviceStatus status, int productId) = 0;

    void initConnectInfo(eDeviceType type, IVelloEventHandler* handler) { m_driver->init(type, handler); }
    // The driver's result: 0 when the receiver is open.
    int openDevice() { return m_driver->open(); }

    // Opens the receiver as the given type; receivers other than a gateway then get command 9.
    bool open(eDeviceType type)
    {
        m_driver->setDeviceType(type);
        const int rc = m_driver->open();
        if (rc == 0 && type != Gateway)
            m_driver->send(kCommandAfterOpen);
        return rc == 0;
    }

    bool isOpen() { return m_driver->isOpen(); }
    int getDeviceCount() { return m_driver->getDeviceCount(); }
    bool getDevice(int index, usb_info& out) { return m_driver->getDevice(index, out); }
    void send(int command) { m_driver->send(command); }
    void voteMulit(bool on) { m_driver->voteMulit(on); }
    void setConfig(int customid, int classid, int deviceid)
    {
        m_driver->setConfig(customid, classid, deviceid);
    }

    // The device type of a receiver by its USB product id; 0 for an unknown one.
    static eDeviceType getDeviceType(int productId) { return deviceTypeOfProduct(productId); }

    static constexpr int kCommandAfterOpen = 9;

protected:
    // Not virtual: the virtual table goes on with onDeviceChanged; devices add their own
    // virtual destructor after it.
    ~VloDeviceBase() = default;

private:
    IReceiverDriver* m_driver;
};

extern template class BRIDGEMOD_EXPORT VloDeviceBase<Vlo24GDeviceMsgDefine>;
