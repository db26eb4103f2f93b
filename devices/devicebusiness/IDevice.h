#pragma once

#include "DeviceBusinessGlobal.h"

#include <VelloUsbWrapper.h>

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

// The driver's 60 node bytes (online flags or single-choice answers), valid only during its
// callback. A type name of its own, never registered: Qt would queue a plain pointer as void*,
// handing a queued receiver memory the driver has already freed; this name makes Qt refuse the
// queued call with a warning instead.
typedef uint8_t* DriverNodeBytes;

// One pen sample as the driver delivered it, queued for the object's own thread.
struct mass_data
{
    int node;
    pen_info sample;
};

// The pen receiver's driver as one Qt object. It registers itself as the driver's callback
// object (init), wraps the driver's operations, and turns each callback into a signal emitted on
// the driver's thread; pen samples are queued and re-emitted in order from this object's own
// thread, which runs from construction to destruction.
//
// sigOnlineStatus and sigExitVote carry the driver's pointer to 60 node bytes, valid only during
// the callback: connect them directly (the receiver runs on the driver's thread) or not at all;
// a queued connection gets Qt's warning and no call. Every other signal may be queued.
class VLO_DEVICEBUSINESS_EXPORT IDevice : public QThread, public IVelloEventHandler
{
    Q_OBJECT

public:
    explicit IDevice(QObject* parent = nullptr);
    // Stops the sample thread (samples still queued are dropped), then releases the driver.
    ~IDevice() override;

    void init(eDeviceType type);
    // Stores the type, opens the receiver as that type and emits sigOpenResult; a receiver other
    // than a gateway gets command 9 after a successful open.
    bool open(eDeviceType type);
    bool open(int a, int b);
    bool close();
    // Command 13 through the driver's export when the stored type is a dongle.
    void destroy();
    bool isOpen();
    bool send(int command);
    bool update(const QString& a, const QString& b, eDeviceType type);
    void setConfig(int customid, int classid, int deviceid);
    int getDeviceCount();
    bool getDevice(int index, usb_info& out);
    bool connect(int target);
    bool setBleName(const QString& name);
    void setCanvasSize(int width, int height);
    // Tells the driver only; the stored type stays.
    void setDeviceType(eDeviceType type);
    void setOffset(int x, int y);
    void setHorizontal(bool horizontal);
    int width();
    int height();
    void setPenWidth(int width);
    // Switches multiple-choice voting on.
    void voteMulit();
    void setPressStatus(bool pressed);
    void in(const pen_info& sample);
    eDeviceType getDeviceType() const;

    // The USB product id of a receiver as its device type; 0 for unknown ids.
    static eDeviceType getDeviceType(int productId);
    // The display name of a device type; empty for types without one.
    static QString getDeviceName(eDeviceType type);
    // The first type (0 to 13) whose display name equals name exactly; 0 when none does.
    static eDeviceType getDeviceType(const QString& name);

    virtual void onShowPage(int node, int page);
    virtual void onSyncBegin(int node, const st_rtc_info& rtc);
    virtual void onPageNo(int page);

    void onDeviceChanged(eDeviceStatus status, int productId) override;
    void onGatewayStatus(eGatewayStatus status) override;
    void onNodeStatus(const node_status& status) override;
    void onDeviceInfo(const st_device_info& info) override;
    void onOnlineStatus(uint8_t* online) override;
    void onExitVote(uint8_t* answers) override;
    void onExitVoteMulit(const st_option_packet& packet) override;
    void onMassData(int node, const pen_info& sample) override;
    void onGatewayError(eQuaselError error) override;
    void onSetDeviceNum(int result, int customid, int classid, int deviceid) override;
    void onFirmwareData(int progress) override;
    void onRawResult(int result) override;
    void onGatewayReboot() override;
    void onOriginalPacket(const pen_info& sample) override;
    void onNodeMode(eNodeMode mode) override;
    void onSetRtc(int result) override;
    void onKeyPress(int key) override;
    void onSyncPacket(const pen_info& sample) override;
    void onSyncEnd(int result) override;
    void onVoteAnswer(int node, int answer) override;
    void onDongleStatus(eDongleStatus status, int mode) override;
    void onDongleVersion(const st_version& version) override;
    void onDongleScanRes(const st_ble_device& device) override;
    void onSlaveVersion(eDeviceType type, const st_version& version) override;
    void onSlaveStatus(const node_status& status) override;
    void onSetName(int result) override;
    void onSlaveError(eSlaveError error) override;
    void onModuleVersion(const st_module_version& version) override;
    void onAjdustMode() override;
    void onAjdustResult(int result) override;
    void onOut(float a, float b, float c, float d, int e) override;

signals:
    void sigDeviceChanged(eDeviceStatus status, int productId);
    void sigGatewayStatus(eGatewayStatus status);
    void sigNodeStatus(NODE_STATUS status);
    void sigDeviceInfo(ST_DEVICE_INFO info);
    void sigOnlineStatus(DriverNodeBytes online);
    void sigExitVote(DriverNodeBytes answers);
    void sigExitVoteMulit(ST_OPTION_PACKET packet);
    void sigMassData(int node, PEN_INFO sample);
    void sigGatewayError(eQuaselError error);
    void sigSetDeviceNum(int result, int customid, int classid, int deviceid);
    void sigFirmwareData(int progress);
    void sigRawResult(int result);
    void sigGatewayReboot();
    void sigOriginalPacket(PEN_INFO sample);
    void sigNodeMode(eNodeMode mode);
    void sigSetRtc(int result);
    void sigKeyPress(int key);
    void sigShowPage(int node, int page);
    void sigSyncPacket(PEN_INFO sample);
    void sigSyncBegin(int node, ST_RTC_INFO rtc);
    void sigSyncEnd(int result);
    void sigPageNo(int page);
    void sigVoteAnswer(int node, int answer);
    void sigDongleStatus(eDongleStatus status, int mode);
    void sigDongleVersion(ST_VERSION version);
    void sigDongleScanRes(ST_BLE_DEVICE device);
    void sigSlaveVersion(eDeviceType type, ST_VERSION version);
    void sigSlaveStatus(NODE_STATUS status);
    void sigSetName(uint8_t result);
    void sigSlaveError(eSlaveError error);
    void sigModuleVersion(ST_MODULE_VERSION version);
    void sigAjdustMode();
    void sigAjdustResult(int result);
    void sigOut(float a, float b, float c, float d, int e);
    void sigOpenResult(eDeviceType type, bool ok);

protected:
    void run() override;

private:
    void addMassData(const mass_data& data);

    eDeviceType m_type = Unknow;
    QList<mass_data> m_samples;
    QMutex m_samplesMutex;
    QSemaphore m_samplesReady;
    std::atomic<bool> m_stop{false};
};

Q_DECLARE_METATYPE(eDeviceType)
Q_DECLARE_METATYPE(eDeviceStatus)
Q_DECLARE_METATYPE(eGatewayStatus)
Q_DECLARE_METATYPE(eQuaselError)
Q_DECLARE_METATYPE(eDongleStatus)
Q_DECLARE_METATYPE(eNodeMode)
Q_DECLARE_METATYPE(eSlaveError)
Q_DECLARE_METATYPE(NODE_STATUS)
Q_DECLARE_METATYPE(ST_DEVICE_INFO)
Q_DECLARE_METATYPE(ST_OPTION_PACKET)
Q_DECLARE_METATYPE(PEN_INFO)
Q_DECLARE_METATYPE(ST_RTC_INFO)
Q_DECLARE_METATYPE(ST_VERSION)
Q_DECLARE_METATYPE(ST_BLE_DEVICE)
Q_DECLARE_METATYPE(ST_MODULE_VERSION)
