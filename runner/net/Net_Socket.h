// The runner's socket (TCP or UDP over IPv4) and the framing two runners use
// between themselves: a framed packet is a 12-byte header {0xDEADC0DE, 12,
// payload size} (little-endian) and its payload. Receivers look for the magic
// at the start of each packet and take data without it as raw. Every packet
// received becomes a buffer that lives only while its Networking event runs.
//
// TCP may cut a stream anywhere: the first bytes of a header, like those of a
// packet, wait for the rest (other short data is raw).
//
// A peer is untrusted: a header that declares a size below 12 or above
// NET_MAX_PACKET_BYTES, or a framed packet that declares more payload than
// arrived, is refused and the connection closed (the socket's refused flag).
// A sender refuses to send a packet above NET_MAX_PACKET_BYTES for the same reason.
// What a peer can take from the game is bounded: a receive buffer grows with
// the bytes that arrive (never ahead of them to a size a header declares),
// within a limit for all sockets together; one poll reads a bounded number of
// bytes and hands on a bounded number of packets per socket and in all; sends
// never wait: what the system does not take at once waits in a queue of the
// socket, and a peer whose queue passes its limit is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/Net_RateAccount.h"

class qbServer;

constexpr uint32_t FRAME_MAGIC = 0xDEADC0DE;
constexpr uint32_t FRAME_HEADER_SIZE = 12;
constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DE;
constexpr uint32_t DEBUG_PACKET_HEADER_SIZE = 44;
// The largest packet (header included) a peer may announce.
constexpr int64_t NET_MAX_PACKET_BYTES = int64_t(16) << 20;
// Receive buffers of all sockets together; past it other TCP sockets give
// back what their buffers hold beyond what their pending bytes need (a buffer
// kept from a finished packet while nothing, or only the first bytes of a
// header, has come since goes back to its first size), and then a framed packet that needs
// a larger buffer is refused, unless its socket keeps up the minimum rate
// across its packets and is within its share (the limit divided among the
// sockets on rate holding unfinished packets), and peers behind the rate or
// over their shares can be dropped to make room. Buffers up to
// NET_RECEIVE_SMALL_BYTES may grow regardless, so a full budget does not stop
// ordinary traffic.
constexpr int64_t NET_RECEIVE_TOTAL_BYTES = int64_t(64) << 20;
constexpr int64_t NET_RECEIVE_SMALL_BYTES = 65536 + 16384;
// A buffer grown past this goes back to its first size once its packet is handed
// on; a smaller one when another socket needs the room.
constexpr int64_t NET_RECEIVE_KEEP_BYTES = int64_t(1) << 20;
// A client of a framed server owes only its answer to the greeting before it
// has logged in: no more than this is read from it, and it is checked once
// all of it has come (or as soon as what came cannot begin a valid answer).
constexpr int64_t NET_LOGIN_ANSWER_BYTES = 16;
// What one poll reads and hands on for one socket, and for all together.
constexpr int64_t NET_POLL_PEER_BYTES = int64_t(256) << 10;
constexpr int32_t NET_POLL_PEER_EVENTS = 64;
constexpr int64_t NET_POLL_TOTAL_BYTES = int64_t(4) << 20;
constexpr int32_t NET_POLL_TOTAL_EVENTS = 1024;
// Bytes waiting to go to one peer (one packet of the largest size) and to all.
constexpr int64_t NET_SEND_QUEUE_BYTES = NET_MAX_PACKET_BYTES + FRAME_HEADER_SIZE;
constexpr int64_t NET_SEND_TOTAL_BYTES = int64_t(64) << 20;

enum SocketType : int32_t { SOCKET_TCP = 0, SOCKET_UDP = 1, SOCKET_BLUETOOTH = 2 };
enum LoginState : int32_t { LOGIN_NONE = 0, LOGIN_WAITING = 1, LOGIN_DONE = 2, LOGIN_GONE = 3 };

// A byte block that only grows; its size is its capacity.
using NetBytes = std::vector<uint8_t>;

class qbSocket {
public:
    explicit qbSocket(int32_t type) { Init(type); }
    ~qbSocket() { Close(); }
    qbSocket(const qbSocket&) = delete;
    qbSocket& operator=(const qbSocket&) = delete;

    void Init(int32_t type);
    void InitAccepted(int handle, int32_t type, bool withBuffer);
    void AllocReceiveBuffer(int32_t size);
    void FreeBuffers();

    int Create();
    int CreateHandle();
    int SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int Bind(uint32_t ip, int32_t port);
    int Listen(int backlog);
    int Accept(uint32_t* peerIp);
    int Shutdown();
    void Close();

    int ConnectWithTimeout(const char* host, int32_t port);
    void PollConnect();
    int ConnectAndHandshake(const char* host, int32_t port);
    int HandshakeStep();

    int64_t SendPacket(const void* payload, int32_t length);
    int64_t Write(const void* data, int32_t length);
    int64_t SendTo(const char* host, int32_t port, const void* payload, int32_t length, bool framed);
    int SendToAddress(const char* host, int32_t port, const void* data, int64_t length);
    int Broadcast(int32_t port, const void* data, int32_t length);

    // Sends what waits in the queue as far as the system takes it; false when
    // the peer has failed (the socket is then marked refused).
    bool FlushSendQueue();
    int64_t QueuedBytes() const { return int64_t(sendQueue.size() - sendQueueStart); }

    int64_t Read(void* buffer, int64_t count);
    int32_t BytesAvailable() const;
    bool ProcessTcp(qbServer* server);
    int ProcessUdp();
    void FlushPartial(qbServer* server);
    // False when the packet was refused (a framing header that declares more
    // than arrived); the socket is then marked refused.
    bool DeliverPacket(int64_t size, const uint8_t* data = nullptr);
    // A packet has begun and not all of it has come (a partial header included).
    bool HasUnfinishedPacket() const;
    // Whether the unfinished packet is to be given up at this time: no byte of
    // it for the stall time, or, past the stall time since its first byte, less
    // of it than the minimum rate asks for the time since (Net_Main.h), or the
    // peer's packets taken together have spent its slack (rateAccount). The
    // reason goes into why.
    bool PacketOverdue(uint64_t now, char* why, size_t whySize) const;
    // Whether the peer holds an unfinished packet of which more than
    // NET_RECEIVE_SMALL_BYTES have come: the time it does so is its rate
    // account's (net/Net_RateAccount.h).
    bool HoldsCountedPacket() const;
    // Whether the peer is behind the minimum rate across its packets.
    bool BehindRate(uint64_t now) const;
    // Drops the peer (the owner's poll closes it) and gives its buffer back.
    void Evict(const char* why);
    int32_t ReadUpTo(int32_t count);
    int32_t WaitRead(int32_t milliseconds, int32_t count);

    int handle = -1;
    int broadcastHandle = -1;
    int32_t type = SOCKET_TCP;
    int32_t loginState = LOGIN_NONE;
    bool debugger = false;
    bool connecting = false;
    bool handshakeWanted = false;
    bool handshaking = false;
    bool reliable = false;
    // Set when the peer broke the framing rules: the owner closes the connection.
    bool refused = false;
    // The peer closed or its connection failed (seen by a receive).
    bool peerClosed = false;
    // The last poll stopped at its budget with bytes of this socket held or unread.
    bool backlog = false;
    int32_t handshakeState = 0;
    uint64_t handshakeStart = 0;
    uint64_t connectStart = 0;
    NetBytes receiveBuffer;
    NetBytes sendBuffer;
    NetBytes deliveryBuffer;
    int32_t tableIndex = -1;
    char peerAddress[16] = {};
    int32_t port = 0;
    int32_t receiveTimeout = 120;
    int32_t sendTimeout = 120;
    // 0: a new packet begins; -1: raw data; above 0: the current packet's size, header included.
    int64_t expectedSize = 0;
    int64_t receivedCount = 0;
    // When a server accepted this client (microseconds), for the login timeout.
    uint64_t acceptedAt = 0;
    // When bytes last came from the peer, and when bytes last went either way
    // (microseconds): for the timeouts of unfinished packets and idle clients.
    uint64_t lastReceived = 0;
    uint64_t lastActive = 0;
    // When the first byte of the current packet came (microseconds).
    uint64_t packetStart = 0;
    // The peer's standing against the minimum rate, across its packets.
    NetRateAccount rateAccount;
    // What the current poll may still read and hand on for this socket.
    int64_t pollBytes = NET_POLL_PEER_BYTES;
    int32_t pollEvents = NET_POLL_PEER_EVENTS;

private:
    // Resizes the receive buffer (keeping its first bytes) and keeps the
    // count of all sockets' receive memory; false (nothing changed) when a
    // growth would pass the limit for all sockets.
    bool SetReceiveSize(int64_t size);
    void StartPoll();
    // Bytes the current poll may still read; whether it may hand on another packet.
    int64_t ReadBudget() const;
    bool EventBudget() const;
    void SpendEvent();
    // Sends the two pieces one after the other without waiting, queueing what the system does not take.
    int64_t SendQueued(const void* first, int64_t firstLength, const void* second, int64_t secondLength);
    void DropForSend(const char* why);
    // Takes the 12 bytes at the buffer's start as a packet's beginning: sets
    // the expected size (-1 raw); false when the header is refused.
    bool ParseHeader();
    // One receive without waiting, up to limit bytes held; the count.
    int64_t ReceiveMore(int64_t limit, bool* drained);
    void HandOn(qbServer* server, int64_t size);
    void CloseHandle();
    // Whether the server has closed the link while the handshake still waits for
    // `wanted` bytes (`waiting` of them here): logged, and the handle shut down.
    bool ClosedBefore(int32_t wanted, int32_t waiting, const char* step);

    // Frees room for a growth of this socket's buffer to size bytes when the
    // receive memory of all sockets is used up: the peers with unfinished
    // packets that are behind the rate are dropped, furthest behind first,
    // then those holding more than their share, largest first, while this
    // socket stays within its own share. False when no room was made, or
    // when this socket is behind the rate itself.
    bool MakeRoom(int64_t size);
    // The bytes of the buffer beyond what its pending bytes need: past its
    // first size (and a header's room) when it holds nothing or the first
    // bytes of a header; for a packet under way, past the size the buffer
    // would have grown to for the bytes come so far. None while a packet is
    // handed on (the count is the packet's size while it is) or raw data
    // waits. Only TCP buffers follow packets this way.
    int64_t SpareReceiveBytes() const;
    // Takes the spare bytes of other sockets' buffers back, largest first,
    // until need bytes have come back or none is left.
    void TakeBackSpare(int64_t need);

    int64_t receiveCounted = 0;  // this socket's part of the receive memory count
    bool holdsLarge = false;     // listed among the sockets whose buffers passed NET_RECEIVE_SMALL_BYTES
    int64_t baseReceiveSize = 0;  // the size the buffer was given, to go back to
    NetBytes sendQueue;
    size_t sendQueueStart = 0;  // bytes of the queue already sent
};

// What the socket poll may still read and hand on in all, reset when a poll begins.
struct NetPollBudget {
    int64_t bytes = NET_POLL_TOTAL_BYTES;
    int32_t events = NET_POLL_TOTAL_EVENTS;
};
extern NetPollBudget g_NetPollBudget;
void Net_StartPollBudget();
// Receive buffer bytes held by all sockets, and bytes waiting in all send queues.
int64_t Net_ReceiveBytesHeld();
int64_t Net_SendBytesQueued();

// A failure that a peer can repeat at will is logged at most once a second;
// the next line that goes out tells how many were left out.
// Each kind of line has its own throttle; all start afresh when the socket
// table is emptied (Network_DestroyAll).
struct NetLogThrottle {
    uint64_t last = 0;
    int64_t skipped = 0;
    uint32_t epoch = 0;  // started when it equals g_NetLogEpoch
    // True when a line may go out now; *skipped gets the count left out before it.
    bool Allow(int64_t* skippedBefore);
};
extern uint32_t g_NetLogEpoch;
// Logs the line when the throttle allows, followed by the count of lines left out since the last one.
void Net_LogThrottled(NetLogThrottle& throttle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The last connect or resolver result.
extern int32_t g_NetLastError;

// Starts the socket layer once (nothing to start on this platform; kept as
// the one place every network entry point passes through first).
void Winsock_Init();
void Winsock_LogError();
// An IPv4 address for a host text ("localhost" is 127.0.0.1); false when it
// cannot be resolved (g_NetLastError holds the resolver's error).
bool Winsock_ResolveHost(const char* host, uint32_t* ip);
// The dotted text of the resolved address into out (16 bytes); false when unresolvable.
bool Winsock_ResolveToText(const char* host, char* out);
void Net_FormatAddress(uint32_t ip, char* out);
void HexDumpToLog(const void* data, int64_t length);
// Reads and writes of little-endian 32-bit words.
uint32_t Net_ReadU32(const uint8_t* at);
void Net_WriteU32(uint8_t* at, uint32_t value);
