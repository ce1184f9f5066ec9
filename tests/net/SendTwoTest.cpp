// Sending a header and its payload as two pieces: a send that stops part-way
// (a small send buffer, a send time-out and a reader that starts late) goes
// on from the exact byte where the short write ended.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/net/Platform_Socket.h"

namespace {

TEST(SocketSendTwo, ShortWritesGoOnWhereTheyStopped) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    timeval timeout{0, 20000};  // each blocked send gives up after 20 ms with what it sent
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    std::vector<uint8_t> header(12), payload(1 << 20);
    for (size_t i = 0; i < header.size(); ++i) header[i] = uint8_t(200 + i);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 31 + (i >> 9));
    std::vector<uint8_t> received;
    std::thread reader([&] {
        // The first send times out part-way; the reader is back before the next one gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
        uint8_t chunk[3000];
        while (received.size() < header.size() + payload.size()) {
            const ssize_t n = ::recv(pair[1], chunk, sizeof chunk, 0);
            if (n <= 0) break;
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    int64_t total = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A send that times out with nothing sent fails; the caller goes on from what was sent.
    while (total < int64_t(header.size() + payload.size()) && std::chrono::steady_clock::now() < end) {
        const int64_t headerLeft = std::max<int64_t>(0, int64_t(header.size()) - total);
        const int64_t payloadFrom = std::max<int64_t>(0, total - int64_t(header.size()));
        const int64_t n = Socket_SendTwo(pair[0], header.data() + (header.size() - headerLeft), headerLeft,
                                         payload.data() + payloadFrom, int64_t(payload.size()) - payloadFrom);
        if (n > 0) total += n;
    }
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(total, int64_t(expected.size()));
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

}  // namespace
