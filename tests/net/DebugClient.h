// A debugger client for tests: a real TCP connection to the link on
// 127.0.0.1 that sends packets and reads whole replies while the runner side
// is served, and a reader over a reply's fields.
#pragma once

#include "NetFixture.h"

#include <poll.h>

#include "net/Debug_Link.h"
#include "net/Net_Server.h"

class DebugClient {
public:
    explicit DebugClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~DebugClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Close() {
        ::close(fd_);
        fd_ = -1;
    }
    void Send(const std::vector<uint32_t>& words) { SendBytes(words.data(), words.size() * 4); }
    void SendBytes(const void* p, size_t n) { ASSERT_EQ(::send(fd_, p, n, 0), static_cast<ssize_t>(n)); }
    // A packet: the header {magic, 44, size, command} then the fields.
    void Packet(uint32_t command, std::vector<uint32_t> fields = {}) {
        std::vector<uint32_t> w = {DEBUG_MAGIC, 44, static_cast<uint32_t>(16 + fields.size() * 4), command};
        w.insert(w.end(), fields.begin(), fields.end());
        Send(w);
    }
    // Reads exactly n bytes while the runner side is served (by this thread
    // unless `serve` is off: the runner's thread then serves it itself).
    std::vector<uint8_t> Read(size_t n) {
        std::vector<uint8_t> out;
        for (int spin = 0; spin < 2000 && out.size() < n; ++spin) {
            if (serve) Debug_Poll();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1) <= 0) continue;
            uint8_t buf[65536];
            ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // One reply: its header, then the rest by its size word.
    std::vector<uint8_t> Reply() {
        std::vector<uint8_t> head = Read(12);
        if (head.size() < 12) return head;
        uint32_t size;
        std::memcpy(&size, head.data() + 4, 4);
        std::vector<uint8_t> rest = Read(size - 12);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }
    // Whether the runner closes the connection within a couple of seconds (served meanwhile).
    bool ClosedByRunner() {
        for (int spin = 0; spin < 2000; ++spin) {
            if (serve) Debug_Poll();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1) <= 0) continue;
            uint8_t byte;
            const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK);
            if (got == 0) return true;
            if (got < 0) return errno == ECONNRESET;
            uint8_t drop[65536];
            (void)::recv(fd_, drop, sizeof drop, 0);
        }
        return false;
    }
    // Whether bytes from the runner wait to be read (nothing is served).
    bool HasBytes() {
        uint8_t byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    bool Greet() {
        std::vector<uint8_t> greeting = Read(18);
        if (std::string(greeting.begin(), greeting.end()) != std::string("KS:GREETING:v1.00", 18)) return false;
        Send({NET_CLIENT_WORD_1, NET_CLIENT_WORD_2, 16, 0});
        std::vector<uint8_t> ack = Read(12);
        return ack.size() == 12 && Word(ack, 0) == NET_SERVER_WORD_1 && Word(ack, 2) == 12;
    }
    static uint32_t Word(const std::vector<uint8_t>& b, size_t index) {
        uint32_t w = 0;
        if ((index + 1) * 4 <= b.size()) std::memcpy(&w, b.data() + index * 4, 4);
        return w;
    }
    bool connected = false;
    bool serve = true;

private:
    int fd_ = -1;
};


// Reads a reply's little-endian fields in order; a read past its end answers 0 and marks it short.
struct ReplyReader {
    const std::vector<uint8_t>& b;
    size_t at = 12;
    bool shortRead = false;
    explicit ReplyReader(const std::vector<uint8_t>& bytes, size_t from = 12) : b(bytes), at(from) {}
    template <typename T>
    T Get() {
        T v{};
        if (at + sizeof v > b.size()) {
            shortRead = true;
            at = b.size();
            return v;
        }
        std::memcpy(&v, b.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    std::string Text() {
        const uint32_t n = U32();
        if (n == 0 || at + n > b.size()) {
            shortRead = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(b.data() + at), n - 1);
        at += n;
        return s;
    }
    bool AtEnd() const { return at == b.size() && !shortRead; }
};

// A packet's fields after its header.
struct Fields {
    std::vector<uint8_t> bytes;
    Fields& U32(uint32_t v) { return Raw(&v, 4); }
    Fields& U64(uint64_t v) { return Raw(&v, 8); }
    Fields& F64(double v) { return Raw(&v, 8); }
    Fields& Block(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    Fields& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// Sends a packet of these fields and reads its reply.
inline std::vector<uint8_t> AskDebugger(DebugClient& client, uint32_t command, const Fields& f = {}) {
    std::vector<uint32_t> head = {DEBUG_MAGIC, 44, static_cast<uint32_t>(16 + f.bytes.size()), command};
    std::vector<uint8_t> packet(reinterpret_cast<uint8_t*>(head.data()), reinterpret_cast<uint8_t*>(head.data()) + 16);
    packet.insert(packet.end(), f.bytes.begin(), f.bytes.end());
    client.SendBytes(packet.data(), packet.size());
    return client.Reply();
}
