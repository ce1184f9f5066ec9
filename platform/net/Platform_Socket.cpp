/*
 * Wraps the Linux socket calls for IPv4 TCP and UDP behind plain int handles, taking and giving
 * addresses and ports in host byte order. A failed system call is usually turned into -1, with its
 * errno mapped to a SOCKET_ code in a per-thread variable that Socket_LastError reads;
 * Socket_PendingError and Socket_Resolve hand their error straight to the caller instead. Success
 * does not clear that variable, so it is worth reading only right after a failure. A non-blocking
 * connect runs through Socket_Connect, Socket_WaitWritable and then Socket_PendingError. The
 * caller owns each handle until Socket_Close.
 */
#include "platform/net/Platform_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

thread_local int32_t t_LastError = 0;

// EAGAIN needs no case because it has the same value as EWOULDBLOCK on Linux. An errno without a
// case keeps its number above 20000: EPIPE, 32, becomes 20032.
int32_t MapErrno(int e) {
    switch (e) {
        case EINTR: return SOCKET_EINTR;
        case EBADF: return SOCKET_EBADF;
        case EACCES: return SOCKET_EACCES;
        case EFAULT: return SOCKET_EFAULT;
        case EINVAL: return SOCKET_EINVAL;
        case EMFILE: return SOCKET_EMFILE;
        case EWOULDBLOCK: return SOCKET_EWOULDBLOCK;
        case EINPROGRESS: return SOCKET_EINPROGRESS;
        case EALREADY: return SOCKET_EALREADY;
        case ENOTSOCK: return SOCKET_ENOTSOCK;
        case EDESTADDRREQ: return SOCKET_EDESTADDRREQ;
        case EPROTOTYPE: return SOCKET_EPROTOTYPE;
        case EPROTONOSUPPORT: return SOCKET_EPROTONOSUPPORT;
        case EOPNOTSUPP: return SOCKET_EOPNOTSUPP;
        case ETIMEDOUT: return SOCKET_ETIMEDOUT;
        case ECONNREFUSED: return SOCKET_ECONNREFUSED;
        default: return 20000 + e;
    }
}

// Must run straight after the failing call, before another library call can overwrite errno.
int Fail() {
    t_LastError = MapErrno(errno);
    return -1;
}

// Zero and positive results pass through unchanged, so this serves both calls that return a status
// and calls that return a new descriptor.
int Result(int r) { return r < 0 ? Fail() : r; }

// The port is narrowed to 16 bits, so callers keep it within 0 to 65535.
sockaddr_in Address(uint32_t ip, int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(uint16_t(port));
    return a;
}

template <typename T>
int SetOption(int handle, int level, int name, const T& value) {
    return Result(setsockopt(handle, level, name, &value, sizeof value));
}

// Splits into seconds and microseconds: 1500 ms gives 1 s and 500000 us. A negative value becomes
// zero, which the socket timeout options take as no timeout at all, not as an immediate return.
timeval Milliseconds(int32_t ms) {
    if (ms < 0) ms = 0;
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

}  // namespace

int32_t Socket_LastError() { return t_LastError; }

int Socket_Create(bool udp) {
    return Result(udp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                      : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

int Socket_SetNoDelay(int handle, bool on) { return SetOption(handle, IPPROTO_TCP, TCP_NODELAY, int(on ? 1 : 0)); }
// A zero l_onoff turns lingering off, so close returns at once while the kernel still tries to
// deliver queued data.
int Socket_SetLingerOff(int handle) { return SetOption(handle, SOL_SOCKET, SO_LINGER, linger{0, 0}); }
int Socket_SetReuseAddress(int handle) { return SetOption(handle, SOL_SOCKET, SO_REUSEADDR, int(1)); }
int Socket_SetBroadcast(int handle) { return SetOption(handle, SOL_SOCKET, SO_BROADCAST, int(1)); }
// With idle 60, interval 10 and count 5, a silent peer is given up after about 60 + 5 * 10 = 110
// seconds. The first option that fails ends the sequence, and those set before it stay in force.
int Socket_SetKeepAlive(int handle, int32_t idleSeconds, int32_t intervalSeconds, int32_t count) {
    if (SetOption(handle, SOL_SOCKET, SO_KEEPALIVE, int(1)) < 0) return -1;
    if (SetOption(handle, IPPROTO_TCP, TCP_KEEPIDLE, int(idleSeconds)) < 0) return -1;
    if (SetOption(handle, IPPROTO_TCP, TCP_KEEPINTVL, int(intervalSeconds)) < 0) return -1;
    return SetOption(handle, IPPROTO_TCP, TCP_KEEPCNT, int(count));
}
int Socket_SetReceiveTimeout(int handle, int32_t ms) { return SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, Milliseconds(ms)); }
int Socket_SetSendTimeout(int handle, int32_t ms) { return SetOption(handle, SOL_SOCKET, SO_SNDTIMEO, Milliseconds(ms)); }

int Socket_SetNonBlocking(int handle, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return Fail();
    return Result(fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

int Socket_Bind(int handle, uint32_t ip, int32_t port) {
    const sockaddr_in a = Address(ip, port);
    return Result(bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int Socket_Listen(int handle, int backlog) { return Result(listen(handle, backlog)); }

int Socket_Accept(int handle, SocketAddress* peer) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // The accepted socket inherits neither close-on-exec nor, on Linux, non-blocking mode from the
    // listener; the first is asked for here, the second is left to the caller.
    const int h = accept4(handle, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (h < 0) return Fail();
    if (peer) *peer = SocketAddress{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    return h;
}

int Socket_Connect(int handle, uint32_t ip, int32_t port) {
    const sockaddr_in a = Address(ip, port);
    return Result(connect(handle, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int Socket_WaitWritable(int handle, int32_t milliseconds) {
    pollfd p{handle, POLLOUT, 0};
    // A negative timeout would make poll wait without end, so it is turned into a check that
    // returns at once.
    const int r = poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
    if (r < 0) return Fail();
    // A failed connect shows up as an error or hang-up, so 1 means the attempt has finished, not
    // that it succeeded; Socket_PendingError tells which.
    return r > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) ? 1 : 0;
}

// Reading SO_ERROR also clears it in the kernel, so a second call no longer sees the same error.
int32_t Socket_PendingError(int handle) {
    int e = 0;
    socklen_t length = sizeof e;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &e, &length) < 0) return MapErrno(errno);
    return e == 0 ? 0 : MapErrno(e);
}

int64_t Socket_Send(int handle, const void* data, int64_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t n = send(handle, bytes + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Once some bytes are out, their count is returned in place of the error, so the
            // caller knows where to resume; an error that lasts shows on the next call. A full
            // buffer on a non-blocking socket ends the loop the same way.
            if (sent == 0) return Fail();
            break;
        }
        if (n == 0) break;
        sent += n;
    }
    return sent;
}

int64_t Socket_SendTwo(int handle, const void* first, int64_t firstLength, const void* second, int64_t secondLength) {
    const int64_t length = firstLength + secondLength;
    // A small packet costs less as one plain send than as a gathered one: the
    // copy is cheaper than the kernel's walk of the message header.
    if (length <= 2048) {
        uint8_t joined[2048];
        std::memcpy(joined, first, size_t(firstLength));
        // memcpy may not be given a null pointer even for zero bytes, so second is touched only
        // when it has a length.
        if (secondLength > 0) std::memcpy(joined + firstLength, second, size_t(secondLength));
        return Socket_Send(handle, joined, length);
    }
    iovec parts[2] = {{const_cast<void*>(first), size_t(firstLength)}, {const_cast<void*>(second), size_t(secondLength)}};
    int64_t sent = 0;
    while (sent < length) {
        // The pieces not yet sent, from where the last short write ended.
        iovec left[2];
        int count = 0;
        // With pieces of 3000 and 1000 bytes and 3200 sent, the first piece is passed over, skip
        // falls to 200, and the second is sent from offset 200 with 800 bytes left.
        int64_t skip = sent;
        for (const iovec& part : parts) {
            const int64_t size = int64_t(part.iov_len);
            if (skip >= size) {
                skip -= size;
                continue;
            }
            left[count++] = {static_cast<uint8_t*>(part.iov_base) + skip, size_t(size - skip)};
            skip = 0;
        }
        msghdr message{};
        message.msg_iov = left;
        message.msg_iovlen = size_t(count);
        const ssize_t n = sendmsg(handle, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (sent == 0) return Fail();
            break;
        }
        if (n == 0) break;
        sent += n;
    }
    return sent;
}

// Makes one attempt without blocking, whatever mode the socket is in, and may accept only part of
// the data. A return of 0 for a non-empty packet means the send buffer is full, so the caller must
// keep the rest and try again.
int64_t Socket_SendNow(int handle, const void* first, int64_t firstLength, const void* second, int64_t secondLength) {
    // A small packet costs less as one plain send of a joined copy (see Socket_SendTwo).
    if (secondLength > 0 && firstLength + secondLength <= 2048) {
        uint8_t joined[2048];
        std::memcpy(joined, first, size_t(firstLength));
        std::memcpy(joined + firstLength, second, size_t(secondLength));
        // The joined call has no second piece, so it skips this branch and recurses only once.
        return Socket_SendNow(handle, joined, firstLength + secondLength, nullptr, 0);
    }
    iovec parts[2] = {{const_cast<void*>(first), size_t(firstLength)}, {const_cast<void*>(second), size_t(secondLength)}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = secondLength > 0 ? 2 : 1;
    for (;;) {
        const ssize_t n = secondLength > 0 ? sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT)
                                           : send(handle, first, size_t(firstLength), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
        return Fail();
    }
}

int64_t Socket_SendTo(int handle, const void* data, int64_t length, uint32_t ip, int32_t port) {
    const sockaddr_in a = Address(ip, port);
    const ssize_t n = sendto(handle, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n < 0 ? Fail() : n;
}

// On a TCP socket, 0 for a non-zero length means the peer has ended its stream.
int64_t Socket_Receive(int handle, void* data, int64_t length) {
    const ssize_t n = recv(handle, data, size_t(length), 0);
    return n < 0 ? Fail() : n;
}

// Unlike Socket_SendNow, having nothing to read gives -1 with SOCKET_EWOULDBLOCK, since 0 already
// stands for the end of the stream.
int64_t Socket_ReceiveNow(int handle, void* data, int64_t length) {
    const ssize_t n = recv(handle, data, size_t(length), MSG_DONTWAIT);
    return n < 0 ? Fail() : n;
}

int64_t Socket_ReceiveFrom(int handle, void* data, int64_t length, SocketAddress* from) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // Each call takes one datagram: bytes beyond length are dropped, and 0 can be a valid empty
    // datagram.
    const ssize_t n = recvfrom(handle, data, size_t(length), 0, reinterpret_cast<sockaddr*>(&a), &size);
    if (n < 0) return Fail();
    if (from) *from = SocketAddress{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    return n;
}

// A failure also returns 0, so only the recorded error tells it from an empty buffer.
int32_t Socket_BytesAvailable(int handle) {
    int n = 0;
    if (ioctl(handle, FIONREAD, &n) < 0) {
        Fail();
        return 0;
    }
    return n;
}

bool Socket_PeerClosed(int handle) {
    // POLLRDHUP reports the peer's end of the stream also while bytes it sent before are still unread.
    pollfd p{handle, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Ends both directions but keeps the descriptor, so Socket_Close is still needed.
int Socket_Shutdown(int handle) { return Result(shutdown(handle, SHUT_RDWR)); }
int Socket_Close(int handle) { return Result(close(handle)); }

int32_t Socket_HandleLimit() {
    rlimit limit{};
    // An unlimited or oversized soft limit is reported as INT32_MAX, and so is a failed query.
    if (getrlimit(RLIMIT_NOFILE, &limit) < 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT32_MAX) return INT32_MAX;
    return int32_t(limit.rlim_cur);
}

int Socket_PollReadable(const int* handles, bool* readable, int count, int32_t timeoutMilliseconds) {
    // Kept per thread so that repeated polling reuses its storage instead of allocating each time.
    thread_local std::vector<pollfd> fds;
    fds.resize(size_t(count));
    for (int i = 0; i < count; ++i) fds[size_t(i)] = pollfd{handles[i], POLLIN, 0};
    const int r = poll(fds.data(), nfds_t(count), timeoutMilliseconds);
    // On failure the readable array is left untouched.
    if (r < 0) return Fail();
    int marked = 0;
    for (int i = 0; i < count; ++i) {
        // Hang-ups and errors count as readable so that the caller's next receive meets them. poll
        // ignores negative handles, so unused slots may hold -1 and come out false.
        readable[i] = (fds[size_t(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && handles[i] >= 0;
        marked += readable[i] ? 1 : 0;
    }
    return marked;
}

bool Socket_Resolve(const char* host, uint32_t* ip, int32_t* error) {
    *error = 0;
    if (!host || !*host) {
        *error = SOCKET_EHOSTNOTFOUND;
        return false;
    }
    in_addr direct{};
    // A dotted numeric address is converted directly, without a name lookup.
    if (inet_pton(AF_INET, host, &direct) == 1) {
        *ip = ntohl(direct.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0 || !list) {
        *error = SOCKET_EHOSTNOTFOUND;
        if (list) freeaddrinfo(list);
        return false;
    }
    bool found = false;
    // The list may repeat an address once per socket type, so the first IPv4 entry is enough.
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            *ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    if (!found) *error = SOCKET_EHOSTNOTFOUND;
    return found;
}
