/*
 * Links the receiver driver to the notify system. The handler created in the constructor is
 * registered through initConnectInfo, and the on... overrides repack what arrives into the struct
 * or value that goes out with each event. Online states and vote results are also written to the
 * shared node status store. Pen samples take a separate path, ExecNotifyMassData.
 */
#include "Vlo24GDevice.h"

#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNotifyDefine.h"
#include "VloNotify.h"

template class VloDeviceBase<Vlo24GDeviceMsgDefine>;

namespace {

// The receiver types open() tries, in this order.
const eDeviceType kOpenOrder[] = {Gateway, Heron_S1, Heron_S2, DeviceType20, DeviceType30, DeviceType35};

VloDeviceNodeStatusDS* store()
{
    return VloDeviceNodeStatusDS::instance();
}

} // namespace

Vlo24GDevice::Vlo24GDevice() : m_handler(new VloUsbEventHandle<Vlo24GDevice>(this))
{
    initConnectInfo(Gateway, m_handler);
}

Vlo24GDevice::~Vlo24GDevice()
{
    // The driver may call the adapter until it is released.
    DestroyInstance();
    delete m_handler;
}

bool Vlo24GDevice::open()
{
    // The handler is registered again under each type before that type is opened. When none opens,
    // the registration last made is the one for the final entry of the list.
    for (eDeviceType type : kOpenOrder) {
        initConnectInfo(type, m_handler);
        if (VloDeviceBase::open(type))
            return true;
    }
    return false;
}

void Vlo24GDevice::onDeviceChanged(eDeviceStatus status, int productId)
{
    device_changed_info info{};
    // Any status other than DeviceIn is reported as unplugged.
    info.plugged = status == DeviceIn ? 1 : 0;
    info.productId = productId;
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_DEVICE_CHANGED, &info);
}

void Vlo24GDevice::onGatewayStatus(eGatewayStatus status)
{
    int32_t value = status;
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_GATEWAY_STATUS, &value);
}

// Node status raises no event and leaves the store unchanged.
void Vlo24GDevice::onNodeStatus(const node_status&) {}

void Vlo24GDevice::onOnlineStatus(uint8_t* online)
{
    store()->setNodeDeviceStatus(online);
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_ONLINE_STATUS, online);
}

void Vlo24GDevice::onVoteAnswer(int node, int answer)
{
    vote_answer_info info{node, answer};
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_VOTE_ANSWER, &info);
}

void Vlo24GDevice::onDeviceInfo(const st_device_info& info)
{
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_DEVICE_INFO, const_cast<st_device_info*>(&info));
}

void Vlo24GDevice::onExitVote(uint8_t* answers)
{
    store()->setDeviceVoteResult(answers);
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_EXIT_VOTE, answers);
}

void Vlo24GDevice::onExitVoteMulit(const st_option_packet& packet)
{
    // The store takes only the node and its options, while listeners get the whole packet.
    store()->setDeviceMultiVoteResult(packet.node, packet.options);
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_EXIT_VOTE_MULTI, const_cast<st_option_packet*>(&packet));
}

// The first argument, the result, is not passed on. The three numbers are narrowed to one byte
// each, so 300 would arrive as 44; the remaining fields stay zero.
void Vlo24GDevice::onSetDeviceNum(int, int customid, int classid, int deviceid)
{
    st_device_info info{};
    info.customid = static_cast<uint8_t>(customid);
    info.classid = static_cast<uint8_t>(classid);
    info.deviceid = static_cast<uint8_t>(deviceid);
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_SET_DEVICE_NUM, &info);
}

void Vlo24GDevice::onMassShowPage(int node, const page_info& page)
{
    show_page_info info{};
    info.node = static_cast<uint8_t>(node);
    info.page = page;
    ExecNotify(NOTIFY_TYPE_COMMON, NOTIFY_MASS_SHOW_PAGE, &info);
}

void Vlo24GDevice::onMassData(int node, const pen_info& sample)
{
    ExecNotifyMassData(node, const_cast<pen_info*>(&sample));
}

void Vlo24GDevice::onGatewayError(eQuaselError) {}
