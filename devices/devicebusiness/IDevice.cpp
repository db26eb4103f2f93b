/*
 * Carries operations out to the driver object that GetInstance() returns and brings its callbacks
 * back as signals. Callers run init first, since it hands this object to the driver as the
 * receiver of callbacks. The stored type is set by open(type) and read by destroy() and
 * getDeviceType(). Pen samples take a longer way than other callbacks: onMassData appends them to
 * a list under a mutex, a semaphore counts them, and run() takes them out and emits them. The
 * destructor ends that thread before it releases the driver.
 */
#include "IDevice.h"

#include <array>

namespace {

constexpr int kCommandAfterOpen = 9;
constexpr int kCommandReleaseDongle = 13;

// Display names of the device types 0 to 13.
const std::array<const char*, 14> kDeviceNames = {
    "Unknow",     "Kestrel_A", "Marlin",  "Marlin_Max", "Kestrel_B", "Marlin_Max_Two", "Heron_S1",
    "Marlin_Duo", "Wren_Half", "Gateway", "Dongle",     "Wren_Full", "Heron_S2",       "Osprey"};

// The records every signal but the two with the driver's pointer carries, for queued delivery.
void registerRecordTypes()
{
    // A static local is initialised once, even when several threads construct devices, so the
    // registration runs for the first object alone. Each string has to be spelled as in the signal
    // declarations (ST_VERSION, not st_version), because Qt looks up the arguments of a queued
    // call by that text.
    static const bool registered = [] {
        qRegisterMetaType<eDeviceType>("eDeviceType");
        qRegisterMetaType<eDeviceStatus>("eDeviceStatus");
        qRegisterMetaType<eGatewayStatus>("eGatewayStatus");
        qRegisterMetaType<eQuaselError>("eQuaselError");
        qRegisterMetaType<eDongleStatus>("eDongleStatus");
        qRegisterMetaType<eNodeMode>("eNodeMode");
        qRegisterMetaType<eSlaveError>("eSlaveError");
        qRegisterMetaType<NODE_STATUS>("NODE_STATUS");
        qRegisterMetaType<ST_DEVICE_INFO>("ST_DEVICE_INFO");
        qRegisterMetaType<ST_OPTION_PACKET>("ST_OPTION_PACKET");
        qRegisterMetaType<PEN_INFO>("PEN_INFO");
        qRegisterMetaType<ST_RTC_INFO>("ST_RTC_INFO");
        qRegisterMetaType<ST_VERSION>("ST_VERSION");
        qRegisterMetaType<ST_BLE_DEVICE>("ST_BLE_DEVICE");
        qRegisterMetaType<ST_MODULE_VERSION>("ST_MODULE_VERSION");
        qRegisterMetaType<uint8_t>("uint8_t");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

IDevice::IDevice(QObject* parent) : QThread(parent)
{
    registerRecordTypes();
    // The thread can start before the first sample exists: run() sleeps on the semaphore, which
    // begins at zero.
    start();
}

IDevice::~IDevice()
{
    // The flag is set before the extra permit is released, so the thread that this permit wakes
    // finds it set. The other way round it could go back to sleep and wait() would not return. The
    // driver is released last, while the queue's members still exist for callbacks that arrive
    // until then.
    m_stop = true;
    m_samplesReady.release();
    wait();
    DestroyInstance();
}

void IDevice::init(eDeviceType type)
{
    GetInstance()->init(type, this);
}

bool IDevice::open(eDeviceType type)
{
    // Stored before the result is known, so it stays after a failed open: a failed open as Dongle
    // still makes destroy() send command 13.
    m_type = type;
    GetInstance()->setDeviceType(type);
    const bool ok = GetInstance()->open() == 0;
    // Emitted ahead of the command, so a directly connected receiver runs before command 9 goes
    // out.
    emit sigOpenResult(type, ok);
    if (ok && type != Gateway)
        GetInstance()->send(kCommandAfterOpen);
    return ok;
}

bool IDevice::open(int a, int b)
{
    // This overload leaves the stored type alone, emits no sigOpenResult and sends no command.
    return GetInstance()->open(a, b, 1) == 0;
}

bool IDevice::close()
{
    GetInstance()->close();
    return true;
}

void IDevice::destroy()
{
    // Send with a capital S is the driver's exported function, not this class's send().
    if (m_type == Dongle)
        Send(kCommandReleaseDongle);
}

bool IDevice::isOpen()
{
    return GetInstance()->isOpen();
}

bool IDevice::send(int command)
{
    GetInstance()->send(command);
    return true;
}

bool IDevice::update(const QString& a, const QString& b, eDeviceType type)
{
    // The byte arrays are named locals so that the pointers handed to the driver stay valid for
    // the whole call.
    const QByteArray first = a.toUtf8();
    const QByteArray second = b.toUtf8();
    return GetInstance()->update(first.constData(), second.constData(), type);
}

void IDevice::setConfig(int customid, int classid, int deviceid)
{
    GetInstance()->setConfig(customid, classid, deviceid);
}

int IDevice::getDeviceCount()
{
    return GetInstance()->getDeviceCount();
}

bool IDevice::getDevice(int index, usb_info& out)
{
    return GetInstance()->getDevice(index, out);
}

// This name hides QObject::connect, so signal connections on a device have to be written with the
// QObject:: prefix.
bool IDevice::connect(int target)
{
    GetInstance()->connect(target);
    return true;
}

bool IDevice::setBleName(const QString& name)
{
    const QByteArray text = name.toUtf8();
    GetInstance()->setBleName(text.constData());
    return true;
}

void IDevice::setCanvasSize(int width, int height)
{
    GetInstance()->setCanvasSize(width, height);
}

void IDevice::setDeviceType(eDeviceType type)
{
    GetInstance()->setDeviceType(type);
}

void IDevice::setOffset(int x, int y)
{
    GetInstance()->setOffset(x, y);
}

void IDevice::setHorizontal(bool horizontal)
{
    GetInstance()->setHorizontal(horizontal);
}

int IDevice::width()
{
    return GetInstance()->width();
}

int IDevice::height()
{
    return GetInstance()->height();
}

void IDevice::setPenWidth(int width)
{
    GetInstance()->setPenWidth(float(width));
}

void IDevice::voteMulit()
{
    GetInstance()->voteMulit(true);
}

void IDevice::setPressStatus(bool pressed)
{
    GetInstance()->setPressStatus(pressed);
}

void IDevice::in(const pen_info& sample)
{
    GetInstance()->in(sample);
}

eDeviceType IDevice::getDeviceType() const
{
    return m_type;
}

eDeviceType IDevice::getDeviceType(int productId)
{
    return deviceTypeOfProduct(productId);
}

QString IDevice::getDeviceName(eDeviceType type)
{
    const int index = int(type);
    // Tested as a signed int, before the cast to size_t would turn -1 into a huge index. Type 13
    // is the last with a name; 14 gives an empty string.
    if (index < 0 || index >= int(kDeviceNames.size()))
        return QString();
    return QString::fromLatin1(kDeviceNames[size_t(index)]);
}

eDeviceType IDevice::getDeviceType(const QString& name)
{
    // The comparison is case-sensitive, so "gateway" gives 0. The name "Unknow" gives 0 as well,
    // so the result does not tell a miss from that name.
    for (size_t index = 0; index < kDeviceNames.size(); ++index) {
        if (name == QLatin1String(kDeviceNames[index]))
            return eDeviceType(index);
    }
    return Unknow;
}

void IDevice::onShowPage(int node, int page)
{
    emit sigShowPage(node, page);
}

void IDevice::onSyncBegin(int node, const st_rtc_info& rtc)
{
    emit sigSyncBegin(node, rtc);
}

void IDevice::onPageNo(int page)
{
    emit sigPageNo(page);
}

void IDevice::onDeviceChanged(eDeviceStatus status, int productId)
{
    emit sigDeviceChanged(status, productId);
}

void IDevice::onGatewayStatus(eGatewayStatus status)
{
    emit sigGatewayStatus(status);
}

void IDevice::onNodeStatus(const node_status& status)
{
    // The signal takes the record by value, so a queued receiver works on its own copy after the
    // driver's reference has gone.
    emit sigNodeStatus(status);
}

void IDevice::onDeviceInfo(const st_device_info& info)
{
    emit sigDeviceInfo(info);
}

void IDevice::onOnlineStatus(uint8_t* online)
{
    emit sigOnlineStatus(online);
}

void IDevice::onExitVote(uint8_t* answers)
{
    emit sigExitVote(answers);
}

void IDevice::onExitVoteMulit(const st_option_packet& packet)
{
    emit sigExitVoteMulit(packet);
}

void IDevice::onMassData(int node, const pen_info& sample)
{
    // Nothing is emitted here: the driver's thread just appends, and a slow direct receiver of
    // sigMassData holds up the sample thread instead.
    addMassData(mass_data{node, sample});
}

void IDevice::onGatewayError(eQuaselError error)
{
    emit sigGatewayError(error);
}

void IDevice::onSetDeviceNum(int result, int customid, int classid, int deviceid)
{
    emit sigSetDeviceNum(result, customid, classid, deviceid);
}

void IDevice::onFirmwareData(int progress)
{
    emit sigFirmwareData(progress);
}

void IDevice::onRawResult(int result)
{
    emit sigRawResult(result);
}

void IDevice::onGatewayReboot()
{
    emit sigGatewayReboot();
}

void IDevice::onOriginalPacket(const pen_info& sample)
{
    emit sigOriginalPacket(sample);
}

void IDevice::onNodeMode(eNodeMode mode)
{
    emit sigNodeMode(mode);
}

void IDevice::onSetRtc(int result)
{
    emit sigSetRtc(result);
}

void IDevice::onKeyPress(int key)
{
    emit sigKeyPress(key);
}

void IDevice::onSyncPacket(const pen_info& sample)
{
    emit sigSyncPacket(sample);
}

void IDevice::onSyncEnd(int result)
{
    emit sigSyncEnd(result);
}

void IDevice::onVoteAnswer(int node, int answer)
{
    emit sigVoteAnswer(node, answer);
}

void IDevice::onDongleStatus(eDongleStatus status, int mode)
{
    emit sigDongleStatus(status, mode);
}

void IDevice::onDongleVersion(const st_version& version)
{
    emit sigDongleVersion(version);
}

void IDevice::onDongleScanRes(const st_ble_device& device)
{
    emit sigDongleScanRes(device);
}

void IDevice::onSlaveVersion(eDeviceType type, const st_version& version)
{
    emit sigSlaveVersion(type, version);
}

void IDevice::onSlaveStatus(const node_status& status)
{
    emit sigSlaveStatus(status);
}

void IDevice::onSetName(int result)
{
    // Keeps the low byte, so 256 becomes 0 and -1 becomes 255.
    emit sigSetName(uint8_t(result & 0xFF));
}

void IDevice::onSlaveError(eSlaveError error)
{
    emit sigSlaveError(error);
}

void IDevice::onModuleVersion(const st_module_version& version)
{
    emit sigModuleVersion(version);
}

void IDevice::onAjdustMode()
{
    emit sigAjdustMode();
}

void IDevice::onAjdustResult(int result)
{
    emit sigAjdustResult(result);
}

void IDevice::onOut(float a, float b, float c, float d, int e)
{
    emit sigOut(a, b, c, d, e);
}

void IDevice::addMassData(const mass_data& data)
{
    {
        QMutexLocker locker(&m_samplesMutex);
        m_samples.append(data);
    }
    // Released after the append, so each permit given here stands for a sample already in the
    // list. Releasing first could let run() take from an empty list.
    m_samplesReady.release();
}

void IDevice::run()
{
    while (!m_stop) {
        m_samplesReady.acquire();
        // The destructor's permit has no sample behind it, so the flag is tested again before the
        // list is touched.
        if (m_stop)
            break;
        mass_data data;
        {
            QMutexLocker locker(&m_samplesMutex);
            data = m_samples.takeFirst();
        }
        // Emitted without the lock, so the driver can go on appending while direct receivers run.
        emit sigMassData(data.node, data.sample);
    }
}
