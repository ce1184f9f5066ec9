// Sockets over IPv4 (TCP and UDP): the operating system's calls and nothing
// more. Handles are plain integers, -1 for none. Results follow one rule:
// 0 or a count on success, -1 on failure with Socket_LastError() telling why.
// Sends never raise a signal when the peer has gone.
#pragma once

#include <cstdint>

constexpr int SOCKET_NONE = -1;

// Error numbers as the runner logs them (the classic Windows Sockets values),
// mapped from the system's own.
enum SocketError : int32_t {
    SOCKET_EINTR = 10004,
    SOCKET_EBADF = 10009,
    SOCKET_EACCES = 10013,
    SOCKET_EFAULT = 10014,
    SOCKET_EINVAL = 10022,
    SOCKET_EMFILE = 10024,
    SOCKET_EWOULDBLOCK = 10035,
    SOCKET_EINPROGRESS = 10036,
    SOCKET_EALREADY = 10037,
    SOCKET_ENOTSOCK = 10038,
    SOCKET_EDESTADDRREQ = 10039,
    SOCKET_EPROTOTYPE = 10041,
    SOCKET_EPROTONOSUPPORT = 10043,
    SOCKET_EOPNOTSUPP = 10045,
    SOCKET_ETIMEDOUT = 10060,
    SOCKET_ECONNREFUSED = 10061,
    SOCKET_EHOSTNOTFOUND = 11001,
};

// An IPv4 address in host byte order and a port.
struct SocketAddress {
    uint32_t ip = 0;
    int32_t port = 0;
};

// The error of the calling thread's last failed call, as a SocketError value
// (other system errors as 20000 + errno).
int32_t Socket_LastError();

int Socket_Create(bool udp);  // blocking, no options
int Socket_SetNoDelay(int handle, bool on);
int Socket_SetLingerOff(int handle);
int Socket_SetNonBlocking(int handle, bool on);
int Socket_SetReceiveTimeout(int handle, int32_t milliseconds);
int Socket_SetSendTimeout(int handle, int32_t milliseconds);
int Socket_SetReuseAddress(int handle);
int Socket_SetBroadcast(int handle);
// TCP keep-alive: probes after idleSeconds of silence, every intervalSeconds,
// the connection failing after count of them go unanswered.
int Socket_SetKeepAlive(int handle, int32_t idleSeconds, int32_t intervalSeconds, int32_t count);
int Socket_Bind(int handle, uint32_t ip, int32_t port);
int Socket_Listen(int handle, int backlog);
// The new handle (blocking) or -1; the peer's address through the out parameter.
int Socket_Accept(int handle, SocketAddress* peer);
// 0 connected, -1 failed; a non-blocking connect that is under way fails with
// SOCKET_EWOULDBLOCK (or SOCKET_EINPROGRESS) as its error.
int Socket_Connect(int handle, uint32_t ip, int32_t port);
// 1 writable, 0 not within the time, -1 error. Milliseconds 0: no wait.
int Socket_WaitWritable(int handle, int32_t milliseconds);
// The socket's pending error (0 none) as a SocketError value.
int32_t Socket_PendingError(int handle);
// Sends everything (retrying short writes while the socket takes bytes); the
// count sent, or -1 when nothing could be sent.
int64_t Socket_Send(int handle, const void* data, int64_t length);
// Socket_Send of two pieces one after the other (a header and its payload)
// without joining them in memory first.
int64_t Socket_SendTwo(int handle, const void* first, int64_t firstLength, const void* second, int64_t secondLength);
// One send that never waits: the count the system took (0 when its buffer is
// full), or -1 on failure. The second piece may be empty.
int64_t Socket_SendNow(int handle, const void* first, int64_t firstLength, const void* second, int64_t secondLength);
int64_t Socket_SendTo(int handle, const void* data, int64_t length, uint32_t ip, int32_t port);
int64_t Socket_Receive(int handle, void* data, int64_t length);
// Receives without waiting: a count, 0 when the peer has closed, -1 when
// nothing is there (SOCKET_EWOULDBLOCK) or on failure.
int64_t Socket_ReceiveNow(int handle, void* data, int64_t length);
int64_t Socket_ReceiveFrom(int handle, void* data, int64_t length, SocketAddress* from);
// Bytes ready to read (for UDP: the size of the next datagram); 0 on error.
int32_t Socket_BytesAvailable(int handle);
// Whether a stream's peer has ended its side or the connection has failed,
// seen without reading: bytes the peer sent before it may still wait unread.
bool Socket_PeerClosed(int handle);
int Socket_Shutdown(int handle);
// The process's limit of open handles (files and sockets alike).
int32_t Socket_HandleLimit();
int Socket_Close(int handle);

// Which of the handles can be read now (or have closed or failed): marks
// readable[i]; the number marked, 0 when none within the time, -1 on error.
// No limit on the handles' values or count.
int Socket_PollReadable(const int* handles, bool* readable, int count, int32_t timeoutMilliseconds);

// A host name or dotted text to an IPv4 address (the first the resolver gives);
// false with the resolver's error (SOCKET_EHOSTNOTFOUND when no address).
bool Socket_Resolve(const char* host, uint32_t* ip, int32_t* error);
