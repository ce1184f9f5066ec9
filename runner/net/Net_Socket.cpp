#include "net/Net_Socket.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RunSettings.h"
#include "core/Timing.h"
#include "data/Buffer_Manager.h"
#include "net/Net_Main.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "platform/net/Platform_Socket.h"

int32_t g_NetLastError = 0;
NetPollBudget g_NetPollBudget;
uint32_t g_NetLogEpoch = 1;

namespace {

int64_t g_ReceiveHeld = 0;
int64_t g_SendQueued = 0;
// The sockets whose receive buffers are larger than NET_RECEIVE_SMALL_BYTES:
// the only ones that can hold much of the receive memory.
std::vector<qbSocket*> g_LargeHolders;
NetLogThrottle g_RefusalLog;
NetLogThrottle g_SendRefusalLog;
NetLogThrottle g_DropLog;
NetLogThrottle g_AcceptLog;
// Room a packet's buffer may have past the packet's own size (for the next packet's first bytes).
constexpr int64_t kPacketSlack = 16384;

void Grow(NetBytes& bytes, int64_t size) {
    if (int64_t(bytes.size()) < size) bytes.resize(size_t(size));
}

bool IsFrameHeader(const uint8_t* data, int64_t size) {
    return size >= FRAME_HEADER_SIZE && Net_ReadU32(data) == FRAME_MAGIC && Net_ReadU32(data + 4) == FRAME_HEADER_SIZE;
}

// Whether fewer than 12 bytes can be the beginning of a framing or debugger
// header: its two fixed words as far as they have come (the size word can be anything).
bool IsHeaderStart(const uint8_t* data, int64_t size) {
    static constexpr uint8_t kFrame[8] = {0xDE, 0xC0, 0xAD, 0xDE, 12, 0, 0, 0};
    static constexpr uint8_t kDebug[8] = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0};
    const size_t fixed = size_t(std::min<int64_t>(size, 8));
    return size > 0 && (std::memcmp(data, kFrame, fixed) == 0 || std::memcmp(data, kDebug, fixed) == 0);
}

// Whether the bytes can be the beginning of the answer to the greeting (its first three words as far as they have come).
bool IsAnswerStart(const uint8_t* data, int64_t size) {
    uint8_t answer[12];
    Net_WriteU32(answer, NET_CLIENT_WORD_1);
    Net_WriteU32(answer + 4, NET_CLIENT_WORD_2);
    Net_WriteU32(answer + 8, uint32_t(NET_LOGIN_ANSWER_BYTES));
    return std::memcmp(data, answer, size_t(std::min<int64_t>(size, 12))) == 0;
}

}  // namespace

void Net_StartPollBudget() { g_NetPollBudget = NetPollBudget{}; }
int64_t Net_ReceiveBytesHeld() { return g_ReceiveHeld; }
int64_t Net_SendBytesQueued() { return g_SendQueued; }

bool NetLogThrottle::Allow(int64_t* skippedBefore) {
    const uint64_t now = Timing_Now();
    if (epoch == g_NetLogEpoch && now - last < 1000000) {
        ++skipped;
        return false;
    }
    if (epoch != g_NetLogEpoch) skipped = 0;
    epoch = g_NetLogEpoch;
    last = now;
    *skippedBefore = skipped;
    skipped = 0;
    return true;
}

void Net_LogThrottled(NetLogThrottle& throttle, const char* format, ...) {
    int64_t skipped = 0;
    if (!throttle.Allow(&skipped)) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    dbg_csol->Output("%s", line);
    if (skipped > 0) dbg_csol->Output("(%lld more like it in the last second left out)\n", (long long)skipped);
}

uint32_t Net_ReadU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void Net_WriteU32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

void Net_FormatAddress(uint32_t ip, char* out) {
    std::snprintf(out, 16, "%d.%d.%d.%d", int(ip >> 24), int((ip >> 16) & 255), int((ip >> 8) & 255), int(ip & 255));
}

void Winsock_Init() {}

void Winsock_LogError() {
    const char* line = nullptr;
    switch (Socket_LastError()) {
        case SOCKET_EINTR: line = "Error (WSAEINTR): interrupted system call\n"; break;
        case SOCKET_EBADF: line = "Error (WSAEBADF): bad file number\n"; break;
        case SOCKET_EACCES: line = "Error (WSAEACCES): permission denied\n"; break;
        case SOCKET_EFAULT: line = "Error (WSAEFAULT): bad address\n"; break;
        case SOCKET_EINVAL: line = "Error (WSAEINVAL): invalid argument\n"; break;
        case SOCKET_EMFILE: line = "Error (WSAEMFILE): too many open files\n"; break;
        case SOCKET_EWOULDBLOCK: line = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
        case SOCKET_EINPROGRESS: line = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
        case SOCKET_EALREADY: line = "Error (WSAEALREADY): operation already in progress\n"; break;
        case SOCKET_ENOTSOCK: line = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
        case SOCKET_EDESTADDRREQ: line = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
        case SOCKET_EPROTOTYPE: line = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
        case SOCKET_EPROTONOSUPPORT: line = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
        case SOCKET_EOPNOTSUPP: line = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
        case SOCKET_ETIMEDOUT: line = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
        case SOCKET_ECONNREFUSED: line = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
        default: break;
    }
    if (line) dbg_csol->Output("%s", line);
}

bool Winsock_ResolveHost(const char* host, uint32_t* ip) {
    if (host && std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    int32_t error = 0;
    if (!Socket_Resolve(host, ip, &error)) {
        g_NetLastError = error;
        return false;
    }
    return true;
}

bool Winsock_ResolveToText(const char* host, char* out) {
    uint32_t ip = 0;
    if (!Winsock_ResolveHost(host, &ip)) return false;
    Net_FormatAddress(ip, out);
    return true;
}

void HexDumpToLog(const void* data, int64_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int64_t row = 0; row < length; row += 16) {
        const int64_t end = row + 16 < length ? row + 16 : length;
        char line[128];
        int n = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
        for (int64_t i = row; i < end; ++i) n += std::snprintf(line + n, sizeof line - size_t(n), " %02x", bytes[i]);
        n += std::snprintf(line + n, sizeof line - size_t(n), "\t");
        for (int64_t i = row; i < end; ++i)
            n += std::snprintf(line + n, sizeof line - size_t(n), " %c", std::isalnum(bytes[i]) ? bytes[i] : '.');
        dbg_csol->Output("%s\n", line);
    }
}

void qbSocket::Init(int32_t socketType) {
    handle = -1;
    broadcastHandle = -1;
    loginState = LOGIN_NONE;
    expectedSize = 0;
    receivedCount = 0;
    debugger = connecting = handshakeWanted = handshaking = reliable = refused = peerClosed = backlog = false;
    rateAccount = NetRateAccount{};
    SetReceiveSize(0);
    baseReceiveSize = 0;
    sendBuffer.clear();
    deliveryBuffer.clear();
    g_SendQueued -= QueuedBytes();
    NetBytes().swap(sendQueue);
    sendQueueStart = 0;
    peerAddress[0] = '\0';
    receiveTimeout = sendTimeout = 120;
    type = socketType;
    g_NetLastError = 0;
}

void qbSocket::InitAccepted(int acceptedHandle, int32_t socketType, bool withBuffer) {
    Init(socketType);
    handle = acceptedHandle;
    if (withBuffer) AllocReceiveBuffer(4096);
}

void qbSocket::AllocReceiveBuffer(int32_t size) {
    SetReceiveSize(0);
    baseReceiveSize = size > 0 ? size : 0;
    SetReceiveSize(baseReceiveSize);
}

void qbSocket::FreeBuffers() {
    SetReceiveSize(0);
    NetBytes().swap(deliveryBuffer);
    g_SendQueued -= QueuedBytes();
    NetBytes().swap(sendQueue);
    sendQueueStart = 0;
}

bool qbSocket::SetReceiveSize(int64_t size) {
    const int64_t old = int64_t(receiveBuffer.size());
    if (size > old && size > NET_RECEIVE_SMALL_BYTES && g_ReceiveHeld + (size - old) > NET_RECEIVE_TOTAL_BYTES) {
        // Memory a peer keeps beyond what its pending bytes need (kept from a packet it has
        // finished) is nobody's: it is taken back before any peer is refused or dropped.
        TakeBackSpare(g_ReceiveHeld + (size - old) - NET_RECEIVE_TOTAL_BYTES);
        if (g_ReceiveHeld + (size - old) > NET_RECEIVE_TOTAL_BYTES && !MakeRoom(size)) return false;
    }
    if (size == 0) {
        NetBytes().swap(receiveBuffer);
    } else if (size < old) {
        NetBytes smaller(receiveBuffer.begin(), receiveBuffer.begin() + size);
        receiveBuffer.swap(smaller);
    } else {
        receiveBuffer.resize(size_t(size));
    }
    g_ReceiveHeld += int64_t(receiveBuffer.size()) - receiveCounted;
    receiveCounted = int64_t(receiveBuffer.size());
    const bool large = receiveCounted > NET_RECEIVE_SMALL_BYTES;
    if (large != holdsLarge) {
        holdsLarge = large;
        if (large)
            g_LargeHolders.push_back(this);
        else
            g_LargeHolders.erase(std::find(g_LargeHolders.begin(), g_LargeHolders.end(), this));
    }
    return true;
}

int64_t qbSocket::SpareReceiveBytes() const {
    if (type != SOCKET_TCP) return 0;
    int64_t needed = 0;
    if (expectedSize > 0) {
        // What the buffer grows to as the packet's bytes come (ProcessTcp), and
        // never less than what has come (the next packets' bytes may follow it).
        needed = std::max(receivedCount, std::min(2 * receivedCount, expectedSize + kPacketSlack));
    } else if (expectedSize < 0 || receivedCount >= FRAME_HEADER_SIZE) {
        return 0;
    }
    needed = std::max({needed, baseReceiveSize, int64_t(FRAME_HEADER_SIZE)});
    return std::max<int64_t>(int64_t(receiveBuffer.size()) - needed, 0);
}

void qbSocket::TakeBackSpare(int64_t need) {
    // Largest first, so that as few peers as may be grow their buffers again.
    while (need > 0) {
        qbSocket* largest = nullptr;
        int64_t most = 0;
        for (qbSocket* s : g_LargeHolders) {
            const int64_t spare = s != this ? s->SpareReceiveBytes() : 0;
            if (spare > most) {
                largest = s;
                most = spare;
            }
        }
        if (!largest) return;
        // The pending bytes stay: the buffer keeps its first bytes.
        largest->SetReceiveSize(largest->receiveCounted - most);
        need -= most;
    }
}

bool qbSocket::HasUnfinishedPacket() const {
    // (A framed packet being handed on has its size counted with an expected size of 0: not unfinished.)
    return expectedSize > 0 ? receivedCount < expectedSize
                            : expectedSize == 0 && receivedCount > 0 && receivedCount < FRAME_HEADER_SIZE;
}

bool qbSocket::PacketOverdue(uint64_t now, char* why, size_t whySize) const {
    if (!HasUnfinishedPacket()) return false;
    // A time noted during this poll can be later than the caller's now.
    auto since = [now](uint64_t then) { return now > then ? now - then : 0; };
    const uint64_t stall = uint64_t(g_NetPacketStallTimeout > 0 ? g_NetPacketStallTimeout : 0) * 1000;
    if (since(lastReceived) > stall) {
        std::snprintf(why, whySize, "its packet made no progress for %d ms", g_NetPacketStallTimeout);
        return true;
    }
    const uint64_t age = since(packetStart);
    // A byte now and then is progress, but it must add up to the rate: what a packet holds it holds
    // for a bounded time, scaled to what it holds.
    const double owed = double(g_NetPacketMinRate) * double(age > stall ? age - stall : 0) / 1e6;
    if (age > stall && g_NetPacketMinRate > 0 && double(receivedCount) < owed) {
        std::snprintf(why, whySize, "its packet came at less than %d bytes a second (%lld bytes in %lld ms)",
                      g_NetPacketMinRate, (long long)receivedCount, (long long)(age / 1000));
        return true;
    }
    // Each packet on time, but not its packets taken together.
    if (rateAccount.Spent(now, HoldsCountedPacket())) {
        std::snprintf(why, whySize,
                      "its packets came at less than %d bytes a second taken together "
                      "(its slack, at most %lld ms, is spent)",
                      g_NetPacketMinRate, (long long)(NetRateAccount::Most() / 1000));
        return true;
    }
    return false;
}

bool qbSocket::HoldsCountedPacket() const { return HasUnfinishedPacket() && receivedCount > NET_RECEIVE_SMALL_BYTES; }

bool qbSocket::BehindRate(uint64_t now) const { return rateAccount.Behind(now, HoldsCountedPacket()); }

bool qbSocket::MakeRoom(int64_t size) {
    const uint64_t now = Net_Now();
    // A peer behind the rate across its packets takes no room from others.
    if (BehindRate(now)) return false;
    // The share: the limit divided among the sockets on rate holding unfinished packets, this one
    // counted (those behind it have no share to keep).
    int64_t holders = 1;
    for (const qbSocket* s : g_LargeHolders)
        if (s != this && s->HasUnfinishedPacket() && !s->BehindRate(now)) ++holders;
    const int64_t share = NET_RECEIVE_TOTAL_BYTES / holders;
    if (size > share) return false;
    const int64_t need = size - int64_t(receiveBuffer.size());
    while (g_ReceiveHeld + need > NET_RECEIVE_TOTAL_BYTES) {
        // First the peer furthest behind the rate, then the one holding most past its share.
        qbSocket* slowest = nullptr;
        qbSocket* largest = nullptr;
        for (qbSocket* s : g_LargeHolders) {
            if (s == this || !s->HasUnfinishedPacket()) continue;
            if (s->BehindRate(now)) {
                if (!slowest || s->rateAccount.SlackAt(now, s->HoldsCountedPacket()) <
                                    slowest->rateAccount.SlackAt(now, slowest->HoldsCountedPacket()))
                    slowest = s;
            } else if (s->receiveCounted > share && (!largest || s->receiveCounted > largest->receiveCounted)) {
                largest = s;
            }
        }
        if (slowest) {
            slowest->Evict("its packets came slower than the rate asked for while the receive memory was used up");
        } else if (largest) {
            largest->Evict("its unfinished packet held more than its share of the receive memory");
        } else {
            return false;
        }
    }
    return true;
}

void qbSocket::Evict(const char* why) {
    Net_LogThrottled(g_DropLog, "Dropped peer %s: %s\n", peerAddress, why);
    refused = true;
    receivedCount = expectedSize = 0;
    SetReceiveSize(baseReceiveSize);
    // Shut down, not closed: the owner's poll sees the peer go and closes it.
    if (handle != -1) Socket_Shutdown(handle);
}

void qbSocket::StartPoll() {
    pollBytes = NET_POLL_PEER_BYTES;
    pollEvents = NET_POLL_PEER_EVENTS;
    backlog = false;
}

int64_t qbSocket::ReadBudget() const { return std::max<int64_t>(0, std::min(pollBytes, g_NetPollBudget.bytes)); }
bool qbSocket::EventBudget() const { return pollEvents > 0 && g_NetPollBudget.events > 0; }

void qbSocket::SpendEvent() {
    --pollEvents;
    --g_NetPollBudget.events;
}

int qbSocket::Create() {
    if (handle == -1) {
        if (type != SOCKET_TCP && type != SOCKET_UDP) return -1;
        handle = Socket_Create(type == SOCKET_UDP);
        if (handle < 0) {
            handle = -1;
            dbg_csol->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (type == SOCKET_TCP) {
        int r = Socket_SetNoDelay(handle, true);
        if (r < 0) {
            dbg_csol->Output("Error (0x%8x): Could not set socket option\n", unsigned(Socket_LastError()));
            return r;
        }
        r = Socket_SetLingerOff(handle);
        if (r < 0) {
            dbg_csol->Output("Error (0x%08x): Could not set socket option\n", unsigned(Socket_LastError()));
            return r;
        }
    }
    if (Socket_SetNonBlocking(handle, true) < 0) dbg_csol->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(receiveTimeout, sendTimeout);
}

int qbSocket::CreateHandle() {
    handle = Socket_Create(type == SOCKET_UDP);
    return handle;
}

int qbSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    if (handle < 0) return 0;
    const int r = Socket_SetReceiveTimeout(handle, receiveMs);
    if (r < 0) return r;
    return Socket_SetSendTimeout(handle, sendMs);
}

int qbSocket::Bind(uint32_t ip, int32_t bindPort) {
    int r = Socket_Bind(handle, ip, bindPort);
    if (r < 0) {
        dbg_csol->Output("Error (0x%8x): Can't bind port\n", unsigned(Socket_LastError()));
        dbg_csol->Output("Setting SO_REUSEADDR and retrying...");
        Socket_SetReuseAddress(handle);
        r = Socket_Bind(handle, ip, bindPort);
        if (r < 0) dbg_csol->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(Socket_LastError()));
    }
    return r;
}

int qbSocket::Listen(int backlog) {
    const int r = Socket_Listen(handle, backlog);
    if (r < 0) dbg_csol->Output("Error: Can't listen to socket\n");
    return r;
}

int qbSocket::Accept(uint32_t* peerIp) {
    SocketAddress peer;
    const int h = Socket_Accept(handle, &peer);
    if (h < 0) {
        // A failure the next poll would repeat (no handle left, say): logged once a second at most.
        int64_t skipped = 0;
        if (Socket_LastError() != SOCKET_EWOULDBLOCK && g_AcceptLog.Allow(&skipped)) {
            Winsock_LogError();
            if (skipped > 0) dbg_csol->Output("(%lld more like it in the last second left out)\n", (long long)skipped);
        }
        return -1;
    }
    if (peerIp) *peerIp = peer.ip;
    return h;
}

void qbSocket::CloseHandle() {
    if (handle != -1) Socket_Close(handle);
    handle = -1;
}

int qbSocket::Shutdown() {
    if (handle == -1) return -1;
    Socket_Shutdown(handle);
    const int r = Socket_Close(handle);
    handle = -1;
    return r;
}

void qbSocket::Close() {
    FreeBuffers();
    Shutdown();
    if (broadcastHandle != -1) {
        Socket_Close(broadcastHandle);
        broadcastHandle = -1;
    }
}

int qbSocket::ConnectWithTimeout(const char* host, int32_t connectPort) {
    uint32_t ip = 0;
    if (!Winsock_ResolveHost(host, &ip)) return -1;
    Net_FormatAddress(ip, peerAddress);
    port = connectPort;
    peerClosed = refused = false;
    if (handle == -1) {
        handle = Socket_Create(false);
        if (handle < 0) {
            handle = -1;
            return -1;
        }
    }
    Socket_SetNoDelay(handle, true);
    if (Socket_SetNonBlocking(handle, true) < 0)
        dbg_csol->Output("ioctlsocket failed with error: %ld\n", long(Socket_LastError()));
    // The timeouts apply to the new handle as to one made by Create.
    Socket_SetReceiveTimeout(handle, receiveTimeout);
    Socket_SetSendTimeout(handle, sendTimeout);
    if (Socket_Connect(handle, ip, connectPort) < 0) {
        const int32_t error = Socket_LastError();
        if (error != SOCKET_EWOULDBLOCK && error != SOCKET_EINPROGRESS) {
            g_NetLastError = -error;
            CloseHandle();
            return g_NetLastError;
        }
    }
    g_NetLastError = 0;
    if (g_NetNonBlocking) {
        connecting = true;
        connectStart = Timing_Now();
        return 0;
    }
    const int w = Socket_WaitWritable(handle, g_NetConnectTimeout);
    if (w == 1) {
        const int32_t pending = Socket_PendingError(handle);
        if (pending == 0) {
            Socket_SetNonBlocking(handle, false);
        } else {
            // Refused or unreachable: a failure, and the socket has no handle again.
            g_NetLastError = -pending;
            CloseHandle();
        }
    } else {
        dbg_csol->Output("Socket timeout connecting\n");
        CloseHandle();
        g_NetLastError = -1;
    }
    return g_NetLastError;
}

void qbSocket::PollConnect() {
    if (connecting) {
        const bool writable = handle != -1 && Socket_WaitWritable(handle, 0) == 1;
        const int32_t pending = writable ? Socket_PendingError(handle) : 0;
        const bool timedOut = (Timing_Now() - connectStart) / 1000 > uint64_t(g_NetConnectTimeout);
        if (writable && pending == 0) {
            connectStart = 0;
            connecting = false;
            Socket_SetNonBlocking(handle, false);
            if (handshakeWanted) {
                handshakeState = 0;
                handshaking = true;
            } else {
                Network_OnConnectResult(tableIndex, true);
            }
        } else if ((writable && pending != 0) || timedOut) {
            // A refused or failed connect ends here with its event, as a timed-out one does.
            connectStart = 0;
            connecting = false;
            CloseHandle();
            Network_OnConnectResult(tableIndex, false);
        }
    }
    if (handshaking) {
        const int r = HandshakeStep();
        if (r == 0) {
            connectStart = 0;
            connecting = false;
            CloseHandle();
            handshaking = false;
            Network_OnConnectResult(tableIndex, false);
        } else if (r == 2) {
            handshaking = false;
            Network_OnConnectResult(tableIndex, true);
        }
    }
}

int qbSocket::ConnectAndHandshake(const char* host, int32_t connectPort) {
    const int r = ConnectWithTimeout(host, connectPort);
    if (r != 0) return r;
    if (g_NetNonBlocking) {
        handshakeWanted = true;
        return 0;
    }
    if (receiveBuffer.empty()) AllocReceiveBuffer(4096);
    bool ok = WaitRead(5000, 18) == 18 && receiveBuffer[17] == 0 &&
              std::strcmp(reinterpret_cast<const char*>(receiveBuffer.data()), NET_GREETING) == 0;
    if (ok) {
        uint8_t answer[16];
        Net_WriteU32(answer, NET_CLIENT_WORD_1);
        Net_WriteU32(answer + 4, NET_CLIENT_WORD_2);
        Net_WriteU32(answer + 8, 16);
        Net_WriteU32(answer + 12, 0);
        ok = Write(answer, 16) == 16 && WaitRead(5000, 12) == 12 &&
             Net_ReadU32(receiveBuffer.data()) == NET_SERVER_WORD_1 &&
             Net_ReadU32(receiveBuffer.data() + 4) == NET_SERVER_WORD_2 && Net_ReadU32(receiveBuffer.data() + 8) == 12;
    }
    if (!ok) {
        Shutdown();
        return -1;
    }
    dbg_csol->Output("Socket Connected.\n");
    return 0;
}

bool qbSocket::ClosedBefore(int32_t wanted, int32_t waiting, const char* step) {
    // A server that refuses (its last words, if any, already here) or a listener that accepts
    // and closes sends nothing more: waiting out the connect timeout would gain nothing.
    if (handle != -1 && !Socket_PeerClosed(handle)) return false;
    dbg_csol->Output("handshake %s failed: the server closed the connection with %d of %d bytes sent\n", step, waiting,
                     wanted);
    Shutdown();
    return true;
}

int qbSocket::HandshakeStep() {
    const uint64_t now = Timing_Now();
    const bool timedOut = (now - handshakeStart) / 1000 > uint64_t(g_NetConnectTimeout);
    const int32_t n = handle == -1 ? 0 : BytesAvailable();
    if (receiveBuffer.size() < 18) SetReceiveSize(4096);
    switch (handshakeState) {
        case 0:
            handshakeStart = now;
            dbg_csol->Output("handshake start %lld\n", (long long)handshakeStart);
            handshakeState = 1;
            return 1;
        case 1: {
            if (n < 18 && ClosedBefore(18, n, "wait1")) return 0;
            dbg_csol->Output("handshake wait1 peek %d\n", n);
            if (timedOut && n == 0) {
                dbg_csol->Output("handshake wait1 time_expired %lld %lld\n", (long long)handshakeStart, (long long)now);
                Shutdown();
                return 0;
            }
            if (!timedOut && n < 18) {
                dbg_csol->Output("handshake wait1 %d < %d\n", n, 18);
                return 1;
            }
            if (n != 18) {
                Shutdown();
                return 0;
            }
            const int64_t got = Read(receiveBuffer.data(), 18);
            dbg_csol->Output("handshake wait1 read %d\n", int(got));
            if (got != 18 || receiveBuffer[17] != 0 ||
                std::strcmp(reinterpret_cast<const char*>(receiveBuffer.data()), NET_GREETING) != 0) {
                Shutdown();
                return 0;
            }
            uint8_t answer[16];
            Net_WriteU32(answer, NET_CLIENT_WORD_1);
            Net_WriteU32(answer + 4, NET_CLIENT_WORD_2);
            Net_WriteU32(answer + 8, 16);
            Net_WriteU32(answer + 12, 0);
            if (Write(answer, 16) != 16) {
                Shutdown();
                return 0;
            }
            handshakeStart = Timing_Now();
            handshakeState = 3;
            return 1;
        }
        case 3: {
            if (n < 12 && ClosedBefore(12, n, "wait2")) return 0;
            dbg_csol->Output("handshake wait2 peek %d\n", n);
            if (timedOut && n == 0) {
                Shutdown();
                return 0;
            }
            // The acknowledgement may come in pieces, and the server may send its
            // first packets right behind it (from its connect event): only its 12
            // bytes are read here, the rest stays for the stream.
            if (n < 12) {
                if (timedOut) {
                    Shutdown();
                    return 0;
                }
                return 1;
            }
            const int64_t got = Read(receiveBuffer.data(), 12);
            if (got == 12 && Net_ReadU32(receiveBuffer.data()) == NET_SERVER_WORD_1 &&
                Net_ReadU32(receiveBuffer.data() + 4) == NET_SERVER_WORD_2 && Net_ReadU32(receiveBuffer.data() + 8) == 12) {
                dbg_csol->Output("Socket Connected.\n");
                return 2;
            }
            Shutdown();
            return 0;
        }
        default: return 1;
    }
}

int64_t qbSocket::SendPacket(const void* payload, int32_t length) {
    if (length < 0 || handle == -1) return -1;
    // A receiver refuses (and drops the link of) a packet above the limit: it is not sent.
    if (int64_t(length) + FRAME_HEADER_SIZE > NET_MAX_PACKET_BYTES) {
        Net_LogThrottled(g_SendRefusalLog, "Packet of %lld bytes not sent to %s: packets are limited to %lld bytes\n",
                         (long long)length, peerAddress, (long long)(NET_MAX_PACKET_BYTES - FRAME_HEADER_SIZE));
        return -1;
    }
    if (g_NetworkDebug) {
        dbg_csol->Output("WRI : ");
        HexDumpToLog(payload, length);
    }
    // The header and the payload leave in one send, without copying the payload behind the header first.
    uint8_t header[FRAME_HEADER_SIZE];
    Net_WriteU32(header, FRAME_MAGIC);
    Net_WriteU32(header + 4, FRAME_HEADER_SIZE);
    Net_WriteU32(header + 8, uint32_t(length));
    return SendQueued(header, FRAME_HEADER_SIZE, payload, length);
}

int64_t qbSocket::Write(const void* data, int32_t length) {
    if (length < 0 || handle == -1) return -1;
    return SendQueued(data, length, nullptr, 0);
}

// A peer that stops reading must not hold the game up: nothing here waits.
// The bytes the system does not take at once wait in the socket's queue, sent
// on by each poll; the whole length counts as sent. A peer whose queue would
// pass its limit (or the limit for all) is dropped: its connection is shut
// down, and its owner closes it at the next poll.
int64_t qbSocket::SendQueued(const void* first, int64_t firstLength, const void* second, int64_t secondLength) {
    if (refused) return -1;
    const int64_t total = firstLength + secondLength;
    int64_t sent = 0;
    if (!FlushSendQueue()) return -1;
    if (QueuedBytes() == 0) {
        sent = Socket_SendNow(handle, first, firstLength, second, secondLength);
        if (sent < 0) return -1;
        if (sent > 0) lastActive = Net_Now();
    }
    const int64_t rest = total - sent;
    if (rest == 0) return total;
    if (QueuedBytes() + rest > NET_SEND_QUEUE_BYTES || g_SendQueued + rest > NET_SEND_TOTAL_BYTES) {
        DropForSend("its send queue is full");
        return sent > 0 ? sent : -1;
    }
    if (sendQueueStart > 0 && sendQueueStart == sendQueue.size()) {
        sendQueue.clear();
        sendQueueStart = 0;
    }
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    if (sent < firstLength) sendQueue.insert(sendQueue.end(), a + sent, a + firstLength);
    const int64_t fromSecond = sent > firstLength ? sent - firstLength : 0;
    if (secondLength > fromSecond) sendQueue.insert(sendQueue.end(), b + fromSecond, b + secondLength);
    g_SendQueued += rest;
    return total;
}

bool qbSocket::FlushSendQueue() {
    if (refused) return false;
    while (QueuedBytes() > 0) {
        if (handle == -1) {
            DropForSend("it has no connection");
            return false;
        }
        const int64_t sent = Socket_SendNow(handle, sendQueue.data() + sendQueueStart, QueuedBytes(), nullptr, 0);
        if (sent < 0) {
            DropForSend("its connection failed");
            return false;
        }
        if (sent == 0) break;
        lastActive = Net_Now();
        sendQueueStart += size_t(sent);
        g_SendQueued -= sent;
    }
    if (QueuedBytes() == 0 && !sendQueue.empty()) {
        // Emptied: a large queue gives its memory back.
        if (sendQueue.capacity() > size_t(NET_RECEIVE_SMALL_BYTES)) NetBytes().swap(sendQueue);
        sendQueue.clear();
        sendQueueStart = 0;
    }
    return true;
}

void qbSocket::DropForSend(const char* why) {
    Net_LogThrottled(g_DropLog, "Dropped peer %s: %s\n", peerAddress, why);
    g_SendQueued -= QueuedBytes();
    NetBytes().swap(sendQueue);
    sendQueueStart = 0;
    refused = true;
    // Shut down, not closed: the handle stays readable (at its end), so the owner's poll sees the peer go.
    if (handle != -1) Socket_Shutdown(handle);
}

int64_t qbSocket::SendTo(const char* host, int32_t toPort, const void* payload, int32_t length, bool framed) {
    if (length < 0) return -1;
    const int64_t total = int64_t(length) + (framed ? FRAME_HEADER_SIZE : 0);
    Grow(sendBuffer, total);
    uint8_t* at = sendBuffer.data() + (framed ? FRAME_HEADER_SIZE : 0);
    if (length > 0) std::memcpy(at, payload, size_t(length));
    if (framed) {
        Net_WriteU32(sendBuffer.data(), FRAME_MAGIC);
        Net_WriteU32(sendBuffer.data() + 4, FRAME_HEADER_SIZE);
        Net_WriteU32(sendBuffer.data() + 8, uint32_t(length));
    }
    const int r = SendToAddress(host, toPort, sendBuffer.data(), total);
    return r < 0 ? r : total;
}

int qbSocket::SendToAddress(const char* host, int32_t toPort, const void* data, int64_t length) {
    uint32_t ip = 0;
    // An unresolvable host is a failure (the resolver's code stays in g_NetLastError).
    if (!Winsock_ResolveHost(host, &ip)) return -1;
    if (handle == -1) return -2;
    const int64_t sent = Socket_SendTo(handle, data, length, ip, toPort);
    if (sent < 0) return -2;
    return sent < length ? -3 : 0;
}

int qbSocket::Broadcast(int32_t toPort, const void* data, int32_t length) {
    if (broadcastHandle == -1) {
        broadcastHandle = Socket_Create(true);
        if (broadcastHandle < 0) {
            broadcastHandle = -1;
            return -1;
        }
        Socket_SetBroadcast(broadcastHandle);
    }
    const int64_t sent = Socket_SendTo(broadcastHandle, data, length, 0xFFFFFFFFu, toPort);
    if (sent < 0) return -2;
    return sent < length ? -3 : 0;
}

int64_t qbSocket::Read(void* buffer, int64_t count) {
    if (handle == -1) return -1;
    return Socket_Receive(handle, buffer, count);
}

int32_t qbSocket::BytesAvailable() const { return handle == -1 ? 0 : Socket_BytesAvailable(handle); }

bool qbSocket::ParseHeader() {
    const uint32_t magic = Net_ReadU32(receiveBuffer.data());
    const uint32_t second = Net_ReadU32(receiveBuffer.data() + 4);
    int64_t declared = -1;
    if (magic == FRAME_MAGIC && second == FRAME_HEADER_SIZE)
        declared = int64_t(Net_ReadU32(receiveBuffer.data() + 8)) + FRAME_HEADER_SIZE;
    else if (magic == DEBUG_PACKET_MAGIC && second == DEBUG_PACKET_HEADER_SIZE)
        declared = Net_ReadU32(receiveBuffer.data() + 8);
    if (declared == -1) {
        expectedSize = -1;
        return true;
    }
    if (declared < FRAME_HEADER_SIZE || declared > NET_MAX_PACKET_BYTES) {
        Net_LogThrottled(g_RefusalLog, "Refused packet of %lld bytes from %s\n", (long long)declared, peerAddress);
        refused = true;
        receivedCount = 0;
        expectedSize = 0;
        return false;
    }
    // The buffer grows as the packet's bytes arrive, not to what the header announces.
    expectedSize = declared;
    return true;
}

int64_t qbSocket::ReceiveMore(int64_t limit, bool* drained) {
    const int64_t room = std::min(limit, int64_t(receiveBuffer.size())) - receivedCount;
    const int64_t asked = std::min(room, ReadBudget());
    if (asked <= 0) return 0;
    const int64_t got = handle == -1 ? 0 : Socket_ReceiveNow(handle, receiveBuffer.data() + receivedCount, asked);
    if (got <= 0) {
        *drained = true;
        if (got == 0 || Socket_LastError() != SOCKET_EWOULDBLOCK) peerClosed = true;
        return 0;
    }
    const uint64_t now = Net_Now();
    // The time since the last bytes is the account's with what the peer held then.
    rateAccount.Advance(now, HoldsCountedPacket());
    if (receivedCount == 0) packetStart = now;
    receivedCount += got;
    rateAccount.Received(got);
    pollBytes -= got;
    g_NetPollBudget.bytes -= got;
    lastReceived = lastActive = now;
    // A short read took everything there was: no need to ask again this time.
    if (got < asked) *drained = true;
    return got;
}

void qbSocket::HandOn(qbServer* server, int64_t size) {
    SpendEvent();
    if (server)
        server->CheckLogin(this, receiveBuffer.data(), size);
    else
        DeliverPacket(size);
}

// Reads what is there in as few receives as it can: the bytes after a
// complete packet are kept for the next one, so each packet is handed on as
// if its header had been read alone and then exactly its size. Twelve bytes
// that are not a header (or fewer than twelve at the start of a packet) make
// everything available one raw packet. A poll's budget ends the reading
// between two receives or two packets, keeping every byte held for the next
// poll (the backlog flag then tells the poll to come back even when the
// system has nothing more).
bool qbSocket::ProcessTcp(qbServer* server) {
    if (receiveBuffer.empty()) return false;
    StartPoll();
    bool progress = false, drained = false;
    if (server && loginState == LOGIN_WAITING) {
        // Nothing past the answer is read (or kept) before the client has logged in.
        // The answer may come in pieces: it is checked once whole, or at once when
        // what came cannot begin it.
        progress = ReceiveMore(NET_LOGIN_ANSWER_BYTES, &drained) > 0;
        const bool whole = receivedCount >= NET_LOGIN_ANSWER_BYTES;
        if (whole || (receivedCount > 0 && !IsAnswerStart(receiveBuffer.data(), receivedCount))) FlushPartial(server);
        return progress;
    }
    const int64_t header = FRAME_HEADER_SIZE;
    while (!refused && !peerClosed) {
        if (expectedSize == 0) {
            if (receivedCount < header && !drained) {
                progress |= ReceiveMore(int64_t(receiveBuffer.size()), &drained) > 0;
                if (receivedCount < header && !drained) {
                    backlog = receivedCount > 0 || ReadBudget() == 0;  // the budget cut the read short
                    return progress;
                }
            }
            if (receivedCount == 0) break;
            if (receivedCount < header) {
                // The beginning of a header waits for the rest (TCP may cut a
                // stream anywhere); other short data is raw. When the peer has
                // closed, what it sent goes on as raw data.
                if (IsHeaderStart(receiveBuffer.data(), receivedCount) && !peerClosed) return progress;
                expectedSize = -1;
            } else if (!ParseHeader()) {
                break;
            }
        }
        if (expectedSize > 0 && receivedCount >= expectedSize) {
            if (!EventBudget()) {
                backlog = true;
                return progress;
            }
            const int64_t size = expectedSize;
            const int64_t extra = receivedCount - size;
            expectedSize = 0;
            receivedCount = size;
            HandOn(server, size);
            // The event may have closed the socket (its table entry destroyed) or dropped its peer.
            if (handle == -1 || receiveBuffer.empty() || refused) return progress;
            if (extra > 0) std::memmove(receiveBuffer.data(), receiveBuffer.data() + size, size_t(extra));
            receivedCount = extra;
            // The next packet's first bytes came with the last read.
            packetStart = lastReceived;
            if (int64_t(receiveBuffer.size()) > NET_RECEIVE_KEEP_BYTES && extra <= baseReceiveSize)
                SetReceiveSize(std::max<int64_t>(baseReceiveSize, header));
            continue;
        }
        if (drained) break;
        if (ReadBudget() == 0) {
            // Raw data read this poll is a packet of its own: it does not pile up from poll to poll.
            if (expectedSize < 0 && receivedCount > 0 && EventBudget()) FlushPartial(server);
            backlog = true;
            return progress;
        }
        const int64_t size = int64_t(receiveBuffer.size());
        if (expectedSize > 0) {
            // The buffer follows the packet's bytes as they come, doubling up to the size declared.
            if (receivedCount >= size && !SetReceiveSize(std::min(size * 2, expectedSize + kPacketSlack))) {
                Net_LogThrottled(g_RefusalLog, "Refused packet of %lld bytes from %s: the receive memory is used up\n",
                                 (long long)expectedSize, peerAddress);
                refused = true;
                receivedCount = expectedSize = 0;
                break;
            }
        } else if (receivedCount >= size) {
            // Raw data: the buffer doubles; past the packet limit (or the memory for all) what arrived goes on as one packet.
            if (size * 2 > NET_MAX_PACKET_BYTES || !SetReceiveSize(size * 2)) {
                if (!EventBudget()) {
                    backlog = true;
                    return progress;
                }
                FlushPartial(server);
                if (handle == -1 || receiveBuffer.empty()) return true;
                continue;
            }
        }
        progress |= ReceiveMore(int64_t(receiveBuffer.size()), &drained) > 0;
    }
    if (!refused && expectedSize <= 0 && receivedCount > 0) {
        if (!EventBudget()) {
            backlog = true;
            return progress;
        }
        FlushPartial(server);
    }
    return progress;
}

void qbSocket::FlushPartial(qbServer* server) {
    const int64_t size = receivedCount;
    receivedCount = 0;
    expectedSize = 0;
    HandOn(server, size);
}

int qbSocket::ProcessUdp() {
    StartPoll();
    for (;;) {
        if (!EventBudget() || ReadBudget() == 0) {
            backlog = true;
            return 0;
        }
        const int32_t available = BytesAvailable();
        if (available > int32_t(receiveBuffer.size())) SetReceiveSize(int64_t(available) + 32768);
        if (available <= 0) return 0;
        SocketAddress from;
        const int64_t got = Socket_ReceiveFrom(handle, receiveBuffer.data(), int64_t(receiveBuffer.size()), &from);
        if (got < 1) return 0;
        pollBytes -= got;
        g_NetPollBudget.bytes -= got;
        SpendEvent();
        Net_FormatAddress(from.ip, peerAddress);
        port = from.port;
        if (reliable) {
            const int64_t offset = ReliableUdp_Receive(tableIndex, receiveBuffer.data(), got, peerAddress, port);
            if (offset >= 0) DeliverPacket(got - offset, receiveBuffer.data() + offset);
        } else {
            DeliverPacket(got);
        }
        refused = false;  // a bad datagram is dropped; the socket stays open
        if (handle == -1 || receiveBuffer.empty()) return 0;
    }
}

bool qbSocket::DeliverPacket(int64_t size, const uint8_t* data) {
    if (!data) data = receiveBuffer.data();
    if (g_NetworkDebug) {
        dbg_csol->Output("RCV : ");
        HexDumpToLog(data, size);
    }
    // The bytes go straight from where they arrived into the event's buffer.
    const uint8_t* payload = data;
    int64_t length = size;
    if (IsFrameHeader(payload, size)) {
        const int64_t declared = Net_ReadU32(payload + 8);
        if (declared > size - FRAME_HEADER_SIZE) {
            Net_LogThrottled(g_RefusalLog, "Refused packet declaring %lld bytes with %lld received from %s\n",
                             (long long)declared, (long long)(size - FRAME_HEADER_SIZE), peerAddress);
            refused = true;
            return false;
        }
        payload += FRAME_HEADER_SIZE;
        length = declared;
    }
    // A fixed buffer of alignment 1 holding a copy of the payload (filled by the copy, not cleared first).
    auto* memory = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(length > 0 ? length : 1)));
    if (length > 0) std::memcpy(memory, payload, size_t(length));
    const int32_t index = CreateBufferFromMemory(memory, int32_t(length), true);
    Network_OnData(tableIndex, index, length);
    FreeBuffer(index);
    return true;
}

int32_t qbSocket::ReadUpTo(int32_t count) {
    if (receiveBuffer.empty() || handle == -1) return 0;
    int64_t position = 0;
    while (BytesAvailable() > 0 && position < count) {
        // Never more than the count is read, so the buffer needs no more room than that.
        if (count > int64_t(receiveBuffer.size())) SetReceiveSize(count);
        const int64_t want = count - position;
        const int64_t got = Read(receiveBuffer.data() + position, want);
        if (got < 1) break;
        position += got;
    }
    return int32_t(position);
}

int32_t qbSocket::WaitRead(int32_t milliseconds, int32_t count) {
    const uint64_t start = Timing_Now();
    int32_t total = 0;
    for (;;) {
        const int32_t got = ReadUpTo(count);
        if (got > 0) {
            total = got;
            // The whole count arrives as one read where it can: wait briefly for the rest.
            if (got >= count) return got;
            Grow(sendBuffer, got);
            std::memcpy(sendBuffer.data(), receiveBuffer.data(), size_t(got));
            while (total < count && (Timing_Now() - start) / 1000 <= uint64_t(milliseconds)) {
                Network_ServiceServers();
                if (BytesAvailable() > 0) {
                    const int64_t more = Read(receiveBuffer.data(), count - total);
                    if (more < 1) break;
                    Grow(sendBuffer, total + more);
                    std::memcpy(sendBuffer.data() + total, receiveBuffer.data(), size_t(more));
                    total += int32_t(more);
                } else if (Socket_PeerClosed(handle)) {
                    break;  // the rest will never come
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            std::memcpy(receiveBuffer.data(), sendBuffer.data(), size_t(total));
            return total;
        }
        // A peer that has closed with nothing here sends nothing more.
        if (handle == -1 || (Socket_PeerClosed(handle) && BytesAvailable() == 0)) return 0;
        Network_ServiceServers();
        if ((Timing_Now() - start) / 1000 > uint64_t(milliseconds)) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
