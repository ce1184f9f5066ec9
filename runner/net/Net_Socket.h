// The runner's socket (TCP or UDP over IPv4) and the framing two runners use
// between themselves: a framed packet is a 12-byte header {0xDEADC0DE, 12,
// payload size} (little-endian) and its payload. Receivers look for the magic
// at the start of each packet and take data without it as raw. Every packet
// received becomes a buffer that lives only while its Networking event runs.
//
// A peer is untrusted: a header that declares a size below 12 or above
// NET_MAX_PACKET_BYTES, or a framed packet that declares more payload than
// arrived, is refused and the connection closed (the socket's refused flag).
#pragma once

#include <cstdint>
#include <vector>

class qbServer;

constexpr uint32_t FRAME_MAGIC = 0xDEADC0DE;
constexpr uint32_t FRAME_HEADER_SIZE = 12;
constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DE;
constexpr uint32_t DEBUG_PACKET_HEADER_SIZE = 44;
// The largest packet (header included) a peer may announce.
constexpr int64_t NET_MAX_PACKET_BYTES = int64_t(16) << 20;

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

    int64_t Read(void* buffer, int64_t count);
    int32_t BytesAvailable() const;
    bool ProcessTcp(qbServer* server);
    int ProcessUdp();
    void FlushPartial(qbServer* server);
    // False when the packet was refused (a framing header that declares more
    // than arrived); the socket is then marked refused.
    bool DeliverPacket(int64_t size, const uint8_t* data = nullptr);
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

private:
    // Takes the 12 bytes at the buffer's start as a packet's beginning: sets
    // the expected size (-1 raw); false when the header is refused.
    bool ParseHeader();
    // One receive without waiting, up to limit bytes held; the count.
    int64_t ReceiveMore(int64_t limit, bool* drained, bool* closed);
    void HandOn(qbServer* server, int64_t size);
    void CloseHandle();
};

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
