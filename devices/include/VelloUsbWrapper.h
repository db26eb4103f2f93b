#pragma once

// The pen receiver driver's interface: the callbacks it makes (IVelloEventHandler), the driver
// object it hands out (IReceiverDriver) and its plain exports. Both interfaces are virtual
// tables whose slot order is part of the driver's binary interface: never reorder, insert or
// remove a slot. Records it passes are valid only during the callback that passes them.

#include "VelloDeviceDefine.h"

#include <cstdint>

#if defined(VELLOUSBWRAPPER_LIBRARY)
#define VELLOUSBWRAPPER_EXPORT __attribute__((visibility("default")))
#else
#define VELLOUSBWRAPPER_EXPORT
#endif

#pragma pack(push, 1)

// Records the driver passes through without the system reading them; layouts are the driver's.
typedef struct node_status
{
    uint8_t node;
    uint8_t status;
    uint8_t battery;
    uint8_t mode;
} NODE_STATUS;

typedef struct usb_info
{
    uint16_t vendorId;
    uint16_t productId;
    uint8_t index;
} USB_INFO;

typedef struct st_rtc_info
{
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
} ST_RTC_INFO;

typedef struct st_ble_device
{
    char name[32];
    uint8_t mac[6];
    int8_t rssi;
} ST_BLE_DEVICE;

typedef struct st_version
{
    uint8_t version[4];
} ST_VERSION;

typedef struct st_module_version
{
    uint8_t module;
    st_version version;
} ST_MODULE_VERSION;

#pragma pack(pop)

// Callbacks of the driver, made on a thread of the driver's own. Every callback has an empty
// default body, so a handler overrides only what it needs.
class IVelloEventHandler
{
public:
    virtual ~IVelloEventHandler() {}
    virtual void onReserved1(int32_t, int32_t) {}
    virtual void onDeviceChanged(eDeviceStatus status, int productId) {}
    virtual void onGatewayStatus(eGatewayStatus status) {}
    virtual void onNodeStatus(const node_status& status) {}
    virtual void onDeviceInfo(const st_device_info& info) {}
    virtual void onOnlineStatus(uint8_t* online) {}
    virtual void onExitVote(uint8_t* answers) {}
    virtual void onExitVoteMulit(const st_option_packet& packet) {}
    virtual void onMassData(int node, const pen_info& sample) {}
    virtual void onGatewayError(eQuaselError error) {}
    virtual void onSetDeviceNum(int result, int customid, int classid, int deviceid) {}
    virtual void onFirmwareData(int progress) {}
    virtual void onRawResult(int result) {}
    virtual void onGatewayReboot() {}
    virtual void onOriginalPacket(const pen_info& sample) {}
    virtual void onNodeMode(eNodeMode mode) {}
    virtual void onSetRtc(int result) {}
    virtual void onKeyPress(int key) {}
    virtual void onReserved19(int32_t) {}
    virtual void onSyncPacket(const pen_info& sample) {}
    virtual void onReserved21(int32_t, int32_t, int32_t) {}
    virtual void onSyncEnd(int result) {}
    virtual void onMassShowPage(int node, const page_info& page) {}
    virtual void onVoteAnswer(int node, int answer) {}
    virtual void onReserved25(int32_t) {}
    virtual void onReserved26(int32_t, int32_t) {}
    virtual void onDongleStatus(eDongleStatus status, int mode) {}
    virtual void onDongleVersion(const st_version& version) {}
    virtual void onDongleScanRes(const st_ble_device& device) {}
    virtual void onSlaveVersion(eDeviceType type, const st_version& version) {}
    virtual void onSlaveStatus(const node_status& status) {}
    virtual void onSetName(int result) {}
    virtual void onSlaveError(eSlaveError error) {}
    virtual void onModuleVersion(const st_module_version& version) {}
    virtual void onAjdustMode() {}
    virtual void onAjdustResult(int result) {}
    virtual void onReserved37(int32_t) {}
    virtual void onReserved38(int32_t, int32_t) {}
    virtual void onReserved39(int32_t, int32_t) {}
    virtual void onReserved40(int32_t, int32_t) {}
    virtual void onReserved41(int32_t, int32_t) {}
    virtual void onReserved42(int32_t, int32_t) {}
    virtual void onOut(float, float, float, float, int) {}
};

// The driver object returned by GetInstance. It accepts calls from any thread, including from
// inside its own callbacks. Slots named reserved* are kept only for the slot order.
class IReceiverDriver
{
public:
    // Registers the callback object for a device type; callbacks may arrive from then on.
    virtual void init(eDeviceType type, IVelloEventHandler* handler) = 0;
    virtual void reserved2() = 0;
    // 0: the receiver is open.
    virtual int open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    // A receiver command code; its meaning is the receiver's.
    virtual void send(int command) = 0;
    virtual bool update(const char* a, const char* b, eDeviceType type) = 0;
    // (customid, classid, deviceid)
    virtual void setConfig(int customid, int classid, int deviceid) = 0;
    virtual int getDeviceCount() = 0;
    virtual void reserved10() = 0;
    virtual void reserved11() = 0;
    virtual bool getDevice(int index, usb_info& out) = 0;
    // 0: success.
    virtual int open(int a, int b, int c) = 0;
    virtual void connect(int target) = 0;
    virtual void reserved15() = 0;
    virtual void setBleName(const char* name) = 0;
    virtual void setDeviceType(eDeviceType type) = 0;
    virtual void setOffset(int x, int y) = 0;
    virtual void setHorizontal(bool horizontal) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void reserved22() = 0;
    // Multiple-choice voting on or off.
    virtual void voteMulit(bool on) = 0;
    virtual void setPenWidth(float width) = 0;
    virtual void setCanvasSize(int width, int height) = 0;
    virtual void in(const pen_info& sample) = 0;
    virtual void setPressStatus(bool pressed) = 0;

protected:
    ~IReceiverDriver() = default;
};

// The process-wide driver object, the same on every call until DestroyInstance.
VELLOUSBWRAPPER_EXPORT IReceiverDriver* GetInstance();
// Releases the driver object; when it returns, no callback runs or arrives any more.
VELLOUSBWRAPPER_EXPORT void DestroyInstance();
// Sends a command code to the receiver without the driver object.
VELLOUSBWRAPPER_EXPORT void Send(int command);
