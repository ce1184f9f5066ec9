// Reliable UDP against a Python peer that drops the first copy, and the
// bookkeeping that ends with the socket.
#include "NetFixture.h"

#include "core/Common_Hash.h"
#include "net/Net_Socket.h"

namespace {

class ReliableUdpTest : public NetWorld {};

TEST_F(ReliableUdpTest, ResentUntilThePeerItWentToAcknowledges) {
    const int own = FreePort(true);
    const int peerPort = FreePort(true);
    const int s = int(Real("network_create_socket_ext", nullptr, nullptr, {1.0, double(own)}));
    ASSERT_GE(s, 0);
    ASSERT_EQ(Real("network_set_config", nullptr, nullptr, {2.0, double(s)}), 0);
    PythonPeer peer("rudp_peer.py", std::to_string(peerPort) + " " + std::to_string(own));
    ASSERT_TRUE(PumpUntil([&] { return peer.Said("READY") || peer.done; }, 10));
    const int32_t b = BufferOf("ping");
    // The payload's size, not the datagram's.
    EXPECT_EQ(Real("network_send_udp", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(peerPort), double(b), 4.0}), 4);
    EXPECT_EQ(ReliableUdp_PendingCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return bool(peer.done); }, 25)) << peer.Output();
    const std::string out = peer.Output();
    EXPECT_NE(out.find("CRC OK"), std::string::npos) << out;
    EXPECT_NE(out.find("KIND 1 PAYLOAD ping"), std::string::npos) << out;
    // The stranger's acknowledgement did not count: the datagram came again.
    EXPECT_NE(out.find("RESENT SAME after 3"), std::string::npos) << out;
    EXPECT_NE(out.find("ACKED 77"), std::string::npos) << out;
    EXPECT_NE(out.find("NO ACK OF ACK"), std::string::npos) << out;
    EXPECT_EQ(out.find("RESENT AGAIN"), std::string::npos) << out;
    EXPECT_EQ(ReliableUdp_PendingCount(), 0);
    // The peer's datagram sent twice is delivered once, from offset 12.
    ASSERT_EQ(Count(3), 1u);
    EXPECT_EQ(Find(3)->bytes, "pong");
    EXPECT_NE(console.DebugLog().find("Already received packet 77 from 127.0.0.1"), std::string::npos);
    // The peer that sent it is known (for its acknowledgements) until the socket goes.
    EXPECT_EQ(ReliableUdp_PeerCount(), 1);
    Real("network_destroy", nullptr, nullptr, {double(s)});
    EXPECT_EQ(ReliableUdp_PeerCount(), 0);
}

TEST_F(ReliableUdpTest, DamagedDatagramsAreDroppedAndDestroyedSocketsForgotten) {
    const int own = FreePort(true);
    const int s = int(Real("network_create_socket_ext", nullptr, nullptr, {1.0, double(own)}));
    Real("network_set_config", nullptr, nullptr, {2.0, double(s)});
    const int other = int(Real("network_create_socket", nullptr, nullptr, {1.0}));
    // Damaged, unknown kind, too short: dropped with their log lines.
    std::string damaged(16, '\0');
    damaged[4] = 1;
    const int32_t d = BufferOf(damaged);
    std::string unknown(12, '\0');
    unknown[4] = 7;
    const uint32_t crc = CRC32_Bytes(unknown.data() + 4, 8);
    Net_WriteU32(reinterpret_cast<uint8_t*>(unknown.data()), crc);
    const int32_t u = BufferOf(unknown);
    std::string plain(10, '\0');
    plain[8] = 'h';
    plain[9] = 'i';
    Net_WriteU32(reinterpret_cast<uint8_t*>(plain.data()), CRC32_Bytes(plain.data() + 4, 6));
    const int32_t p = BufferOf(plain);
    for (int32_t buffer : {d, u, p})
        Real("network_send_udp_raw", nullptr, nullptr,
             {double(other), std::string("127.0.0.1"), double(own), double(buffer), double(GetBufferFromIndex(buffer)->size)});
    ASSERT_TRUE(PumpUntil([&] { return Count(3) == 1; }));
    PumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(Count(3), 1u);
    EXPECT_EQ(Find(3)->bytes, "hi");  // kind 0: from offset 8, no id
    EXPECT_NE(console.DebugLog().find("RELY: crc on incoming packet from 127.0.0.1"), std::string::npos);
    EXPECT_NE(console.DebugLog().find("(unknown type).  discarding!"), std::string::npos);

    // Datagrams waiting for an acknowledgement go with their socket.
    const int32_t b = BufferOf("lost");
    const int nobody = FreePort(true);
    Real("network_send_udp", nullptr, nullptr, {double(s), std::string("127.0.0.1"), double(nobody), double(b), 4.0});
    EXPECT_EQ(ReliableUdp_PendingCount(), 1);
    Real("network_destroy", nullptr, nullptr, {double(s)});
    EXPECT_EQ(ReliableUdp_PendingCount(), 0);
}

}  // namespace
