// What a network peer sends. The first byte picks the reader: a datagram
// (framed or raw), a reliable-UDP datagram (its checksum made right when the
// selector's high bit is set, so the kinds behind it are reached), a TCP
// stream to a client socket and to a server's socket before its login, the
// greeting and login answer a connecting client reads, and the response
// headers of an HTTP request. A stream is served a bounded number of times;
// what is delivered lies within what was sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "core/Common_Hash.h"
#include "data/Async_Request.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "net/Net_ReliableUdp.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"

namespace {

void Datagram(const uint8_t* data, size_t size) {
    qbSocket socket(SOCKET_UDP);
    socket.DeliverPacket(int64_t(size), data);
}

void Reliable(const uint8_t* data, size_t size, bool mendChecksum) {
    std::vector<uint8_t> datagram(data, data + size);
    if (mendChecksum && size >= 8) {
        const uint32_t crc = CRC32_Bytes(datagram.data() + 4, size - 4);
        Net_WriteU32(datagram.data(), crc);
    }
    const int64_t offset = ReliableUdp_Receive(-1, datagram.data(), int64_t(size), "127.0.0.1", 6510);
    FuzzCheck(offset == -1 || (offset >= 8 && offset <= int64_t(size)), "a reliable-UDP payload outside its datagram");
    ReliableUdp_Reset();
}

// The bytes arrive on a stream socket whose peer then stops sending (it still takes what is answered).
struct Stream {
    int peer = -1;
    qbSocket socket{SOCKET_TCP};

    explicit Stream(const uint8_t* data, size_t size) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
        socket.handle = ends[0];
        peer = ends[1];
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::shutdown(peer, SHUT_WR);
    }
    ~Stream() {
        socket.Close();
        if (peer >= 0) ::close(peer);
    }
};

void TcpStream(const uint8_t* data, size_t size, bool toServer) {
    Stream stream(data, size);
    if (stream.peer < 0) return;
    stream.socket.AllocReceiveBuffer(4096);
    qbServer server(false);
    if (toServer) stream.socket.loginState = LOGIN_WAITING;
    for (int round = 0; round < 64 && stream.socket.handle != -1 && !stream.socket.refused; ++round)
        if (!stream.socket.ProcessTcp(toServer ? &server : nullptr)) break;
    FuzzCheck(stream.socket.receivedCount <= int64_t(stream.socket.receiveBuffer.size()),
              "a stream socket holds more than its buffer");
}

void Handshake(const uint8_t* data, size_t size) {
    Stream stream(data, size);
    if (stream.peer < 0) return;
    stream.socket.handshaking = true;
    stream.socket.handshakeState = 0;
    for (int round = 0; round < 4; ++round)
        if (stream.socket.HandshakeStep() != 1) break;
}

void HttpHeaders(const std::string& text) {
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    ParseHttpHeaders(request, text.c_str());
    if (request->resultMapObject != nullptr) {
        size_t lines = 1;
        for (char c : text) lines += c == '\n' || c == '\r';
        FuzzCheck(size_t(request->resultMapObject->Size()) <= lines, "more response headers than lines");
    }
    AsyncRequest_Unlink(request);
    delete request;
}

}  // namespace

int Fuzz_Net(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 6) {
        case 0: Datagram(rest, length); break;
        case 1: Reliable(rest, length, (data[0] & 0x80) != 0); break;
        case 2: TcpStream(rest, length, false); break;
        case 3: TcpStream(rest, length, true); break;
        case 4: Handshake(rest, length); break;
        default: HttpHeaders(std::string(reinterpret_cast<const char*>(rest), length)); break;
    }
    DS_FreeAll();
    return 0;
}
