// The socket table of the network built-ins (1024 entries; the index is the
// game's socket or server handle), the per-step socket poll and the
// Networking event (other event 68), which runs at once, inside the poll or
// inside a blocking connect, with one map reused for every event.
#pragma once

#include <cstdint>

class qbSocket;
class qbServer;

constexpr int32_t NET_SOCKET_SLOTS = 1024;

struct NetworkSocketSlot {
    bool inUse = false;
    bool serverClient = false;
    qbSocket* socket = nullptr;
    qbServer* server = nullptr;
};
extern NetworkSocketSlot g_NetSockets[NET_SOCKET_SLOTS];

// Connect timeout (milliseconds) and non-blocking connects, set by network_set_config.
extern int32_t g_NetConnectTimeout;
extern bool g_NetNonBlocking;
// Milliseconds a client of a framed server has to answer the greeting before
// it is dropped (its place, entry and handle freed).
extern int32_t g_NetLoginTimeout;
// Milliseconds a logged-in client of a server may leave a packet unfinished
// (a header or payload begun, no byte more) before it is dropped.
extern int32_t g_NetPacketStallTimeout;
// Bytes a second a packet must average, counted from its first byte, once the
// stall time has passed since that byte: a peer that keeps a packet going with
// a byte now and then gives it up (and the receive memory it holds) after the
// stall time plus one second for each this many bytes it has sent of it. A
// peer is also held to it across its packets (net/Net_RateAccount.h).
extern int32_t g_NetPacketMinRate;
// The clock of the peers' time limits (microseconds): the runner's, plus what
// a test has moved it on by, so that minutes of a peer's pace are tried in a
// moment; or, while a test holds it (g_NetClockHeld not 0), that moment alone,
// so that a loaded machine's slowness adds nothing to the pace it tries. Every
// time a peer's limits compare is read from it.
extern uint64_t g_NetClockAhead;
extern uint64_t g_NetClockHeld;
uint64_t Net_Now();
// Milliseconds a client of a raw server may go without a byte either way
// before it is dropped.
extern int32_t g_NetRawIdleTimeout;
// TCP keep-alive of accepted clients (seconds of silence before the first
// probe, seconds between probes, unanswered probes that end the connection).
extern int32_t g_NetKeepAliveIdle;
extern int32_t g_NetKeepAliveInterval;
extern int32_t g_NetKeepAliveCount;
// Handles kept free for the game's own files: a server refuses a client
// whose handle would leave fewer than this many under the process's limit.
extern int32_t g_NetHandleReserve;

int32_t Network_AllocSocketSlot();
int32_t Network_FreeClientSlot(qbSocket* socket);
void Network_DestroySocket(int32_t index);
void Network_DestroyAll();
// The socket a send goes through: the entry's own, or a server's main socket; null when none.
qbSocket* Network_TargetSocket(int32_t index);

// Once a step: connects under way, servers, sockets, then reliable UDP.
void Network_Process();
void Network_ServiceServers();

int32_t Network_GetEventMap();
void Network_OnConnection(int32_t serverIndex, int32_t socketIndex, int32_t port, const char* address, bool connected);
void Network_OnConnectResult(int32_t socketIndex, bool succeeded);
void Network_OnData(int32_t socketIndex, int32_t bufferIndex, int64_t size);

// Closes the socket (or destroys the server) and deletes it, at once outside
// the poll; inside it (an event may destroy the socket whose packet it is
// handling) the object is kept, closed, until the outermost poll ends.
void Network_RetireSocket(qbSocket* socket);
void Network_RetireServer(qbServer* server);

// Held while anything may run Networking events (the poll, a blocking
// connect): sockets destroyed meanwhile are deleted when the last guard ends.
struct NetPollGuard {
    NetPollGuard();
    ~NetPollGuard();
    NetPollGuard(const NetPollGuard&) = delete;
    NetPollGuard& operator=(const NetPollGuard&) = delete;
};
