// What TCP does to a stream, and what peers do to a server, seen from real
// peers on loopback: a server's first packet right behind its acknowledgement,
// headers and answers cut anywhere, packets above the limit, packets begun
// and never finished, and peers that go quiet or vanish.
#include "NetFixture.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <cstdio>

#include "net/Net_Server.h"
#include "net/Net_Socket.h"

namespace {

std::string CutFrame(const std::string& payload, uint32_t declared) {
    std::string bytes(12, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()), FRAME_MAGIC);
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, FRAME_HEADER_SIZE);
    Net_WriteU32(reinterpret_cast<uint8_t*>(bytes.data()) + 8, declared);
    return bytes + payload;
}

class StreamCutTest : public NetWorld {
protected:
    std::vector<int> fds;  // the test's own connections, closed at the end

    void TearDown() override {
        for (int fd : fds) ::close(fd);
        g_NetPacketStallTimeout = 30000;
        g_NetPacketMinRate = 512 * 1024;
        g_NetClockAhead = 0;
        g_NetClockHeld = 0;
        g_NetRawIdleTimeout = 600000;
        g_NetKeepAliveIdle = 60;
        g_NetKeepAliveInterval = 10;
        g_NetKeepAliveCount = 6;
        NetWorld::TearDown();
    }

    int Open(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fds.push_back(fd);
        return fd;
    }
    // Sends everything while the poll runs; false when the connection failed first.
    bool Push(int fd, const std::string& bytes) {
        size_t sent = 0;
        bool failed = false;
        PumpUntil([&] {
            while (sent < bytes.size()) {
                const ssize_t k = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (k < 0) {
                    failed = errno != EAGAIN && errno != EWOULDBLOCK;
                    return failed;
                }
                sent += size_t(k);
            }
            return true;
        });
        return !failed && sent == bytes.size();
    }
    // Reads n bytes while the poll runs.
    std::string Pull(int fd, size_t n) {
        std::string got;
        PumpUntil([&] {
            char chunk[256];
            const ssize_t k = ::recv(fd, chunk, std::min(sizeof chunk, n - got.size()), MSG_DONTWAIT);
            if (k > 0) got.append(chunk, size_t(k));
            return k == 0 || got.size() >= n;
        });
        return got;
    }
    // Whether the peer's side of a raw connection has been closed by the server.
    bool ClosedByServer(int fd) {
        return PumpUntil([&] {
            char c;
            const ssize_t k = ::recv(fd, &c, 1, MSG_DONTWAIT);
            return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }, 5);
    }
    // A raw client that logs in to a framed server; answers {its handle, its table index there}.
    std::pair<int, int> LogIn(int port) {
        const size_t before = Count(1);
        const int fd = Open(port);
        if (fd < 0 || Pull(fd, 18) != std::string(NET_GREETING, 18)) return {-1, -1};
        std::string answer(16, '\0');
        auto* a = reinterpret_cast<uint8_t*>(answer.data());
        Net_WriteU32(a, NET_CLIENT_WORD_1);
        Net_WriteU32(a + 4, NET_CLIENT_WORD_2);
        Net_WriteU32(a + 8, 16);
        if (!Push(fd, answer) || Pull(fd, 12).size() != 12 || !PumpUntil([&] { return Count(1) > before; })) return {-1, -1};
        return {fd, events.back().Num("socket")};
    }
    std::vector<std::string> DataFrom(int index) const {
        std::vector<std::string> out;
        for (const NetEvent& e : events)
            if (e.Type() == 3 && e.Num("id") == index) out.push_back(e.bytes);
        return out;
    }
    bool Dropped(int index) const {
        for (const NetEvent& e : events)
            if (e.Type() == 2 && e.Num("socket") == index) return true;
        return false;
    }
    // A Python peer from tests/net/peers that listens: started, and waited for until it does.
    std::unique_ptr<PythonPeer> Listening(const char* script, const std::string& arguments) {
        auto peer = std::make_unique<PythonPeer>(script, arguments);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!peer->Said("READY") && !peer->done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(peer->Said("READY")) << peer->Output();
        return peer;
    }
};

// A server that sends a packet from its connect event puts it right behind
// the acknowledgement: a client connecting either way takes the
// acknowledgement and then the packet, also when the acknowledgement itself
// comes in two pieces.
TEST_F(StreamCutTest, AServersWelcomeReachesItsClientWhicheverWayItConnects) {
    struct Case {
        const char* mode;
        bool nonBlocking;
    } cases[] = {{"welcome", true}, {"pieces", true}, {"welcome", false}, {"pieces", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.nonBlocking ? " non-blocking" : " blocking"));
        events.clear();
        const int port = FreePort();
        auto peer = Listening("framed_server.py", GreetingPeerArguments(port, c.mode));
        g_NetNonBlocking = c.nonBlocking;
        const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
        ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port)}), 0);
        if (c.nonBlocking) {
            ASSERT_TRUE(PumpUntil([&] { return Find(4) != nullptr; })) << peer->Output();
            EXPECT_EQ(Find(4)->Num("succeeded"), 1) << console.DebugLog();
        }
        ASSERT_TRUE(PumpUntil([&] { return !DataFrom(s).empty(); }, 5)) << peer->Output();
        EXPECT_EQ(DataFrom(s), std::vector<std::string>{"welcome"});
        Real("network_destroy", nullptr, nullptr, {double(s)});
        peer->Join();
        EXPECT_TRUE(peer->Said("DONE")) << peer->Output();
    }

    // The same with a server of this program that greets from its connect event.
    events.clear();
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 4.0}), 0);
    const int32_t welcome = BufferOf("welcome");
    onEvent = [&](const NetEvent& e) {
        if (e.Type() == 1) Real("network_send_packet", nullptr, nullptr, {double(e.Num("socket")), double(welcome), 7.0});
    };
    g_NetNonBlocking = true;
    const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Find(4) != nullptr; }));
    EXPECT_EQ(Find(4)->Num("succeeded"), 1);
    ASSERT_TRUE(PumpUntil([&] { return !DataFrom(s).empty(); }, 5));
    EXPECT_EQ(DataFrom(s), std::vector<std::string>{"welcome"});
}

// Framed packets whose headers a stream cuts anywhere arrive whole, in order;
// the first bytes of a header that never ends go on as raw data when the peer
// closes. On the server's side, the answer to the greeting in two pieces logs
// the client in once, with nothing of it left over as data.
TEST_F(StreamCutTest, HeadersAndAnswersCutAnywhereArriveWhole) {
    const int port = FreePort();
    auto peer = Listening("framed_server.py", GreetingPeerArguments(port, "cuts"));
    const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return DataFrom(s).size() >= 7; })) << peer->Output();
    const std::vector<std::string> expected = {"cut-at-1", "cut-at-4", "cut-at-8", "cut-at-11", "cut-at-12", "cut-at-14",
                                               std::string("\xDE\xC0\xAD", 3)};
    EXPECT_EQ(DataFrom(s), expected);
    Real("network_destroy", nullptr, nullptr, {double(s)});
    peer->Join();

    const int serverPort = FreePort();
    const int server = int(Real("network_create_server", nullptr, nullptr, {0.0, double(serverPort), 4.0}));
    ASSERT_GE(server, 0);
    for (const char* mode : {"answer5", "answer12"}) {
        SCOPED_TRACE(mode);
        events.clear();
        PythonPeer client("framed_peer.py", GreetingPeerArguments(serverPort, mode));
        ASSERT_TRUE(PumpUntil([&] { return bool(client.done); }, 20)) << client.Output();
        EXPECT_TRUE(client.Said("ACK OK")) << client.Output();
        EXPECT_TRUE(client.Said("OPEN")) << client.Output();
        ASSERT_EQ(Count(1), 1u) << console.DebugLog();
        EXPECT_EQ(DataFrom(Find(1)->Num("socket")), std::vector<std::string>{"split-answer"});
        EXPECT_EQ(Count(3), 1u);
        client.Join();
        ASSERT_TRUE(PumpUntil([&] { return Count(2) == 1; }));
    }
    EXPECT_EQ(console.DebugLog().find("login failed"), std::string::npos);
}

// The sender refuses a packet its receiver would refuse: the send's failure
// answer and a log line, and the link stays. The largest packet goes through whole.
TEST_F(StreamCutTest, APacketAboveTheLimitIsRefusedByItsSender) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 4.0}), 0);
    const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port)}), 0);
    const int accepted = Find(1)->Num("socket");
    const int64_t largest = NET_MAX_PACKET_BYTES - FRAME_HEADER_SIZE;
    std::string payload(size_t(largest) + 1, 'L');
    payload[0] = 'F';
    payload[size_t(largest) - 1] = 'E';
    const int32_t big = BufferOf(payload);
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(s), double(big), double(largest + 1)}), -1);
    EXPECT_NE(console.DebugLog().find("Packet of 16777205 bytes not sent to 127.0.0.1: packets are limited to 16777204 bytes"),
              std::string::npos)
        << console.DebugLog();
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(s), double(big), double(largest)}),
              double(NET_MAX_PACKET_BYTES));
    ASSERT_TRUE(PumpUntil([&] { return !DataFrom(accepted).empty(); }, 20));
    EXPECT_TRUE(DataFrom(accepted)[0] == payload.substr(0, size_t(largest)));
    // The other way too, and the link is still up.
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(accepted), double(big), double(largest + 1)}), -1);
    const int32_t small = BufferOf("after");
    Real("network_send_packet", nullptr, nullptr, {double(accepted), double(small), 5.0});
    ASSERT_TRUE(PumpUntil([&] { return !DataFrom(s).empty(); }));
    EXPECT_EQ(DataFrom(s), std::vector<std::string>{"after"});
    EXPECT_EQ(Count(2), 0u);
}

// A packet that stops coming drops its peer after the stated time; one that
// comes slowly (at the rate asked for, here only 16 bytes a second) does not. Four peers holding nearly all the receive memory in
// packets they never finish cannot keep a fifth's packet out: the one holding
// most past its share is dropped to make room.
TEST_F(StreamCutTest, UnfinishedPacketsDropTheirPeersAndCannotStarveOthers) {
    g_NetPacketStallTimeout = 1000;
    g_NetPacketMinRate = 16;
    const int port = FreePort();
    const int server = int(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 16.0}));
    ASSERT_GE(server, 0);
    const auto [stalled, stalledIndex] = LogIn(port);
    const auto [cutHeader, cutHeaderIndex] = LogIn(port);
    const auto [slow, slowIndex] = LogIn(port);
    ASSERT_GE(stalled, 0);
    ASSERT_GE(cutHeader, 0);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(Push(stalled, CutFrame("only ten b", 1000)));
    ASSERT_TRUE(Push(cutHeader, CutFrame("", 5).substr(0, 6)));
    const std::string trickle = CutFrame("slow but steady", 15);
    for (char c : trickle) {
        ASSERT_TRUE(Push(slow, std::string(1, c)));
        PumpUntil([] { return false; }, 0.06);
    }
    ASSERT_TRUE(PumpUntil([&, cutHeaderIndex = cutHeaderIndex, stalledIndex = stalledIndex] {
        return Dropped(stalledIndex) && Dropped(cutHeaderIndex);
    }, 5)) << console.DebugLog();
    EXPECT_TRUE(ClosedByServer(stalled));
    EXPECT_TRUE(ClosedByServer(cutHeader));
    EXPECT_EQ(DataFrom(slowIndex), std::vector<std::string>{"slow but steady"});
    EXPECT_FALSE(Dropped(slowIndex));
    EXPECT_NE(console.DebugLog().find("its packet made no progress for 1000 ms"), std::string::npos);
    EXPECT_EQ(DataFrom(stalledIndex).size() + DataFrom(cutHeaderIndex).size(), 0u);

    // Hoarders: each announces a packet just under the limit and sends half of it and a bit.
    g_NetPacketStallTimeout = 60000;
    events.clear();  // the indices of the dropped peers are taken again
    const int64_t idle = Net_ReceiveBytesHeld();
    const uint32_t announced = uint32_t(NET_MAX_PACKET_BYTES - FRAME_HEADER_SIZE - 40000);
    const std::string hoard = CutFrame(std::string(9 << 20, 'h'), announced);
    std::vector<int> hoarders;
    for (int i = 0; i < 4; ++i) {
        const auto [fd, index] = LogIn(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Push(fd, hoard));
        ASSERT_TRUE(PumpUntil([&, index = index] { return g_NetSockets[index].socket->receivedCount == int64_t(hoard.size()); }));
        hoarders.push_back(index);
    }
    EXPECT_GT(Net_ReceiveBytesHeld() - idle, NET_RECEIVE_TOTAL_BYTES - 200000);
    const auto [fifth, fifthIndex] = LogIn(port);
    ASSERT_GE(fifth, 0);
    const std::string packet(1 << 20, 'p');
    ASSERT_TRUE(Push(fifth, CutFrame(packet, uint32_t(packet.size()))));
    auto droppedHoarders = [&] {
        int n = 0;
        for (int index : hoarders) n += Dropped(index) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&, fifthIndex = fifthIndex] {
        return (!DataFrom(fifthIndex).empty() && droppedHoarders() > 0) || Dropped(fifthIndex);
    }))
        << console.DebugLog();
    ASSERT_EQ(DataFrom(fifthIndex).size(), 1u) << console.DebugLog();
    EXPECT_TRUE(DataFrom(fifthIndex)[0] == packet);
    EXPECT_FALSE(Dropped(fifthIndex));
    EXPECT_EQ(droppedHoarders(), 1) << console.DebugLog();
    EXPECT_NE(console.DebugLog().find("its unfinished packet held more than its share of the receive memory"),
              std::string::npos);
    EXPECT_LE(Net_ReceiveBytesHeld(), NET_RECEIVE_TOTAL_BYTES);
}

// Peers that keep packets going with a byte now and then, each holding a few
// MB of the receive memory: past the stall time a packet must come at the
// minimum rate, so they lose their packets, and the memory, within the stall
// time plus a second for each rate's worth they hold; the memory is then there
// for a well-behaved client's large packet, which comes steadily, slower than
// the tricklers sent their first megabytes, for longer than the stall time.
// The times are scaled down for the test: a second of stall, 1 MiB a second
// (the defaults are 30 s and 512 KiB a second).
TEST_F(StreamCutTest, PacketsKeptGoingByAByteNowAndThenAreGivenUp) {
    EXPECT_EQ(g_NetPacketStallTimeout, 30000);
    EXPECT_EQ(g_NetPacketMinRate, 512 * 1024);
    // (Neither rule while the tricklers take up the memory, however long a loaded machine takes.)
    g_NetPacketStallTimeout = 60000;
    g_NetPacketMinRate = 0;
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 32.0}), 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    const uint32_t announced = uint32_t(NET_MAX_PACKET_BYTES - FRAME_HEADER_SIZE);
    const std::string held = CutFrame(std::string(3500000, 'h'), announced);
    struct Trickler {
        int fd, index;
    };
    std::vector<Trickler> tricklers;
    for (int i = 0; i < 15; ++i) {
        const auto [fd, index] = LogIn(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Push(fd, held));
        ASSERT_TRUE(PumpUntil([&, index = index] { return g_NetSockets[index].socket->receivedCount == int64_t(held.size()); }));
        tricklers.push_back({fd, index});
    }
    EXPECT_GT(Net_ReceiveBytesHeld() - idle, 15 * int64_t(held.size()));
    // One byte from each every tenth of a second: never a stall, never a rate.
    auto trickle = [&] {
        for (const Trickler& t : tricklers)
            if (!Dropped(t.index)) ::send(t.fd, "h", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        PumpUntil([] { return false; }, 0.1);
    };
    trickle();
    g_NetPacketStallTimeout = 1000;
    g_NetPacketMinRate = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    auto dropped = [&] {
        size_t n = 0;
        for (const Trickler& t : tricklers) n += Dropped(t.index) ? 1 : 0;
        return n;
    };
    while (dropped() < tricklers.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) trickle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(dropped(), tricklers.size()) << console.DebugLog();
    // The last to begin within 1 s + 3.5 MB / 1 MiB/s of its first byte; the others sooner.
    EXPECT_LT(seconds, 1 + 3.5 / 1.048576 + 2) << seconds;
    for (const Trickler& t : tricklers) {
        EXPECT_TRUE(ClosedByServer(t.fd));
        EXPECT_TRUE(DataFrom(t.index).empty());
    }
    EXPECT_NE(console.DebugLog().find("its packet came at less than 1048576 bytes a second"), std::string::npos)
        << console.DebugLog();
    EXPECT_EQ(console.DebugLog().find("made no progress"), std::string::npos);
    EXPECT_LE(Net_ReceiveBytesHeld(), idle + 64 * 1024);

    // A well-behaved client's 5 MB packet, 128 KB every 40 ms (about 3 MB a second, above the rate
    // with room to spare): it takes longer than the stall time and is taken whole.
    events.clear();  // the tricklers' indices are taken again
    const auto [client, clientIndex] = LogIn(port);
    ASSERT_GE(client, 0);
    std::string payload(5000000, 'p');
    for (size_t i = 0; i < payload.size(); i += 4093) payload[i] = char('a' + i % 26);
    const std::string packet = CutFrame(payload, uint32_t(payload.size()));
    const auto sendStart = std::chrono::steady_clock::now();
    for (size_t at = 0; at < packet.size(); at += 128 * 1024) {
        ASSERT_TRUE(Push(client, packet.substr(at, 128 * 1024)));
        PumpUntil([] { return false; }, 0.04);
    }
    ASSERT_TRUE(PumpUntil([&, clientIndex = clientIndex] { return !DataFrom(clientIndex).empty() || Dropped(clientIndex); }))
        << console.DebugLog();
    EXPECT_GT(std::chrono::steady_clock::now() - sendStart, std::chrono::milliseconds(1000));
    ASSERT_EQ(DataFrom(clientIndex).size(), 1u) << console.DebugLog();
    EXPECT_TRUE(DataFrom(clientIndex)[0] == payload);
    EXPECT_FALSE(Dropped(clientIndex));
}

// A peer sent by the script of a test, a second of the peers' clock at a time
// (g_NetClockAhead): framed packets of a payload size, each of which it sends
// in pieces of so many bytes a second, beginning the next as soon as one is
// whole.
struct PacedPeer {
    int fd = -1, index = -1;
    size_t payload = 0, perSecond = 0;
    size_t sent = 0;  // of the packet under way, its header counted
};

// Peers judged by their pace across their packets, at the default limits (30 s of
// stall, 512 KiB a second): the peers' clock is held, and moved on a second at a
// time, so that minutes of it pass in a moment and the time the machine takes to
// move the bytes (long under the sanitizers on a loaded machine) counts for nothing.
class PacedPeers : public StreamCutTest {
protected:
    void SetUp() override {
        StreamCutTest::SetUp();
        g_NetClockHeld = Net_Now();
    }
    // The next second: each peer sends its piece; the poll runs until all of them have come.
    void Second(std::vector<PacedPeer>& peers) {
        g_NetClockHeld += 1000000;
        for (PacedPeer& p : peers) {
            if (p.fd < 0 || Dropped(p.index)) continue;
            const size_t whole = p.payload + FRAME_HEADER_SIZE;
            std::string piece;
            while (piece.size() < p.perSecond) {
                if (p.sent == whole) p.sent = 0;
                const std::string packet = CutFrame(std::string(p.payload, char('a' + p.index % 26)), uint32_t(p.payload));
                const size_t n = std::min(p.perSecond - piece.size(), whole - p.sent);
                piece += packet.substr(p.sent, n);
                p.sent += n;
            }
            if (!Push(p.fd, piece)) p.fd = -1;
        }
        PumpUntil([&] {
            for (const PacedPeer& p : peers) {
                if (p.fd < 0 || Dropped(p.index)) continue;
                const qbSocket* socket = g_NetSockets[p.index].socket;
                const int64_t held = p.sent == p.payload + FRAME_HEADER_SIZE ? 0 : int64_t(p.sent);
                if (socket == nullptr || socket->receivedCount != held) return false;
            }
            return true;
        });
    }
    PacedPeer Join(int port, size_t payload, size_t perSecond) {
        const auto [fd, index] = LogIn(port);
        return PacedPeer{fd, index, payload, perSecond};
    }
    // Packets that came from a peer (counted without copying their megabytes at each poll).
    size_t Received(int index) const {
        size_t n = 0;
        for (const NetEvent& e : events) n += e.Type() == 3 && e.Num("id") == index ? 1 : 0;
        return n;
    }
    // The client's three packets of 5,000,000 bytes arrived whole, none refused and no peer dropped.
    void ExpectTakenWhole(const PacedPeer& client) {
        ASSERT_TRUE(PumpUntil([&] { return Received(client.index) == 3 || Dropped(client.index); }))
            << console.DebugLog();
        EXPECT_FALSE(Dropped(client.index)) << console.DebugLog();
        ASSERT_EQ(DataFrom(client.index).size(), 3u);
        const std::string sent(5000000, char('a' + client.index % 26));
        for (const std::string& packet : DataFrom(client.index)) EXPECT_TRUE(packet == sent);
        EXPECT_EQ(console.DebugLog().find("the receive memory is used up"), std::string::npos) << console.DebugLog();
        EXPECT_EQ(console.DebugLog().find("Dropped"), std::string::npos) << console.DebugLog();
    }
    // A lobby where every player once sent a level: sixty-three peers that each
    // send one packet of 1,032,192 bytes (their buffers grow to 1 MiB) and then
    // the bytes after(i), which stay pending. {handle, table index} of each.
    const std::string level = std::string(1032192, 'q');
    std::vector<std::pair<int, int>> Lobby(int port, const std::function<std::string(int)>& after) {
        std::vector<std::pair<int, int>> peers;
        for (int i = 0; i < 63; ++i) {
            const auto [fd, index] = LogIn(port);
            EXPECT_GE(fd, 0);
            const std::string pending = after(i);
            if (fd < 0 || !Push(fd, CutFrame(level, uint32_t(level.size())) + pending)) break;
            EXPECT_TRUE(PumpUntil([&, index = index] {
                return Received(index) == 1 && g_NetSockets[index].socket->receivedCount == int64_t(pending.size());
            })) << console.DebugLog();
            for (NetEvent& e : events) e.bytes.clear();  // (the test keeps none of the megabytes)
            peers.push_back({fd, index});
        }
        return peers;
    }
};

// Packets that each come just in time (400,000 bytes over 30 seconds: no
// packet is ever older than the stall time) but slowly taken together: the
// peer is dropped within its third packet, while a peer sending the same
// packets at a normal pace, one each 30 seconds, keeps its link.
TEST_F(PacedPeers, PacketsEachOnTimeButSlowTakenTogetherDropTheirPeer) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 8.0}), 0);
    std::vector<PacedPeer> peers = {Join(port, 400000, 400012 / 30 + 1)};
    ASSERT_GE(peers[0].fd, 0);
    PacedPeer steady = Join(port, 400000, 400012);
    ASSERT_GE(steady.fd, 0);
    int seconds = 0;
    for (; seconds < 180 && !Dropped(peers[0].index); ++seconds) {
        std::vector<PacedPeer> now = peers;
        if (seconds % 30 == 0) now.push_back(steady);  // a whole packet at once, then nothing
        Second(now);
        peers[0] = now[0];
    }
    EXPECT_TRUE(Dropped(peers[0].index)) << console.DebugLog();
    // Its slack (30 s of stall and 32 s for the largest packet) gone at about 23 s a packet.
    EXPECT_GE(DataFrom(peers[0].index).size(), 2u);
    EXPECT_LE(DataFrom(peers[0].index).size(), 3u);
    EXPECT_LT(seconds, 100);
    EXPECT_NE(console.DebugLog().find("its packets came at less than 524288 bytes a second taken together"),
              std::string::npos)
        << console.DebugLog();
    EXPECT_EQ(console.DebugLog().find("its packet came at"), std::string::npos);
    EXPECT_EQ(console.DebugLog().find("made no progress"), std::string::npos);
    EXPECT_TRUE(ClosedByServer(peers[0].fd));
    EXPECT_FALSE(Dropped(steady.index));
    EXPECT_EQ(DataFrom(steady.index).size(), size_t((seconds + 29) / 30));
}

// Sixteen peers each keeping a packet of 4,000,000 bytes going just in time
// (111,112 bytes a second: 36 s for a packet that may take 37.6) hold nearly
// all of the 64 MiB, every one within its share; a well-behaved client's
// packets of 5,000,000 bytes, each sent in two seconds, are taken whole all
// the same: peers behind the rate across their packets give way first. The
// receive memory stays within its limit throughout.
TEST_F(PacedPeers, PeersBehindTheRateGiveWayToAWellBehavedClientsPackets) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 32.0}), 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    std::vector<PacedPeer> peers;
    for (int i = 0; i < 16; ++i) {
        peers.push_back(Join(port, 4000000, 111112));
        ASSERT_GE(peers.back().fd, 0);
    }
    PacedPeer client = Join(port, 5000000, 2500006);
    ASSERT_GE(client.fd, 0);
    int64_t most = 0;
    for (int second = 1; second <= 30; ++second) {
        std::vector<PacedPeer> now = peers;
        // Three packets, from the 23rd second on, each in two seconds.
        if (second >= 23 && second < 29) now.push_back(client);
        Second(now);
        for (size_t k = 0; k < peers.size(); ++k) peers[k] = now[k];
        if (now.size() > peers.size()) client = now.back();
        most = std::max(most, Net_ReceiveBytesHeld());
        if (second == 22) {
            EXPECT_GT(Net_ReceiveBytesHeld() - idle, NET_RECEIVE_TOTAL_BYTES - (4 << 20));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return DataFrom(client.index).size() == 3 || Dropped(client.index); }))
        << console.DebugLog();
    EXPECT_FALSE(Dropped(client.index)) << console.DebugLog();
    ASSERT_EQ(DataFrom(client.index).size(), 3u);
    const std::string sent(5000000, char('a' + client.index % 26));
    for (const std::string& packet : DataFrom(client.index)) EXPECT_TRUE(packet == sent);
    size_t gaveWay = 0;
    for (const PacedPeer& p : peers) gaveWay += Dropped(p.index) ? 1 : 0;
    EXPECT_GE(gaveWay, 1u);
    EXPECT_LE(gaveWay, 3u);
    EXPECT_NE(console.DebugLog().find(
                  "its packets came slower than the rate asked for while the receive memory was used up"),
              std::string::npos)
        << console.DebugLog();
    EXPECT_LE(most, NET_RECEIVE_TOTAL_BYTES);
}

// Sixty-three peers that each sent one packet of 1,032,192 bytes and then say
// nothing (a lobby where every player once sent a level): their buffers, grown
// to 1 MiB, take up nearly all of the 64 MiB, yet they hold no unfinished
// packet. A well-behaved client's packets of 5,000,000 bytes are all taken
// whole, no quiet peer loses its link, and a quiet peer's next packet comes
// whole as well. The receive memory stays within its limit throughout.
TEST_F(PacedPeers, QuietPeersLeaveTheReceiveMemoryToThoseWhoSend) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 80.0}), 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    const std::string levelPacket = CutFrame(level, uint32_t(level.size()));
    const std::vector<std::pair<int, int>> quiet = Lobby(port, [](int) { return std::string(); });  // {handle, table index}
    ASSERT_EQ(quiet.size(), 63u);
    EXPECT_GT(Net_ReceiveBytesHeld() - idle, 63 * int64_t(level.size()));

    PacedPeer client = Join(port, 5000000, 2500006);
    ASSERT_GE(client.fd, 0);
    int64_t most = 0;
    for (int second = 0; second < 6; ++second) {
        std::vector<PacedPeer> now = {client};
        Second(now);
        client = now[0];
        most = std::max(most, Net_ReceiveBytesHeld());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTakenWhole(client));
    EXPECT_LE(most, NET_RECEIVE_TOTAL_BYTES);

    // A quiet peer whose buffer was taken back speaks again: its buffer grows anew.
    const auto taken = std::find_if(quiet.begin(), quiet.end(), [](const std::pair<int, int>& q) {
        return int64_t(g_NetSockets[q.second].socket->receiveBuffer.size()) < NET_RECEIVE_SMALL_BYTES;
    });
    ASSERT_NE(taken, quiet.end());
    ASSERT_TRUE(Push(taken->first, levelPacket));
    ASSERT_TRUE(PumpUntil([&] { return Received(taken->second) == 2; })) << console.DebugLog();
    EXPECT_TRUE(DataFrom(taken->second)[1] == level);
    for (const auto& q : quiet) EXPECT_FALSE(Dropped(q.second));
    EXPECT_LE(Net_ReceiveBytesHeld(), NET_RECEIVE_TOTAL_BYTES);
}

// The same lobby, where each peer keeps the start of its next packet pending
// (the first byte of its header, or all of the header and a byte of the
// packet) and every 20 seconds finishes that packet of 4 bytes and sends as
// much of the next: no rule drops them (each packet comes well within the
// stall time), and their buffers, kept at 1 MiB from their levels, hold more
// than those bytes need. What they hold beyond it is taken back: a
// well-behaved client's packets of 5,000,000 bytes are all taken whole, the
// peers' pending bytes survive (their next packets come whole), no peer loses
// its link, and the receive memory stays within its limit throughout.
class PendingPeers : public PacedPeers, public ::testing::WithParamInterface<int> {};

TEST_P(PendingPeers, HoldNoMoreOfTheReceiveMemoryThanTheirPendingBytesNeed) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 80.0}), 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    const std::string ping = CutFrame("ping", 4);
    const int pending = GetParam();
    const std::vector<std::pair<int, int>> lobby = Lobby(port, [&](int) { return ping.substr(0, pending); });
    ASSERT_EQ(lobby.size(), 63u);
    EXPECT_GT(Net_ReceiveBytesHeld() - idle, 63 * int64_t(level.size()));
    // Each finishes its packet of 4 bytes, which comes, with as much of the next pending.
    auto pingAll = [&](size_t packets) {
        for (const auto& p : lobby) ASSERT_TRUE(Push(p.first, ping.substr(pending) + ping.substr(0, pending)));
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : lobby)
                if (Received(p.second) != packets || g_NetSockets[p.second].socket->receivedCount != pending) return false;
            return true;
        })) << console.DebugLog();
    };

    PacedPeer client = Join(port, 5000000, 2500006);
    ASSERT_GE(client.fd, 0);
    int64_t most = 0;
    for (int second = 1; second <= 40; ++second) {
        // Three packets, from the 21st second on, each in two seconds.
        std::vector<PacedPeer> now;
        if (second > 20 && second <= 26) now.push_back(client);
        Second(now);
        if (!now.empty()) client = now[0];
        if (second % 20 == 0) {
            ASSERT_NO_FATAL_FAILURE(pingAll(size_t(1 + second / 20)));
        }
        most = std::max(most, Net_ReceiveBytesHeld());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTakenWhole(client));
    for (const auto& p : lobby) {
        const std::vector<std::string> got = DataFrom(p.second);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], "ping");
        EXPECT_EQ(got[2], "ping");
    }
    EXPECT_LE(most, NET_RECEIVE_TOTAL_BYTES);
}
INSTANTIATE_TEST_SUITE_P(OfTheirNextPacket, PendingPeers, ::testing::Values(1, int(FRAME_HEADER_SIZE) + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("AByteOfTheHeader")
                                                    : std::string("TheHeaderAndAByte");
                         });

// The same pace is asked of a server the game connected to: a packet it keeps
// going with a byte now and then ends the game's connection, and the memory the
// packet held comes back.
TEST_F(StreamCutTest, AServerThatTricklesAPacketToTheGameLosesTheConnection) {
    g_NetPacketStallTimeout = 1000;
    g_NetPacketMinRate = 1 << 20;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    fds.push_back(listener);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int64_t idle = Net_ReceiveBytesHeld();
    const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect_raw", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(ntohs(a.sin_port))}), 0);
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    fds.push_back(server);
    ASSERT_TRUE(Push(server, CutFrame(std::string(300000, 'h'), 1000000)));
    ASSERT_TRUE(PumpUntil([&] { return g_NetSockets[s].socket->receivedCount == 300012; }));
    EXPECT_GT(Net_ReceiveBytesHeld() - idle, 300000);
    // One byte every tenth of a second, for at most five seconds, until the game's side closes.
    auto closedNow = [&] {
        char c;
        const ssize_t k = ::recv(server, &c, 1, MSG_DONTWAIT);
        return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    };
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
        ::send(server, "h", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        PumpUntil(closedNow, 0.1);
        closed = closedNow();
    }
    EXPECT_TRUE(closed) << console.DebugLog();
    EXPECT_EQ(DataFrom(s).size(), 0u);
    EXPECT_NE(console.DebugLog().find("Dropped peer 127.0.0.1: its packet came at less than 1048576 bytes a second"),
              std::string::npos)
        << console.DebugLog();
    EXPECT_LE(Net_ReceiveBytesHeld(), idle + 64 * 1024);
}

// A raw server drops a client that sent and was sent nothing for the stated
// time, and keeps those that talk either way. An accepted client that
// vanished without a word (no close reaches the server) is noticed by TCP
// keep-alive.
TEST_F(StreamCutTest, RawServersDropIdleAndVanishedPeers) {
    g_NetRawIdleTimeout = 1000;
    g_NetKeepAliveIdle = 1;
    g_NetKeepAliveInterval = 1;
    g_NetKeepAliveCount = 1;
    const int port = FreePort();
    const int server = int(Real("network_create_server_raw", nullptr, nullptr, {0.0, double(port), 8.0}));
    ASSERT_GE(server, 0);
    auto accept = [&](int fd) {
        const size_t before = Count(1);
        return fd >= 0 && PumpUntil([&] { return Count(1) > before; }) ? events.back().Num("socket") : -1;
    };
    const int quiet = Open(port), talker = Open(port), listener = Open(port);
    const int quietIndex = accept(quiet), talkerIndex = accept(talker), listenerIndex = accept(listener);
    ASSERT_GE(quietIndex, 0);
    ASSERT_GE(talkerIndex, 0);
    ASSERT_GE(listenerIndex, 0);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(g_NetSockets[quietIndex].socket->handle, SOL_SOCKET, SO_KEEPALIVE, &value, &length), 0);
    EXPECT_EQ(value, 1);
    const int32_t tick = BufferOf("t");
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Push(talker, "t"));
        Real("network_send_raw", nullptr, nullptr, {double(listenerIndex), double(tick), 1.0});
        PumpUntil([] { return false; }, 0.2);
    }
    EXPECT_TRUE(Dropped(quietIndex));
    EXPECT_TRUE(ClosedByServer(quiet));
    EXPECT_FALSE(Dropped(talkerIndex));
    EXPECT_FALSE(Dropped(listenerIndex));
    EXPECT_EQ(Pull(listener, 10), std::string(10, 't'));
    EXPECT_NE(console.DebugLog().find("idle for 1000 ms"), std::string::npos);

    // A peer that vanishes: its socket is closed in repair mode, which sends
    // nothing, so only a keep-alive probe (answered with a reset) reveals it.
    g_NetRawIdleTimeout = 600000;
    const int ghost = Open(port);
    const int ghostIndex = accept(ghost);
    ASSERT_GE(ghostIndex, 0);
    const int repair = 1;
    if (::setsockopt(ghost, IPPROTO_TCP, TCP_REPAIR, &repair, sizeof repair) != 0)
        GTEST_SKIP() << "closing a socket without a word needs CAP_NET_ADMIN";
    fds.erase(std::find(fds.begin(), fds.end(), ghost));
    ::close(ghost);
    ASSERT_TRUE(PumpUntil([&] { return Dropped(ghostIndex); }, 8)) << console.DebugLog();
}

}  // namespace
