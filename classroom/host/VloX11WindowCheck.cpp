#include "VloX11WindowCheck.h"

#include "VloLog.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
// Replies collected by sequence number, without waiting for them.
#include <xcb/xcbext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The replies of one window, in the order they were asked for; the owner only where the server
// knows it.
enum Reply
{
    Claim,
    NetName,
    Name,
    Owner
};

QByteArray propertyValue(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int bytes = xcb_get_property_value_length(reply);
    // Present but empty is not absent.
    return bytes > 0 ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), bytes)
                     : QByteArray("", 0);
}

quint32 ownerPid(const xcb_res_query_client_ids_reply_t* reply)
{
    if (!reply)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
        // Each value: the client and what was asked of it, then the answer's length in bytes.
        const auto& [client, bytes] = *it.data;
        if ((client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && bytes == sizeof(quint32))
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

} // namespace

VloX11WindowCheck::VloX11WindowCheck(xcb_connection_t* connection, const QByteArray& title, quint32 pid)
    : m_connection(connection), m_title(title), m_pid(pid)
{
    const char* const names[] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_prefetch_extension_data(connection, &xcb_res_id);
    quint32* const atoms[] = {&m_netWmName, &m_utf8, &m_netWmPid};
    for (int i = 0; i < 3; ++i) {
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr)) {
            *atoms[i] = reply->atom;
            std::free(reply);
        }
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension && extension->present) {
        // Client ids came with version 1.2.
        xcb_res_query_version_reply_t* version =
            xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr);
        m_serverKnowsOwners = version && (version->server_major > 1 ||
                                          (version->server_major == 1 && version->server_minor >= 2));
        std::free(version);
    }
    const char* without = "no X-Resource 1.2";
    if (m_serverKnowsOwners) {
        // A server outside this process's pid namespace (a container's) counts other pids than
        // ours: its record could never name the child. This connection's own client shows it.
        const xcb_res_client_id_spec_t self = {xcb_get_setup(connection)->resource_id_base,
                                               XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
            connection, xcb_res_query_client_ids(connection, 1, &self), nullptr);
        m_serverKnowsOwners = ownerPid(reply) == quint32(::getpid());
        std::free(reply);
        without = "it counts processes in another pid namespace";
    }
    static std::atomic_bool told{false};
    if (!m_serverKnowsOwners && !told.exchange(true))
        VloLog::instance()->logError("the X server cannot name a window's process (%s): the interaction "
                                     "window is taken by its own _NET_WM_PID",
                                     without);
}

void VloX11WindowCheck::send(quint32 window)
{
    Pending pending;
    pending.window = window;
    pending.sequences[Claim] =
        xcb_get_property(m_connection, 0, window, m_netWmPid, XCB_ATOM_CARDINAL, 0, 1).sequence;
    pending.sequences[NetName] =
        xcb_get_property(m_connection, 0, window, m_netWmName, m_utf8, 0, 1024).sequence;
    pending.sequences[Name] =
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024)
            .sequence;
    pending.count = 3;
    if (m_serverKnowsOwners) {
        const xcb_res_client_id_spec_t ownerQuery = {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        pending.sequences[Owner] = xcb_res_query_client_ids(m_connection, 1, &ownerQuery).sequence;
        pending.count = 4;
    }
    m_pending.push_back(pending);
}

quint32 VloX11WindowCheck::poll()
{
    xcb_flush(m_connection);
    // Replies come in the order of their requests: one that has not come holds back the rest.
    while (!m_pending.empty() && collect(m_pending.front())) {
        const Pending done = m_pending.front();
        m_pending.pop_front();
        if (matches(done))
            return done.window;
    }
    return 0;
}

bool VloX11WindowCheck::collect(Pending& pending) const
{
    while (pending.collected < pending.count) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        const unsigned int sequence = pending.sequences[pending.collected];
        if (!xcb_poll_for_reply(m_connection, sequence, &reply, &error))
            return false;
        // A window gone before its requests came gives errors: it matches nothing.
        switch (pending.collected) {
        case Claim: {
            const QByteArray claim = propertyValue(static_cast<xcb_get_property_reply_t*>(reply));
            if (claim.size() == 4)
                std::memcpy(&pending.claimedPid, claim.constData(), 4);
            break;
        }
        case NetName:
            pending.netNameValue = propertyValue(static_cast<xcb_get_property_reply_t*>(reply));
            break;
        case Name:
            pending.nameValue = propertyValue(static_cast<xcb_get_property_reply_t*>(reply));
            break;
        case Owner:
            pending.ownerPid = ownerPid(static_cast<xcb_res_query_client_ids_reply_t*>(reply));
            break;
        }
        std::free(reply);
        std::free(error);
        ++pending.collected;
    }
    return true;
}

bool VloX11WindowCheck::matches(const Pending& pending) const
{
    // The claim picks the program's window among its others; the server's record says whose it
    // really is.
    if (pending.claimedPid != m_pid || (m_serverKnowsOwners && pending.ownerPid != m_pid))
        return false;
    return (pending.netNameValue.isNull() ? pending.nameValue : pending.netNameValue) == m_title;
}
