// Peers that try to take the game's memory, time or handles, on loopback:
// headers announcing huge packets, floods of small packets and datagrams,
// clients that never answer the greeting, clients that never read, and
// datagrams from more senders than anyone should remember.
#include "NetFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

#include "core/Common_Hash.h"
#include "net/Net_Server.h"
#include "net/Net_Socket.h"

namespace {

using Clock = std::chrono::steady_clock;

int OpenHandles() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
    return n - 1;  // the listing's own
}

int LowestFreeHandle() {
    const int h = ::dup(0);
    ::close(h);
    return h;
}

// A blocking TCP connection to the loopback port (-1 when none could be made).
int RawConnect(int port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Frame(const std::string& payload) {
    std::string bytes(12, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()), FRAME_MAGIC);
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, FRAME_HEADER_SIZE);
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()) + 8, uint32_t(payload.size()));
    return bytes + payload;
}

std::string Header(uint32_t payloadSize) {
    std::string bytes = Frame("");
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()) + 8, payloadSize);
    return bytes;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostilePeerTest : public NetWorld {
protected:
    std::vector<int> raw;  // the test's own connections, closed at the end

    void SetUp() override {
        NetWorld::SetUp();
        g_NetLoginTimeout = 10000;
        g_NetHandleReserve = 64;
    }
    void TearDown() override {
        for (int fd : raw) ::close(fd);
        g_NetLoginTimeout = 10000;
        g_NetHandleReserve = 64;
        g_RelyPeerExpiry = 60000000;
        NetWorld::TearDown();
    }

    int Connect(int port, int receiveBuffer = 0) {
        const int fd = RawConnect(port, receiveBuffer);
        if (fd >= 0) raw.push_back(fd);
        return fd;
    }
    // Reads n bytes from a raw connection while the poll runs.
    std::string ReadWhilePumping(int fd, size_t n) {
        std::string got;
        PumpUntil([&] {
            static char chunk[65536];
            for (;;) {
                const ssize_t k = ::recv(fd, chunk, std::min(sizeof chunk, n - got.size()), MSG_DONTWAIT);
                if (k > 0) got.append(chunk, size_t(k));
                if (k == 0 || got.size() >= n) return true;
                if (k < 0) return false;
            }
        });
        return got;
    }
    // Sends everything while the poll runs; false when the connection failed first.
    bool SendWhilePumping(int fd, const std::string& bytes) {
        size_t sent = 0;
        return PumpUntil([&] {
            while (sent < bytes.size()) {
                const ssize_t k = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (k < 0) return errno != EAGAIN && errno != EWOULDBLOCK ? (sent = SIZE_MAX, true) : false;
                sent += size_t(k);
            }
            return true;
        }) && sent == bytes.size();
    }
    // A raw client that logs in to the framed server; answers {its handle, its table index at the server}.
    std::pair<int, int> LoggedIn(int port, int receiveBuffer = 0) {
        const size_t before = Count(1);
        const int fd = Connect(port, receiveBuffer);
        if (fd < 0 || ReadWhilePumping(fd, 18) != std::string(NET_GREETING, 18)) return {-1, -1};
        uint8_t answer[16];
        Net_WriteU32(answer, NET_CLIENT_WORD_1);
        Net_WriteU32(answer + 4, NET_CLIENT_WORD_2);
        Net_WriteU32(answer + 8, 16);
        Net_WriteU32(answer + 12, 0);
        ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
        if (ReadWhilePumping(fd, 12).size() != 12 || !PumpUntil([&] { return Count(1) > before; })) return {-1, -1};
        return {fd, events.back().Num("socket")};
    }
    int Server(int port, int limit) { return int(Real("network_create_server", nullptr, nullptr, {0.0, double(port), double(limit)})); }
    qbServer* ServerOf(int index) { return g_NetSockets[index].server; }
};

// A header announcing 16 MiB before login costs the server no more than the
// client's small first buffer; after login the buffer follows the bytes that
// came, and the receive memory of all peers together stays within its limit.
TEST_F(HostilePeerTest, ReceiveMemoryFollowsTheBytesThatArriveWithinItsLimits) {
    const int port = FreePort();
    const int server = Server(port, 32);
    ASSERT_GE(server, 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    int64_t most = 0;
    auto watch = [&] { most = std::max(most, Net_ReceiveBytesHeld() - idle); };
    for (int i = 0; i < 16; ++i) {
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ReadWhilePumping(fd, 18).size(), 18u);
        ::send(fd, Header(uint32_t(NET_MAX_PACKET_BYTES - 12)).data(), 12, MSG_NOSIGNAL);
        watch();
    }
    ASSERT_TRUE(PumpUntil([&] {
        watch();
        return Occurrences(console.DebugLog(), "ERROR: login failed") == 16;
    }));
    EXPECT_LE(most, 16 * 4096);
    EXPECT_EQ(ServerOf(server)->clientCount, 0);
    EXPECT_EQ(Count(1), 0u);

    // Logged in: 100 KiB of a packet that announces 16 MiB.
    const auto [fd, index] = LoggedIn(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendWhilePumping(fd, Header(uint32_t(NET_MAX_PACKET_BYTES - 12)) + std::string(100 << 10, 'p')));
    const qbSocket* socket = g_NetSockets[index].socket;
    ASSERT_TRUE(PumpUntil([&] { return socket->receivedCount == 12 + (100 << 10); }));
    EXPECT_LE(int64_t(socket->receiveBuffer.size()), 2 * (12 + (100 << 10)));

    // Raw bytes streaming in: each poll hands on what it read as one packet; nothing piles up.
    const auto [rawPeer, rawIndex] = LoggedIn(port);
    ASSERT_GE(rawPeer, 0);
    const size_t streamed = 3 << 20;
    size_t delivered = 0, largest = 0;
    onEvent = [&, rawIndex = rawIndex](const NetEvent& e) {
        if (e.Type() == 3 && e.Num("id") == rawIndex) {
            delivered += e.bytes.size();
            largest = std::max(largest, e.bytes.size());
        }
    };
    ASSERT_TRUE(SendWhilePumping(rawPeer, std::string(streamed, 'r')));
    ASSERT_TRUE(PumpUntil([&] { return delivered == streamed; }));
    EXPECT_LE(int64_t(largest), NET_POLL_PEER_BYTES);
    EXPECT_LE(int64_t(g_NetSockets[rawIndex].socket->receiveBuffer.size()), 2 * NET_POLL_PEER_BYTES);
    onEvent = nullptr;

    // Five peers each sending 12 MiB of 16 MiB packets: past the limit for all, a peer is refused and dropped.
    events.clear();
    std::vector<int> peers;
    for (int i = 0; i < 5; ++i) {
        const auto [peer, peerIndex] = LoggedIn(port);
        ASSERT_GE(peer, 0);
        peers.push_back(peer);
    }
    const std::string body = Header(uint32_t(NET_MAX_PACKET_BYTES - 12)) + std::string(12 << 20, 'q');
    int failed = 0;
    for (int peer : peers) {
        failed += SendWhilePumping(peer, body) ? 0 : 1;
        watch();
    }
    ASSERT_TRUE(PumpUntil([&] {
        watch();
        return Count(2) >= 1;
    }));
    EXPECT_LE(Net_ReceiveBytesHeld(), NET_RECEIVE_TOTAL_BYTES + 40 * NET_RECEIVE_SMALL_BYTES);
    EXPECT_LE(most, NET_RECEIVE_TOTAL_BYTES + 40 * NET_RECEIVE_SMALL_BYTES);
    EXPECT_NE(console.DebugLog().find("the receive memory is used up"), std::string::npos);
    EXPECT_EQ(Count(3), 0u);  // no packet was complete
    (void)failed;
    // Once the refused peers are gone, the memory comes back as the others go.
    for (int peer : peers) ::shutdown(peer, SHUT_RDWR);
    ::shutdown(fd, SHUT_RDWR);
    ::shutdown(rawPeer, SHUT_RDWR);
    ASSERT_TRUE(PumpUntil([&] { return ServerOf(server)->clientCount == 0; }));
    EXPECT_EQ(Net_ReceiveBytesHeld(), idle);
}

// One peer streaming small packets gets a bounded number of events a poll,
// and another peer's packet is not kept waiting behind the stream; nothing
// is lost. A flood of datagrams is bounded the same way.
TEST_F(HostilePeerTest, AFloodIsHandedOnABoundedAmountEachPoll) {
    const int port = FreePort();
    const int server = Server(port, 8);
    ASSERT_GE(server, 0);
    const auto [flooder, flooderIndex] = LoggedIn(port);
    const auto [other, otherIndex] = LoggedIn(port);
    ASSERT_GE(flooder, 0);
    ASSERT_GE(other, 0);
    size_t most = 0;
    auto poll = [&] {
        const size_t before = events.size();
        Network_Process();
        most = std::max(most, events.size() - before);
    };
    std::string flood;
    const int packets = 6000;
    for (int i = 0; i < packets; ++i) flood += Frame("flood!!!");
    size_t sent = 0;
    for (int guard = 0; sent < flood.size() && guard < 100000; ++guard) {
        const ssize_t k = ::send(flooder, flood.data() + sent, flood.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) sent += size_t(k);
        if (sent < flood.size()) poll();
    }
    ASSERT_EQ(sent, flood.size());
    poll();
    ASSERT_GT(Count(3), 0u);
    const size_t before = Count(3);
    ASSERT_LT(before, size_t(packets));  // the stream is still coming
    const std::string hello = Frame("other");
    ::send(other, hello.data(), hello.size(), MSG_NOSIGNAL);
    int polls = 0;
    auto otherArrived = [&, otherIndex = otherIndex] {
        for (const NetEvent& e : events)
            if (e.Type() == 3 && e.Num("id") == otherIndex) return true;
        return false;
    };
    while (!otherArrived() && polls < 50) {
        poll();
        ++polls;
    }
    EXPECT_TRUE(otherArrived());
    EXPECT_LE(polls, 3);
    EXPECT_LT(Count(3) - 1, size_t(packets));  // the flood was not all handed on before it
    for (int guard = 0; Count(3) < size_t(packets) + 1 && guard < 10000; ++guard) poll();
    EXPECT_EQ(Count(3), size_t(packets) + 1);
    EXPECT_LE(most, size_t(NET_POLL_PEER_EVENTS) + 1);
    for (const NetEvent& e : events) {
        if (e.Type() == 3 && e.Num("id") == flooderIndex) {
            ASSERT_EQ(e.bytes, "flood!!!");
        }
    }

    // Datagrams.
    events.clear();
    most = 0;
    const int udpPort = FreePort(true);
    const int udp = int(Real("network_create_socket_ext", nullptr, nullptr, {1.0, double(udpPort)}));
    ASSERT_GE(udp, 0);
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    raw.push_back(sender);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(udpPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int datagrams = 150;  // well within what the system's receive buffer holds of one-byte datagrams
    for (int i = 0; i < datagrams; ++i) ::sendto(sender, "d", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    for (int guard = 0; Count(3) < size_t(datagrams) && guard < 1000; ++guard) poll();
    EXPECT_EQ(Count(3), size_t(datagrams));
    EXPECT_LE(most, size_t(NET_POLL_PEER_EVENTS));
    EXPECT_GE(most, 2u);
}

// Clients that never answer the greeting lose their places, entries and
// handles when the login time is up; the server then takes a client that
// does log in. A server keeps handles in reserve for the game's files, and a
// failing accept is logged once a second at most.
TEST_F(HostilePeerTest, SilentClientsTimeOutAndHandlesAreKeptForTheGame) {
    g_NetLoginTimeout = 1000;
    const int port = FreePort();
    const int server = Server(port, 4);
    ASSERT_GE(server, 0);
    const int before = OpenHandles();
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(Connect(port), 0);
        ASSERT_TRUE(PumpUntil([&] { return ServerOf(server)->clientCount == i + 1; }));
    }
    int inUse = 0;
    for (const NetworkSocketSlot& slot : g_NetSockets) inUse += slot.inUse ? 1 : 0;
    EXPECT_EQ(inUse, 5);
    EXPECT_EQ(OpenHandles(), before + 8);  // four of the test's, four of the server's
    ASSERT_TRUE(PumpUntil([&] { return ServerOf(server)->clientCount == 0; }, 10));
    EXPECT_EQ(OpenHandles(), before + 4);
    inUse = 0;
    for (const NetworkSocketSlot& slot : g_NetSockets) inUse += slot.inUse ? 1 : 0;
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(Occurrences(console.DebugLog(), "Login timed out"), 4u);
    EXPECT_EQ(Count(1) + Count(2), 0u);
    g_NetLoginTimeout = 10000;
    const auto [fd, index] = LoggedIn(port);
    EXPECT_GE(index, 0);

    // The reserve: with the process's handle limit close, clients are
    // refused while files can still be opened.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    g_NetHandleReserve = 20;
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(LowestFreeHandle() + 40);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int bigServer = Server(FreePort(), 100);
    ASSERT_GE(bigServer, 0);
    const int bigPort = ServerOf(bigServer)->mainSocket->port;
    bool refused = false;
    for (int i = 0; i < 30 && !refused; ++i) {
        const int accepted = ServerOf(bigServer)->clientCount;
        ASSERT_GE(Connect(bigPort), 0);
        ASSERT_TRUE(PumpUntil([&] {
            refused = console.DebugLog().find("Client Refused") != std::string::npos;
            return refused || ServerOf(bigServer)->clientCount > accepted;
        }));
    }
    EXPECT_TRUE(refused);
    EXPECT_GE(int(tight.rlim_cur) - LowestFreeHandle(), g_NetHandleReserve - 2);
    std::vector<int> files;
    for (int i = 0; i < 10; ++i) files.push_back(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    for (int f : files) {
        EXPECT_GE(f, 0);
        if (f >= 0) ::close(f);
    }

    // No reserve and no handle left: every poll's accept fails, but the log has a line a second at most.
    g_NetHandleReserve = 0;
    ASSERT_GE(Connect(bigPort), 0);
    tight.rlim_cur = rlim_t(LowestFreeHandle());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) Network_Process();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    setrlimit(RLIMIT_NOFILE, &saved);
    const size_t lines = Occurrences(console.DebugLog(), "too many open files");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(double(lines), 1 + seconds);
}

// A peer that never reads: the game's sends return at once (a blocking
// send would wait for the socket's timeout, 120 ms, or for ever), the bytes
// wait in the peer's queue up to its limit, and past it the peer is
// dropped. A slow reader gets every queued byte in order.
TEST_F(HostilePeerTest, SendsNeverWaitForAPeerThatDoesNotRead) {
    const int port = FreePort();
    ASSERT_GE(Server(port, 8), 0);
    const auto [stuck, stuckIndex] = LoggedIn(port, 4096);
    ASSERT_GE(stuck, 0);
    const int32_t b = BufferOf(std::string(65536, 's'));
    // A send that waited for the peer would take the socket's timeout every time once the
    // peer's window is full (nearly all of the ~256 sends); a busy machine stalls a few on its own.
    int slowSends = 0;
    int sends = 0;
    int64_t mostQueued = 0;
    for (; sends < 1000; ++sends) {
        const auto start = Clock::now();
        const double r = Real("network_send_packet", nullptr, nullptr, {double(stuckIndex), double(b), 65536.0});
        if (std::chrono::duration<double>(Clock::now() - start).count() >= 0.1) ++slowSends;
        mostQueued = std::max(mostQueued, Net_SendBytesQueued());
        if (r < 0) break;
        EXPECT_EQ(r, 65548);
        if (sends % 16 == 0) Network_Process();
    }
    EXPECT_LT(sends, 1000);
    EXPECT_GE(int64_t(sends) * 65548, NET_SEND_QUEUE_BYTES - 65548);
    EXPECT_LE(mostQueued, NET_SEND_QUEUE_BYTES);
    EXPECT_LT(slowSends, sends / 8);
    ASSERT_TRUE(PumpUntil([&] { return Find(2) != nullptr; }));
    EXPECT_EQ(Find(2)->Num("socket"), stuckIndex);
    EXPECT_EQ(Net_SendBytesQueued(), 0);
    EXPECT_NE(console.DebugLog().find("its send queue is full"), std::string::npos);

    // A reader that is only slow: 96 packets of 64 KiB pass through the queue in order.
    const auto [slow, slowIndex] = LoggedIn(port);
    ASSERT_GE(slow, 0);
    std::string expected;
    for (int i = 0; i < 96; ++i) {
        std::string payload(65536, char('A' + i % 26));
        expected += Frame(payload);
        const int32_t p = BufferOf(payload);
        ASSERT_EQ(Real("network_send_packet", nullptr, nullptr, {double(slowIndex), double(p), 65536.0}), 65548);
    }
    EXPECT_GT(Net_SendBytesQueued(), 0);
    const std::string got = ReadWhilePumping(slow, expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(Net_SendBytesQueued(), 0);
    EXPECT_TRUE(g_NetSockets[slowIndex].inUse);
}

// Datagrams from more senders than the limit keep no more records than it,
// and the records of senders that went silent are forgotten.
TEST_F(HostilePeerTest, ReliableUdpSenderRecordsAreBoundedAndExpire) {
    auto datagram = [](uint32_t id) {
        std::vector<uint8_t> d(16, 'x');
        Net_WriteU32(d.data() + 4, RELY_KIND_RELIABLE);
        Net_WriteU32(d.data() + 8, id);
        Net_WriteU32(d.data(), CRC32_Bytes(d.data() + 4, d.size() - 4));
        return d;
    };
    // No socket at this index: acknowledgements go nowhere.
    const int32_t noSocket = NET_SOCKET_SLOTS - 1;
    for (int32_t port = 1; port <= 3 * RELY_MAX_PEERS; ++port) {
        const std::vector<uint8_t> d = datagram(uint32_t(port));
        ASSERT_EQ(ReliableUdp_Receive(noSocket, d.data(), int64_t(d.size()), "127.0.0.1", port), 12);
        ASSERT_LE(ReliableUdp_PeerCount(), RELY_MAX_PEERS);
    }
    EXPECT_EQ(ReliableUdp_PeerCount(), RELY_MAX_PEERS);
    // The most recent sender is still known: its datagram again is a repeat.
    const std::vector<uint8_t> last = datagram(uint32_t(3 * RELY_MAX_PEERS));
    EXPECT_EQ(ReliableUdp_Receive(noSocket, last.data(), int64_t(last.size()), "127.0.0.1", 3 * RELY_MAX_PEERS), -1);
    // Silent for longer than the expiry, with their ids acknowledged (after a second): forgotten.
    g_RelyPeerExpiry = 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ReliableUdp_Process();
    EXPECT_EQ(ReliableUdp_PeerCount(), 0);
}

}  // namespace
