// Sockets, servers and the greeting, framing and the Networking event, on
// loopback: in-process pairs, and a Python peer that checks the bytes on the
// wire.
#include "NetFixture.h"

#include <poll.h>

#include <cstdio>

#include "net/Net_Server.h"
#include "net/Net_Socket.h"

namespace {

class SocketTest : public NetWorld {};

TEST_F(SocketTest, FramedServerAndClientInOneProcess) {
    const int port = FreePort();
    const int server = int(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 4.0}));
    ASSERT_GE(server, 0);
    const int client = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_GE(client, 0);
    // The server's connect event fires while network_connect waits for the greeting's end.
    EXPECT_EQ(Real("network_connect", nullptr, nullptr, {double(client), std::string("localhost"), double(port)}), 0);
    const NetEvent* connected = Find(1);
    ASSERT_NE(connected, nullptr);
    const int accepted = connected->Num("socket");
    EXPECT_EQ(connected->Num("id"), server);
    EXPECT_EQ(connected->Num("port"), port);
    EXPECT_EQ(connected->keys.at("ip"), "127.0.0.1");
    EXPECT_NE(accepted, client);

    // Two packets sent together arrive as two events; an empty one as size 0.
    const int32_t a = BufferOf("hello");
    const int32_t b = BufferOf("");
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(client), double(a), 5.0}), 17);
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(client), double(b), 0.0}), 12);
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 2; }));
    EXPECT_EQ(Find(3)->bytes, "hello");
    EXPECT_EQ(Find(3)->Num("id"), accepted);
    EXPECT_EQ(Find(3)->Num("port"), port);
    EXPECT_EQ(events.back().Num("size"), 0);
    // The map holds only the last event's keys.
    EXPECT_EQ(events.back().keys.count("socket"), 0u);

    // Back from the server to the client's own index; a size past the buffer sends the buffer only.
    const int32_t big = BufferOf(std::string(70000, 'z'));
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {double(accepted), double(big), 1e6}), 70012);
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 3; }));
    EXPECT_EQ(events.back().Num("id"), client);
    EXPECT_EQ(events.back().bytes, std::string(70000, 'z'));

    // The client goes: one disconnect event naming the index the connect gave.
    Real("network_destroy", nullptr, nullptr, {double(client)});
    ASSERT_TRUE(PumpUntil([&] { return Find(2) != nullptr; }));
    EXPECT_EQ(Find(2)->Num("socket"), accepted);
    EXPECT_FALSE(g_NetSockets[accepted].inUse);
}

TEST_F(SocketTest, PythonPeerSeesTheGreetingFramesAndTheRefusal) {
    const int port = FreePort();
    const int server = int(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 1.0}));
    ASSERT_GE(server, 0);
    const int32_t reply = BufferOf("to-python");
    onEvent = [&](const NetEvent& e) {
        if (e.Type() == 1) Real("network_send_packet", nullptr, nullptr, {double(e.Num("socket")), double(reply), 9.0});
    };
    PythonPeer peer("framed_peer.py", GreetingPeerArguments(port, "greet"));
    ASSERT_TRUE(PumpUntil([&] { return peer.Said("DONE") || peer.done; }, 20)) << peer.Output();
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
    const std::string out = peer.Output();
    EXPECT_NE(out.find("GREETING OK"), std::string::npos) << out;
    EXPECT_NE(out.find("ACK OK"), std::string::npos) << out;
    EXPECT_NE(out.find("HEADER DEADC0DE 12 9"), std::string::npos) << out;
    EXPECT_NE(out.find("FRAME to-python"), std::string::npos) << out;
    EXPECT_NE(out.find("BYE OK"), std::string::npos) << out;
    EXPECT_EQ(Find(3)->bytes, "from-python");
    EXPECT_EQ(Count(1), 1u);  // the refused client never logged in
    EXPECT_NE(console.DebugLog().find("Client Refused: 127.0.0.1"), std::string::npos);
    Real("network_destroy", nullptr, nullptr, {double(server)});
    Network_DestroyAll();
    peer.Join();
}

TEST_F(SocketTest, BadHeadersCloseTheLinkAndTheServerServesOthers) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 8.0}), 0);
    const int client = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(client), std::string("127.0.0.1"), double(port)}), 0);
    for (const char* mode : {"huge", "short", "cut"}) {
        SCOPED_TRACE(mode);
        events.clear();
        PythonPeer peer("framed_peer.py", GreetingPeerArguments(port, mode));
        ASSERT_TRUE(PumpUntil([&] { return bool(peer.done); }, 20)) << peer.Output();
        EXPECT_TRUE(peer.Said("CLOSED")) << peer.Output();
        // It had logged in, so its going is an event; no data event came of the bad packet.
        ASSERT_TRUE(PumpUntil([&] { return Find(2) != nullptr; }));
        EXPECT_EQ(Count(3), 0u);
        EXPECT_FALSE(g_NetSockets[Find(2)->Num("socket")].inUse);
        // The logged-in client is still served.
        const int32_t b = BufferOf("still here");
        Real("network_send_packet", nullptr, nullptr, {double(client), double(b), 10.0});
        ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
        EXPECT_EQ(Find(3)->bytes, "still here");
    }
    EXPECT_NE(console.DebugLog().find("Refused packet"), std::string::npos);
}

// A client that resets its connection before the server greets it: the
// greeting cannot be sent, so its table entry and its place under the
// server's client limit come back at once.
TEST_F(SocketTest, AGreetingThatCannotBeSentFreesTheEntryAndThePlace) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 1.0}), 0);
    auto inUse = [] {
        int n = 0;
        for (int i = 0; i < NET_SOCKET_SLOTS; ++i) n += g_NetSockets[i].inUse ? 1 : 0;
        return n;
    };
    const int before = inUse();
    const int gone = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(gone, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const linger reset{1, 0};
    ::setsockopt(gone, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(gone);  // a reset, before the server has accepted it
    ASSERT_TRUE(PumpUntil([&] { return console.DebugLog().find("send error") != std::string::npos; }, 5))
        << console.DebugLog();
    EXPECT_EQ(inUse(), before);
    EXPECT_EQ(Count(1), 0u);
    // The limit of one client is not used up: a client logs in and is served.
    const int client = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(client), std::string("127.0.0.1"), double(port)}), 0);
    ASSERT_NE(Find(1), nullptr);
    EXPECT_EQ(console.DebugLog().find("Client Refused"), std::string::npos);
}

TEST_F(SocketTest, LoginFailureAndRawServer) {
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 8.0}), 0);
    // A raw client answering the greeting with a wrong second word is dropped without an event.
    const int raw = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect_raw", nullptr, nullptr, {double(raw), std::string("127.0.0.1"), double(port)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));  // the greeting, as raw data
    EXPECT_EQ(Find(3)->bytes, std::string(NET_GREETING, 18));
    uint8_t answer[16];
    Net_WriteU32(answer, NET_CLIENT_WORD_1);
    Net_WriteU32(answer + 4, 12345);
    Net_WriteU32(answer + 8, 16);
    Net_WriteU32(answer + 12, 0);
    const int32_t b = BufferOf(std::string(reinterpret_cast<char*>(answer), 16));
    EXPECT_EQ(Real("network_send_raw", nullptr, nullptr, {double(raw), double(b), 16.0}), 16);
    ASSERT_TRUE(PumpUntil([&] { return console.DebugLog().find("ERROR: login failed") != std::string::npos; }));
    PumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(Count(1), 0u);
    EXPECT_EQ(Count(2), 0u);

    // A raw server fires its connect event at accept and passes bytes as they come.
    const int rawPort = FreePort();
    const int rawServer = int(Real("network_create_server_raw", nullptr, nullptr, {0.0, double(rawPort), 2.0}));
    const int c = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    events.clear();
    ASSERT_EQ(Real("network_connect_raw", nullptr, nullptr, {double(c), std::string("127.0.0.1"), double(rawPort)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Find(1) != nullptr; }));
    EXPECT_EQ(Find(1)->Num("id"), rawServer);
    const int32_t text = BufferOf("plain bytes");
    EXPECT_EQ(Real("network_send_raw", nullptr, nullptr, {double(c), double(text), 11.0}), 11);
    ASSERT_TRUE(PumpUntil([&] { return Find(3) != nullptr; }));
    EXPECT_EQ(Find(3)->bytes, "plain bytes");
}

TEST_F(SocketTest, ConnectFailuresAndNonBlockingConnects) {
    const int closedPort = FreePort();
    // A refused blocking connect is a failure and leaves the socket without a handle.
    const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    EXPECT_LT(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(closedPort)}), 0);
    EXPECT_EQ(g_NetSockets[s].socket->handle, -1);
    EXPECT_LT(Real("network_connect_raw", nullptr, nullptr, {double(s), std::string(""), double(closedPort)}), 0);

    // Non-blocking: a refused connect ends with its event (or fails at once), never hangs.
    Real("network_set_config", nullptr, nullptr, {1.0, 1.0});
    const double r = Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(closedPort)});
    if (r == 0) {
        ASSERT_TRUE(PumpUntil([&] { return Find(4) != nullptr; }, 5));
        EXPECT_EQ(Find(4)->Num("succeeded"), 0);
        EXPECT_EQ(Find(4)->Num("socket"), s);
    } else {
        EXPECT_LT(r, 0);
    }

    // And one that reaches a framed server ends with success once the greeting is done.
    events.clear();
    const int port = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(port), 8.0}), 0);
    EXPECT_EQ(Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Find(4) != nullptr; }));
    EXPECT_EQ(Find(4)->Num("succeeded"), 1);
    EXPECT_EQ(Find(4)->Num("port"), port);
    EXPECT_EQ(Find(4)->keys.at("ip"), "127.0.0.1");
    EXPECT_NE(Find(1), nullptr);
}

TEST_F(SocketTest, UdpServerAndDatagrams) {
    const int port = FreePort(true);
    const int server = int(Real("network_create_server", nullptr, nullptr, {1.0, double(port), 8.0}));
    ASSERT_GE(server, 0);
    const int s = int(Real("network_create_socket", nullptr, nullptr, {1.0}));
    const int32_t b = BufferOf("datagram");
    EXPECT_EQ(Real("network_send_udp", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port), double(b), 8.0}), 20);
    EXPECT_EQ(Real("network_send_udp_raw", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port), double(b), 8.0}), 8);
    // A framed header that declares more than the datagram holds is dropped.
    uint8_t lying[20];
    Net_WriteU32(lying, FRAME_MAGIC);
    Net_WriteU32(lying + 4, 12);
    Net_WriteU32(lying + 8, 1000);
    const int32_t l = BufferOf(std::string(reinterpret_cast<char*>(lying), 20));
    Real("network_send_udp_raw", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port), double(l), 20.0});
    Real("network_send_udp_raw", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(port), double(b), 4.0});
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 3; }));
    PumpUntil([] { return false; }, 0.1);
    ASSERT_EQ(Count(3), 3u);
    EXPECT_EQ(events[0].bytes, "datagram");
    EXPECT_EQ(events[1].bytes, "datagram");
    EXPECT_EQ(events[2].bytes, "data");
    EXPECT_EQ(events[0].Num("id"), server);
    EXPECT_EQ(events[0].keys.at("ip"), "127.0.0.1");
    EXPECT_NE(events[0].Num("port"), port);  // the sender's
    // An unresolvable host is a failure, not a count.
    EXPECT_LT(Real("network_send_udp", nullptr, nullptr, {double(s), std::string(""), double(port), double(b), 8.0}), 0);
}

// A size past the buffer sends the buffer's bytes and no more; a negative one sends nothing.
TEST_F(SocketTest, SendsTakeAtMostTheBuffersBytes) {
    const int port = FreePort(true);
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {1.0, double(port), 8.0}), 0);
    const int udp = int(Real("network_create_socket", nullptr, nullptr, {1.0}));
    const int rawPort = FreePort();
    ASSERT_GE(Real("network_create_server_raw", nullptr, nullptr, {0.0, double(rawPort), 2.0}), 0);
    const int tcp = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect_raw", nullptr, nullptr, {double(tcp), std::string("127.0.0.1"), double(rawPort)}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Find(1) != nullptr; }));
    const int32_t b = BufferOf("12345678");
    struct Case {
        const char* name;
        bool datagram;
        double size, answer;
        const char* arrives;  // nullptr: nothing is sent
    } cases[] = {
        {"network_send_udp", true, 1e6, 20, "12345678"},  // header and payload
        {"network_send_udp", true, 3, 15, "123"},
        {"network_send_udp_raw", true, 1e6, 8, "12345678"},
        {"network_send_raw", false, 1e6, 8, "12345678"},
        {"network_send_udp", true, -5, -1, nullptr},
        {"network_send_udp_raw", true, -5, -1, nullptr},
        {"network_send_raw", false, -5, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        events.clear();
        const double answer =
            c.datagram ? Real(c.name, nullptr, nullptr, {double(udp), std::string("127.0.0.1"), double(port), double(b), c.size})
                       : Real(c.name, nullptr, nullptr, {double(tcp), double(b), c.size});
        EXPECT_EQ(answer, c.answer);
        if (c.arrives != nullptr) {
            ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
            EXPECT_EQ(Find(3)->bytes, c.arrives);
        }
        PumpUntil([] { return false; }, 0.05);
        EXPECT_EQ(Count(3), c.arrives != nullptr ? 1u : 0u);
    }
}

TEST_F(SocketTest, BuiltinMisuse) {
    const int32_t b = BufferOf("x");
    EXPECT_EQ(Real("network_send_packet", nullptr, nullptr, {5.0, double(b), 1.0}), -1);
    EXPECT_EQ(Real("network_send_raw", nullptr, nullptr, {-1.0, double(b), 1.0}), -1);
    EXPECT_EQ(Real("network_send_broadcast", nullptr, nullptr, {0.0, 1.0, 999.0, 1.0}), -1);
    EXPECT_NE(console.Errors().find("Illegal Buffer ID"), std::string::npos);
    EXPECT_EQ(Real("network_set_config", nullptr, nullptr, {9.0, 1.0}), -1);
    EXPECT_NE(console.Errors().find("network_set_config : unknown parameter"), std::string::npos);
    EXPECT_EQ(Real("network_create_server", nullptr, nullptr, {0.0, 1.0, 1015.0}), -1);
    EXPECT_NE(console.Errors().find("must be less than 1014"), std::string::npos);
    EXPECT_EQ(Real("network_connect", nullptr, nullptr, {3.0, std::string("127.0.0.1"), 1.0}), 0);
    EXPECT_NE(console.Errors().find("Illegal socket index"), std::string::npos);
    TypedValue r = TypedValue_Undefined();
    builtincall::Call(r, "network_resolve", nullptr, nullptr, {std::string("localhost")});
    EXPECT_STREQ(TypedValue_StringText(r), "127.0.0.1");
    TypedValue_Free(r);
    // The table holds 1024 entries.
    for (int i = 0; i < NET_SOCKET_SLOTS; ++i) ASSERT_EQ(Real("network_create_socket", nullptr, nullptr, {0.0}), i);
    EXPECT_EQ(Real("network_create_socket", nullptr, nullptr, {0.0}), -1);
    EXPECT_NE(console.Errors().find("Cannot allocate any more sockets"), std::string::npos);
}

}  // namespace

namespace {

// A loopback listener that accepts every connection and closes it at once,
// without a word, on a thread of its own (a blocking connect waits on the
// game's thread).
class ClosingListener {
public:
    ClosingListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        ::listen(fd, 8);
        thread = std::thread([this] {
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0) continue;
                ::close(c);
                ++closed;
            }
        });
    }
    ~ClosingListener() {
        stop = true;
        thread.join();
        ::close(fd);
    }
    int port = 0;
    std::atomic<int> closed{0};

private:
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Log lines that contain the text.
size_t LinesWith(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

}  // namespace

// A peer that closes the link before it has greeted the client (a listener
// that accepts and closes, a full server that refuses): the connect fails at
// once, not at the end of the connect timeout. A non-blocking one ends with its
// event ("succeeded" 0) and one log line, whichever way it was closed.
TEST_F(SocketTest, AClosedLinkBeforeTheGreetingFailsTheConnectAtOnce) {
    ClosingListener closing;
    const int fullPort = FreePort();
    ASSERT_GE(Real("network_create_server", nullptr, nullptr, {0.0, double(fullPort), 1.0}), 0);
    const int first = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
    ASSERT_EQ(Real("network_connect", nullptr, nullptr, {double(first), std::string("127.0.0.1"), double(fullPort)}), 0);
    struct Case {
        const char* name;
        int port;
        bool nonBlocking;
    } cases[] = {{"accepts and closes", closing.port, true},
                 {"full server", fullPort, true},
                 {"accepts and closes, blocking", closing.port, false},
                 {"full server, blocking", fullPort, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Real("network_set_config", nullptr, nullptr, {1.0, c.nonBlocking ? 1.0 : 0.0});
        const int s = int(Real("network_create_socket", nullptr, nullptr, {0.0}));
        const size_t logBefore = console.DebugLog().size();
        const auto start = std::chrono::steady_clock::now();
        const int closedBefore = closing.closed;
        const double r = Real("network_connect", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(c.port)});
        if (c.nonBlocking) {
            ASSERT_EQ(r, 0);
            // (The listener's close is let in before the client's first poll, so that no poll finds the
            // link still open: those would log that they wait.)
            if (c.port == closing.port)
                for (int i = 0; i < 2000 && closing.closed == closedBefore; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(PumpUntil([&] { return Find(4) != nullptr; }, 5)) << console.DebugLog().substr(logBefore, 2000);
            EXPECT_EQ(Find(4)->Num("succeeded"), 0);
            EXPECT_EQ(Find(4)->Num("socket"), s);
            EXPECT_EQ(Count(4), 1u);
            const std::string log = console.DebugLog().substr(logBefore);
            EXPECT_EQ(LinesWith(log, "closed the connection"), 1u) << log;
            EXPECT_EQ(LinesWith(log, "handshake wait"), 1u) << log;
            // The event came of the close, and the socket has no handle: nothing more happens.
            PumpUntil([] { return false; }, 0.2);
            EXPECT_EQ(Count(4), 1u);
            EXPECT_EQ(g_NetSockets[s].socket->handle, -1);
        } else {
            EXPECT_LT(r, 0);
            EXPECT_EQ(g_NetSockets[s].socket->handle, -1);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        Real("network_destroy", nullptr, nullptr, {double(s)});
    }
    // The full server still serves its client.
    EXPECT_NE(console.DebugLog().find("Client Refused: 127.0.0.1"), std::string::npos);
    EXPECT_EQ(Count(2), 0u);
}
