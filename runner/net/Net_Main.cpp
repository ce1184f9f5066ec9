#include "net/Net_Main.h"

#include <vector>

#include "core/Console.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "world/Async_Stage.h"

NetworkSocketSlot g_NetSockets[NET_SOCKET_SLOTS];
int32_t g_NetConnectTimeout = 50000;
bool g_NetNonBlocking = false;

namespace {

int32_t g_EventMap = -1;
int32_t g_PollDepth = 0;
std::vector<qbSocket*> g_RetiredSockets;
std::vector<qbServer*> g_RetiredServers;

void FreeRetired() {
    // Deleting may retire more (a server's main socket): loop until empty.
    while (!g_RetiredSockets.empty() || !g_RetiredServers.empty()) {
        std::vector<qbServer*> servers;
        servers.swap(g_RetiredServers);
        for (qbServer* s : servers) delete s;
        std::vector<qbSocket*> sockets;
        sockets.swap(g_RetiredSockets);
        for (qbSocket* s : sockets) delete s;
    }
}

void ClearSlot(NetworkSocketSlot& slot) { slot = NetworkSocketSlot{}; }

// "ip" and "port" of an entry: its socket's, or its server's main socket's.
const qbSocket* AddressSocket(int32_t index) {
    if (index < 0 || index >= NET_SOCKET_SLOTS) return nullptr;
    const NetworkSocketSlot& slot = g_NetSockets[index];
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->mainSocket : nullptr;
}

void Fire(int32_t map) { Async_PerformNetworkingEvent(map); }

}  // namespace

NetPollGuard::NetPollGuard() { ++g_PollDepth; }
NetPollGuard::~NetPollGuard() {
    if (--g_PollDepth == 0) FreeRetired();
}

void Network_RetireSocket(qbSocket* socket) {
    if (!socket) return;
    socket->Close();
    if (g_PollDepth > 0)
        g_RetiredSockets.push_back(socket);
    else
        delete socket;
}

void Network_RetireServer(qbServer* server) {
    if (!server) return;
    server->Destroy();
    if (g_PollDepth > 0)
        g_RetiredServers.push_back(server);
    else
        delete server;
}

int32_t Network_AllocSocketSlot() {
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) {
        if (!g_NetSockets[i].inUse) {
            ClearSlot(g_NetSockets[i]);
            g_NetSockets[i].inUse = true;
            return i;
        }
    }
    return -1;
}

int32_t Network_FreeClientSlot(qbSocket* socket) {
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) {
        NetworkSocketSlot& slot = g_NetSockets[i];
        if (slot.inUse && slot.socket == socket) {
            qbServer* server = slot.server;
            ClearSlot(slot);
            ReliableUdp_ForgetSocket(i);
            Network_RetireSocket(socket);
            Network_RetireServer(server);
            return i;
        }
    }
    return -1;
}

qbSocket* Network_TargetSocket(int32_t index) {
    if (index < 0 || index >= NET_SOCKET_SLOTS || !g_NetSockets[index].inUse) return nullptr;
    const NetworkSocketSlot& slot = g_NetSockets[index];
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->mainSocket : nullptr;
}

void Network_DestroySocket(int32_t index) {
    if (index < 0 || index >= NET_SOCKET_SLOTS) return;
    NetworkSocketSlot& slot = g_NetSockets[index];
    if (!slot.inUse) return;
    slot.inUse = false;
    slot.serverClient = false;
    if (qbServer* server = slot.server) {
        // Its clients stay open as ordinary sockets under their own indices.
        for (NetworkSocketSlot& other : g_NetSockets)
            if (other.inUse && other.serverClient && other.socket && server->RemoveClient(other.socket))
                other.serverClient = false;
        Network_RetireServer(server);
    } else if (qbSocket* socket = slot.socket) {
        for (NetworkSocketSlot& other : g_NetSockets)
            if (other.inUse && other.server) other.server->RemoveClient(socket);
        socket->Shutdown();
        socket->loginState = LOGIN_GONE;
        Network_RetireSocket(socket);
    }
    ReliableUdp_ForgetSocket(index);
    slot.socket = nullptr;
    slot.server = nullptr;
}

void Network_DestroyAll() {
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) Network_DestroySocket(i);
    ReliableUdp_Reset();
    if (g_PollDepth == 0) FreeRetired();
}

void Network_ServiceServers() {
    NetPollGuard guard;
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i)
        if (g_NetSockets[i].inUse && g_NetSockets[i].server) g_NetSockets[i].server->Process();
}

void Network_Process() {
    NetPollGuard guard;
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) {
        NetworkSocketSlot& slot = g_NetSockets[i];
        if (!slot.inUse) continue;
        if (qbSocket* socket = slot.socket) socket->PollConnect();
        if (!slot.inUse) continue;
        if (slot.server) {
            slot.server->Process();
            continue;
        }
        qbSocket* socket = slot.socket;
        if (!socket || slot.serverClient || socket->receiveBuffer.empty() || socket->connecting || socket->handshaking ||
            socket->handle == -1)
            continue;
        if (socket->type == SOCKET_TCP) {
            socket->ProcessTcp(nullptr);
            if (slot.inUse && slot.socket == socket && socket->refused) {
                // The peer broke the framing: the connection ends, the entry stays for the game to destroy.
                socket->Shutdown();
                socket->loginState = LOGIN_GONE;
                socket->refused = false;
                socket->expectedSize = socket->receivedCount = 0;
            }
        } else if (socket->type == SOCKET_UDP) {
            socket->ProcessUdp();
        }
    }
    ReliableUdp_Process();
}

int32_t Network_GetEventMap() {
    if (g_EventMap < 0 || DS_GetMap(g_EventMap) == nullptr)
        g_EventMap = DsMapCreateDirect();
    else
        DsMapClearDirect(g_EventMap);
    return g_EventMap;
}

void Network_OnConnection(int32_t serverIndex, int32_t socketIndex, int32_t port, const char* address, bool connected) {
    const int32_t map = Network_GetEventMap();
    DS_MapSetReal(map, "type", connected ? 1.0 : 2.0);
    DS_MapSetReal(map, "id", serverIndex);
    DS_MapSetReal(map, "socket", socketIndex);
    DS_MapSetReal(map, "port", port);
    DS_MapSetString(map, "ip", address);
    Fire(map);
}

void Network_OnConnectResult(int32_t socketIndex, bool succeeded) {
    const int32_t map = Network_GetEventMap();
    DS_MapSetReal(map, "type", 4.0);
    DS_MapSetReal(map, "socket", socketIndex);
    DS_MapSetReal(map, "id", socketIndex);
    DS_MapSetReal(map, "succeeded", succeeded ? 1.0 : 0.0);
    const qbSocket* socket = AddressSocket(socketIndex);
    DS_MapSetString(map, "ip", socket ? socket->peerAddress : "");
    DS_MapSetReal(map, "port", socket ? socket->port : 0);
    Fire(map);
}

void Network_OnData(int32_t socketIndex, int32_t bufferIndex, int64_t size) {
    const int32_t map = Network_GetEventMap();
    DS_MapSetReal(map, "type", 3.0);
    DS_MapSetReal(map, "id", socketIndex);
    DS_MapSetReal(map, "buffer", bufferIndex);
    DS_MapSetReal(map, "size", double(size));
    const qbSocket* socket = AddressSocket(socketIndex);
    DS_MapSetString(map, "ip", socket ? socket->peerAddress : "");
    DS_MapSetReal(map, "port", socket ? socket->port : 0);
    Fire(map);
}
