/*
 * Gives game scripts their network calls: making sockets and servers, connecting, sending,
 * resolving names, destroying and configuring. Scripts hold plain indices into g_NetSockets, and
 * each call turns its index into a socket object before using it. Creation claims a table entry
 * first and fills it afterwards, so a failure has to give the entry back. Sends look up both the
 * socket and a game buffer, and clamp the size to that buffer. InitNetworkingFunctions empties the
 * table, restores the defaults and registers the calls by name.
 */
#include "net/Function_Network.h"

#include <cstdio>

#include "core/Error_Report.h"
#include "core/Function.h"
#include "data/Buffer_Manager.h"
#include "net/Net_Main.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"

namespace {

void Report(const char* text) { Error_Report(text, false); }

bool ValidIndex(int32_t index) { return index >= 0 && index < NET_SOCKET_SLOTS; }

// The bytes a send may take from a buffer: never past its size; -1 for a negative size.
int32_t SendSize(const IBuffer* buffer, int32_t size) {
    if (size < 0) return -1;
    // With a 100-byte buffer, a request for 250 gives 100 and a request for 40 stays 40. Callers
    // send from the buffer's first byte, so this clamp keeps the read inside it.
    return size > buffer->size ? buffer->size : size;
}

int32_t CreateSocket(int32_t type, bool bindPort, int32_t port) {
    Winsock_Init();
    if (type == SOCKET_BLUETOOTH) Report("Error: Bluetooth not yet implemented");
    // The entry is marked in use from here on, so each later failure must release it or the table
    // loses a place.
    const int32_t index = Network_AllocSocketSlot();
    if (index < 0) {
        Report("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new qbSocket(type);
    socket->tableIndex = index;
    socket->AllocReceiveBuffer(65536);
    // Stored before the bind is tried, because Network_DestroySocket finds the socket to close and
    // retire through its entry.
    g_NetSockets[index].socket = socket;
    if (bindPort) {
        if (socket->CreateHandle() < 0 || socket->Bind(0, port) < 0) {
            Network_DestroySocket(index);
            return -1;
        }
    } else if (type == SOCKET_UDP) {
        // Network_Process polls a socket only when its handle is not -1, so an unbound UDP socket
        // gets its handle here rather than waiting for a connect.
        socket->CreateHandle();
    }
    return index;
}

BUILTIN_DEFINITION(network_create_socket) { Builtin_SetReal(result, CreateSocket(QBGetInt32(args, 0), false, 0)); }

BUILTIN_DEFINITION(network_create_socket_ext) {
    Builtin_SetReal(result, CreateSocket(QBGetInt32(args, 0), true, QBGetInt32(args, 1)));
}

void CreateServer(TypedValue& result, TypedValue* args, bool raw) {
    // Set first, so each early return below leaves -1 as the script's answer.
    Builtin_SetReal(result, -1);
    Winsock_Init();
    const int32_t type = QBGetInt32(args, 0);
    const int32_t port = QBGetInt32(args, 1);
    const int32_t maximum = QBGetInt32(args, 2);
    if (maximum > NET_MAX_CLIENTS) {
        char text[128];
        std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                      NET_MAX_CLIENTS);
        Report(text);
        return;
    }
    if (maximum < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == SOCKET_BLUETOOTH) Report("Error: Bluetooth not yet implemented");
    const int32_t index = Network_AllocSocketSlot();
    if (index < 0) {
        Report("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new qbServer(raw);
    g_NetSockets[index].server = server;
    if (server->Create(type, port, maximum, false) != 0) {
        // The entry is emptied before the server is retired, so the table no longer points at an
        // object about to be destroyed, and the index can be taken again.
        g_NetSockets[index] = NetworkSocketSlot{};
        Network_RetireServer(server);
        return;
    }
    server->SetTableIndex(index);
    Builtin_SetReal(result, index);
}

BUILTIN_DEFINITION(network_create_server) { CreateServer(result, args, false); }
BUILTIN_DEFINITION(network_create_server_raw) { CreateServer(result, args, true); }

// Finds only an entry's own socket. An entry made by CreateServer holds no socket of its own and
// gives nullptr, where Network_TargetSocket would fall back to the server's main socket;
// connecting and the reliable setting therefore don't apply to servers.
qbSocket* OwnSocket(int32_t index) {
    if (!ValidIndex(index) || !g_NetSockets[index].inUse) return nullptr;
    return g_NetSockets[index].socket;
}

// Checks its own argument count and kinds before reading any of them: the host must be a string,
// the index and port must not be. A refused call reports and returns 0.
BUILTIN_DEFINITION(network_connect) {
    Builtin_SetReal(result, 0);
    Winsock_Init();
    if (argc != 3) {
        Report("Illegal argument count");
        return;
    }
    if (args[0].Kind() == VALUE_STRING || args[1].Kind() != VALUE_STRING || args[2].Kind() == VALUE_STRING) {
        Report("Illegal argument type");
        return;
    }
    qbSocket* socket = OwnSocket(QBGetInt32(args, 0));
    if (!socket) {
        Report("Illegal socket index");
        return;
    }
    // An event run meanwhile may destroy this very socket; while the guard is held a retired
    // socket is closed but not deleted, so the pointer stays valid until the call returns.
    NetPollGuard guard;  // the servers (and their events) run while it waits
    Builtin_SetReal(result, socket->ConnectAndHandshake(QBGetString(args, 1), QBGetInt32(args, 2)));
}

BUILTIN_DEFINITION(network_connect_raw) {
    Builtin_SetReal(result, 0);
    Winsock_Init();
    qbSocket* socket = OwnSocket(QBGetInt32(args, 0));
    if (!socket) {
        Report("Illegal socket index");
        return;
    }
    // Keeps the socket object from being deleted during the wait, as in network_connect.
    NetPollGuard guard;
    Builtin_SetReal(result, socket->ConnectWithTimeout(QBGetString(args, 1), QBGetInt32(args, 2)));
}

// Returns -1 when the socket or buffer can't be found or the size is negative, without reporting.
// A server's index sends through its main socket.
void Send(TypedValue& result, TypedValue* args, bool framed) {
    Builtin_SetReal(result, -1);
    qbSocket* socket = Network_TargetSocket(QBGetInt32(args, 0));
    IBuffer* buffer = GetBufferFromIndex(QBGetInt32(args, 1));
    if (!socket || !buffer) return;
    const int32_t size = SendSize(buffer, QBGetInt32(args, 2));
    if (size < 0) return;
    Builtin_SetReal(result, double(framed ? socket->SendPacket(buffer->data, size) : socket->Write(buffer->data, size)));
}

BUILTIN_DEFINITION(network_send_packet) { Send(result, args, true); }
BUILTIN_DEFINITION(network_send_raw) { Send(result, args, false); }

BUILTIN_DEFINITION(network_send_broadcast) {
    Builtin_SetReal(result, -1);
    IBuffer* buffer = GetBufferFromIndex(QBGetInt32(args, 2));
    if (!buffer) {
        Report("Illegal Buffer ID");
        return;
    }
    qbSocket* socket = Network_TargetSocket(QBGetInt32(args, 0));
    const int32_t size = SendSize(buffer, QBGetInt32(args, 3));
    if (!socket || size < 0) return;
    const int r = socket->Broadcast(QBGetInt32(args, 1), buffer->data, size);
    // A negative result is passed on as it is; otherwise the script gets the clamped size, such as
    // 100 for 250 asked of a 100-byte buffer.
    Builtin_SetReal(result, r < 0 ? r : size);
}

double SendUdp(int32_t index, const char* host, int32_t port, int32_t bufferIndex, int32_t size, bool framed) {
    qbSocket* socket = Network_TargetSocket(index);
    IBuffer* buffer = GetBufferFromIndex(bufferIndex);
    if (!socket || !buffer) return -1;
    size = SendSize(buffer, size);
    if (size < 0) return -1;
    // The entry's socket is tested again because the index may be a server's, whose main socket
    // was found above while the entry's own is null. Raw sends skip this path even when the socket
    // is marked reliable.
    if (framed && g_NetSockets[index].socket && g_NetSockets[index].socket->reliable)
        return ReliableUdp_Send(index, host, port, bufferIndex, size);
    return double(socket->SendTo(host, port, buffer->data, size, framed));
}

BUILTIN_DEFINITION(network_send_udp) {
    Builtin_SetReal(result, SendUdp(QBGetInt32(args, 0), QBGetString(args, 1), QBGetInt32(args, 2),
                                    QBGetInt32(args, 3), QBGetInt32(args, 4), true));
}

BUILTIN_DEFINITION(network_send_udp_raw) {
    Builtin_SetReal(result, SendUdp(QBGetInt32(args, 0), QBGetString(args, 1), QBGetInt32(args, 2),
                                    QBGetInt32(args, 3), QBGetInt32(args, 4), false));
}

BUILTIN_DEFINITION(network_resolve) {
    Winsock_Init();
    char text[16] = "";
    // A failed lookup gives the script an empty string, whatever was left in the text.
    if (!Winsock_ResolveToText(QBGetString(args, 0), text)) text[0] = '\0';
    TypedValue_SetString(result, text);
}

// An index out of range or not in use is ignored. Destroying a server leaves its clients open
// under their own indices.
BUILTIN_DEFINITION(network_destroy) { Network_DestroySocket(QBGetInt32(args, 0)); }

BUILTIN_DEFINITION(network_set_timeout) {
    Builtin_SetReal(result, 0);
    qbSocket* socket = Network_TargetSocket(QBGetInt32(args, 0));
    if (socket) Builtin_SetReal(result, socket->SetTimeouts(QBGetInt32(args, 1), QBGetInt32(args, 2)));
}

BUILTIN_DEFINITION(network_set_config) {
    Builtin_SetReal(result, 0);
    switch (QBGetInt32(args, 0)) {
        case 0: g_NetConnectTimeout = QBGetInt32(args, 1); break;
        case 1: g_NetNonBlocking = QBGetBool(args, 1); break;
        case 2:
        case 3:
            // Setting 2 turns reliable sending on and 3 turns it off, with the second argument as
            // the socket index; an index without its own socket changes nothing and still returns
            // 0.
            if (qbSocket* socket = OwnSocket(QBGetInt32(args, 1))) socket->reliable = QBGetInt32(args, 0) == 2;
            break;
        default:
            Report("network_set_config : unknown parameter");
            Builtin_SetReal(result, -1);
            break;
    }
}

}  // namespace

void InitNetworkingFunctions() {
    Network_DestroyAll();
    // Both settings are global and scripts can change them, so they are put back here rather than
    // carried into the next game.
    g_NetConnectTimeout = 50000;
    g_NetNonBlocking = false;
    // The number in each row matches the arguments its function reads, so the two must change
    // together.
    static constexpr BuiltinRow kRows[] = {
        {"network_create_socket", F_network_create_socket, 1, 0},
        {"network_create_socket_ext", F_network_create_socket_ext, 2, 0},
        {"network_create_server", F_network_create_server, 3, 0},
        {"network_create_server_raw", F_network_create_server_raw, 3, 0},
        {"network_connect", F_network_connect, 3, 0, false, false, CHECKS_ITS_COUNT},
        {"network_connect_raw", F_network_connect_raw, 3, 0},
        {"network_send_packet", F_network_send_packet, 3, 0},
        {"network_send_raw", F_network_send_raw, 3, 0},
        {"network_send_broadcast", F_network_send_broadcast, 4, 0},
        {"network_send_udp", F_network_send_udp, 5, 0},
        {"network_send_udp_raw", F_network_send_udp_raw, 5, 0},
        {"network_resolve", F_network_resolve, 1, 0},
        {"network_destroy", F_network_destroy, 1, 0},
        {"network_set_timeout", F_network_set_timeout, 3, 0},
        {"network_set_config", F_network_set_config, 2, 0},
    };
    Function_AddTable(kRows);
}
