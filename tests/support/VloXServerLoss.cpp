/*
 * Disconnects other processes' clients from the X server, over a connection opened just for that.
 * dropOtherClients() walks the server's client list, uses isOwnClient() to spare this process's
 * connections, and returns the number of kills requested, or -1 without a connection or a list.
 */
#include "VloXServerLoss.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The caller owns an xcb reply and has to release it with free().
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Compares the process id the server holds for a client with our own; a client it gives no id for
// counts as another's.
bool isOwnClient(xcb_connection_t* connection, uint32_t resourceBase)
{
    xcb_res_client_id_spec_t wanted{resourceBase, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const Owned<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &wanted), nullptr),
        &std::free);
    if (!ids)
        return false;
    const xcb_res_client_id_value_iterator_t id = xcb_res_query_client_ids_ids_iterator(ids.get());
    return id.rem > 0 && xcb_res_client_id_value_value_length(id.data) == 1 &&
           *xcb_res_client_id_value_value(id.data) == uint32_t(::getpid());
}

} // namespace

int VloXServerLoss::dropOtherClients()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return -1;
    }
    const uint32_t ownBase = xcb_get_setup(connection)->resource_id_base;
    const Owned<xcb_res_query_clients_reply_t> clients(
        xcb_res_query_clients_reply(connection, xcb_res_query_clients(connection), nullptr), &std::free);
    if (!clients) {
        xcb_disconnect(connection);
        return -1;
    }
    int dropped = 0;
    for (xcb_res_client_iterator_t client = xcb_res_query_clients_clients_iterator(clients.get()); client.rem;
         xcb_res_client_next(&client)) {
        const uint32_t base = client.data->resource_base;
        // The server's own client, this connection and the test's other connections stay.
        if (base == 0 || base == ownBase || isOwnClient(connection, base))
            continue;
        // Any id in a client's range names that client, so its base will do. The request is only
        // queued here; the round trip after the loop sends it.
        xcb_kill_client(connection, base);
        ++dropped;
    }
    // Answered once the server has carried the kills out.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return dropped;
}
