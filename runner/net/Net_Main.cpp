#include "net/Net_Main.h"

#include <cstring>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Retired_List.h"
#include "core/Timing.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/Function_Data_Structures.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"
#include "platform/net/Platform_Socket.h"
#include "world/Async_Stage.h"

NetworkSocketSlot g_NetSockets[NET_SOCKET_SLOTS];
int32_t g_NetConnectTimeout = 50000;
bool g_NetNonBlocking = false;
int32_t g_NetLoginTimeout = 10000;
int32_t g_NetHandleReserve = 64;
int32_t g_NetPacketStallTimeout = 30000;
int32_t g_NetPacketMinRate = 512 * 1024;
int32_t g_NetRawIdleTimeout = 600000;
int32_t g_NetKeepAliveIdle = 60;
int32_t g_NetKeepAliveInterval = 10;
int32_t g_NetKeepAliveCount = 6;
uint64_t g_NetClockAhead = 0;
uint64_t g_NetClockHeld = 0;

uint64_t Net_Now() { return g_NetClockHeld != 0 ? g_NetClockHeld : Timing_Now() + g_NetClockAhead; }

namespace {

int32_t g_EventMap = -1;
// One past the highest entry taken since the table was last emptied: the poll scans no further.
int32_t g_SlotEnd = 0;
RetireHolders g_Polls;
RetiredList<qbSocket> g_RetiredSockets([](qbSocket* socket) { delete socket; });
RetiredList<qbServer> g_RetiredServers([](qbServer* server) { delete server; });

void FreeRetired() {
    // Deleting may retire more (a server's main socket): until both are empty.
    while (g_RetiredServers.FreeKept() | g_RetiredSockets.FreeKept()) {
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

NetPollGuard::NetPollGuard() { g_Polls.Hold(); }
NetPollGuard::~NetPollGuard() {
    if (g_Polls.Release()) FreeRetired();
}

void Network_RetireSocket(qbSocket* socket) {
    if (!socket) return;
    socket->Close();
    g_RetiredSockets.Retire(socket, g_Polls.Held());
}

void Network_RetireServer(qbServer* server) {
    if (!server) return;
    server->Destroy();
    g_RetiredServers.Retire(server, g_Polls.Held());
}

int32_t Network_AllocSocketSlot() {
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i) {
        if (!g_NetSockets[i].inUse) {
            ClearSlot(g_NetSockets[i]);
            g_NetSockets[i].inUse = true;
            if (i >= g_SlotEnd) g_SlotEnd = i + 1;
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
    g_SlotEnd = 0;
    // The events' map goes with the game's other maps; its number is the next game's to give to a
    // map of its own, which the next event must not take for its map.
    g_EventMap = -1;
    ReliableUdp_Reset();
    ++g_NetLogEpoch;
    if (!g_Polls.Held()) FreeRetired();
}

void Network_ServiceServers() {
    NetPollGuard guard;
    for (int32_t i = 0; i < NET_SOCKET_SLOTS; ++i)
        if (g_NetSockets[i].inUse && g_NetSockets[i].server) g_NetSockets[i].server->Process();
}

namespace {

// What one socket poll asked about an entry: its socket or server as they
// were, and its handles' place in the poll.
struct PolledEntry {
    qbSocket* socket = nullptr;
    qbServer* server = nullptr;
    std::vector<qbSocket*> owners;  // a server's sockets
    size_t first = 0;
    size_t count = 0;
};

// The peer broke the framing, or failed or overflowed its send queue: the
// connection ends, the entry stays for the game to destroy.
void CutOff(qbSocket* socket) {
    socket->Shutdown();
    socket->loginState = LOGIN_GONE;
    socket->refused = false;
    socket->expectedSize = socket->receivedCount = 0;
}

bool Readable(const qbSocket* socket) {
    return socket && !socket->receiveBuffer.empty() && !socket->connecting && !socket->handshaking &&
           socket->handle != -1 && (socket->type == SOCKET_TCP || socket->type == SOCKET_UDP);
}

}  // namespace

void Network_Process() {
    NetPollGuard guard;
    Net_StartPollBudget();
    // One poll for every socket of the table: servers' listeners and clients,
    // and the entries' own sockets.
    static std::vector<PolledEntry> polled(NET_SOCKET_SLOTS);
    static std::vector<int> handles;
    static std::vector<uint8_t> readable;
    handles.clear();
    const uint64_t now = Net_Now();
    const int32_t end = g_SlotEnd;
    for (int32_t i = 0; i < end; ++i) {
        PolledEntry& p = polled[size_t(i)];
        const NetworkSocketSlot& slot = g_NetSockets[i];
        p.socket = nullptr;
        p.server = nullptr;
        p.count = 0;
        p.first = handles.size();
        if (!slot.inUse) continue;
        if (slot.server) {
            p.server = slot.server;
            p.owners.assign(slot.server->socketSet.owners.begin(), slot.server->socketSet.owners.end());
            for (qbSocket* owner : p.owners) handles.push_back(owner->handle);
        } else if (!slot.serverClient && Readable(slot.socket)) {
            p.socket = slot.socket;
            handles.push_back(slot.socket->handle);
        }
        p.count = handles.size() - p.first;
    }
    readable.assign(handles.size(), 0);
    if (!handles.empty() &&
        Socket_PollReadable(handles.data(), reinterpret_cast<bool*>(readable.data()), int(handles.size()), 0) < 0) {
        Winsock_LogError();
        readable.assign(handles.size(), 0);
    }
    for (int32_t i = 0; i < end; ++i) {
        NetworkSocketSlot& slot = g_NetSockets[i];
        if (!slot.inUse) continue;
        if (qbSocket* socket = slot.socket) socket->PollConnect();
        if (!slot.inUse) continue;
        const PolledEntry& p = polled[size_t(i)];
        if (slot.server) {
            if (slot.server != p.server || !p.server->mainSocket) continue;
            if (p.server->type == SOCKET_TCP) p.server->Tend();
            if (!slot.inUse || slot.server != p.server || !p.server->mainSocket) continue;
            bool any = p.server->HasBacklog();
            for (size_t k = 0; k < p.count; ++k) any = any || readable[p.first + k];
            if (!any) continue;
            if (p.server->type == SOCKET_UDP)
                p.server->ServeUdp();
            else
                p.server->ServeTcp(p.owners, readable.data() + p.first);
            continue;
        }
        qbSocket* socket = slot.socket;
        if (!socket || slot.serverClient) continue;
        // Bytes a peer was slow to take go on now; a peer that failed or overflowed its queue is cut off below.
        if (socket->QueuedBytes() > 0) socket->FlushSendQueue();
        if (socket->refused && socket->type == SOCKET_TCP) {
            CutOff(socket);
            continue;
        }
        // A server this game connected to is held to the same pace for its packets as a client of the
        // game's servers: its connection goes (at the next poll) with the memory its packet held.
        char why[160];
        if (socket->type == SOCKET_TCP && socket->PacketOverdue(now, why, sizeof why)) {
            socket->Evict(why);
            continue;
        }
        if (socket != p.socket || !Readable(socket) || (!readable[p.first] && !socket->backlog)) continue;
        if (g_NetPollBudget.events <= 0 || g_NetPollBudget.bytes <= 0) {
            socket->backlog = true;
            continue;
        }
        if (socket->type == SOCKET_TCP) {
            socket->ProcessTcp(nullptr);
            if (slot.inUse && slot.socket == socket && socket->refused) CutOff(socket);
        } else {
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

namespace {

// One key of an event's map and its value (a text when text is set).
struct EventValue {
    const char* key;
    double real;
    const char* text;
};

// The map keys, made once and kept for the run (a deque: references stay valid).
struct EventKeys {
    std::deque<std::pair<const char*, TypedValue>> keys;
    ~EventKeys() {
        for (auto& k : keys) TypedValue_Free(k.second);
    }
};

const TypedValue& KeyValue(const char* key) {
    static EventKeys cache;
    for (const auto& k : cache.keys)
        if (std::strcmp(k.first, key) == 0) return k.second;
    TypedValue v = TypedValue_Undefined();
    TypedValue_SetString(v, key);
    cache.keys.emplace_back(key, v);
    return cache.keys.back().second;
}

// Fills the event map with exactly these keys, as emptying it and adding them
// would. When it already holds exactly these keys (the previous event was of
// the same kind and the game added none), their values are replaced in place:
// the same keys in the same order, without taking the map apart each event.
// One lookup a key: a key that was missing is added by the replace, and then
// the map is emptied and filled afresh.
void FillEventMap(std::initializer_list<EventValue> values) {
    auto valueOf = [](const EventValue& v) {
        TypedValue value = TypedValue_FromReal(v.real);
        if (v.text) TypedValue_SetString(value, v.text);
        return value;
    };
    CDS_Map* map = g_EventMap >= 0 ? DS_GetMap(g_EventMap) : nullptr;
    bool inPlace = map != nullptr && map->Size() == int32_t(values.size());
    if (inPlace)
        for (const EventValue& v : values) {
            TypedValue value = valueOf(v);
            inPlace = map->Replace(KeyValue(v.key), value);
            TypedValue_Free(value);
            if (!inPlace) break;
        }
    if (!inPlace) {
        map = DS_GetMap(Network_GetEventMap());
        for (const EventValue& v : values) {
            TypedValue value = valueOf(v);
            map->Add(KeyValue(v.key), value);
            TypedValue_Free(value);
        }
    }
    Fire(g_EventMap);
}

}  // namespace

void Network_OnConnection(int32_t serverIndex, int32_t socketIndex, int32_t port, const char* address, bool connected) {
    FillEventMap({{"type", connected ? 1.0 : 2.0, nullptr},
                  {"id", double(serverIndex), nullptr},
                  {"socket", double(socketIndex), nullptr},
                  {"port", double(port), nullptr},
                  {"ip", 0, address ? address : ""}});
}

void Network_OnConnectResult(int32_t socketIndex, bool succeeded) {
    const qbSocket* socket = AddressSocket(socketIndex);
    FillEventMap({{"type", 4.0, nullptr},
                  {"socket", double(socketIndex), nullptr},
                  {"id", double(socketIndex), nullptr},
                  {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
                  {"ip", 0, socket ? socket->peerAddress : ""},
                  {"port", double(socket ? socket->port : 0), nullptr}});
}

void Network_OnData(int32_t socketIndex, int32_t bufferIndex, int64_t size) {
    const qbSocket* socket = AddressSocket(socketIndex);
    FillEventMap({{"type", 3.0, nullptr},
                  {"id", double(socketIndex), nullptr},
                  {"buffer", double(bufferIndex), nullptr},
                  {"size", double(size), nullptr},
                  {"ip", 0, socket ? socket->peerAddress : ""},
                  {"port", double(socket ? socket->port : 0), nullptr}});
}
