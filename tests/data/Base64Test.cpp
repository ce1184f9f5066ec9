#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/Base64.h"

namespace {

std::string Encode(const std::string& bytes) {
    std::vector<char> out(Base64_EncodedSize(bytes.size()));
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    return out.data();
}

}  // namespace

TEST(Base64, EncodePadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Encode(in), out) << out;
}

TEST(Base64, DecodeRoomAndTermination) {
    // "YWJj" is "abc".
    uint8_t out[6];
    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(Base64_Decode("YWJj", 5, out, true), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("abc\0", 4));

    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(Base64_Decode("YWJj", 4, out, true), 3u);
    EXPECT_EQ(out[3], 0xAA);  // no room for the terminator

    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(Base64_Decode("YWJj", 3, out, true), 2u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(out[2], 0xAA);
}

TEST(Base64, DecodeStopsAtBlankLineBreakAndPadding) {
    uint8_t out[16] = {0};
    EXPECT_EQ(Base64_Decode("YW Jj", sizeof out, out, true), 1u);  // "YW" gives 'a'
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(Base64_Decode("Zm9v\nYmFy", sizeof out, out, true), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "foo");
    // A final group with and without its padding decodes alike.
    uint8_t a[8] = {0}, b[8] = {0};
    EXPECT_EQ(Base64_Decode("Zm9vYg==", sizeof a, a, true), 4u);
    EXPECT_EQ(Base64_Decode("Zm9vYg", sizeof b, b, true), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a)), "foob");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b)), "foob");
    // A lone trailing character gives nothing.
    EXPECT_EQ(Base64_Decode("Zm9vY", sizeof b, b, false), 3u);
}

TEST(Base64, RoundTripAndAgreesWithCoreutils) {
    std::string bytes;
    uint32_t seed = 7;
    for (int i = 0; i < 3001; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(char(seed >> 24));
    }
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(1000), bytes.size()}) {
        const std::string part = bytes.substr(0, length);
        const std::string text = Encode(part);
        std::vector<uint8_t> back(length + 4);
        EXPECT_EQ(Base64_Decode(text.c_str(), back.size(), back.data(), false), length);
        EXPECT_EQ(std::string(back.begin(), back.begin() + length), part);
    }

    char path[] = "/tmp/base64_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    const std::string command = std::string("base64 -w0 '") + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string tool;
    char chunk[1024];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) tool.append(chunk, n);
    pclose(pipe);
    unlink(path);
    EXPECT_EQ(Encode(bytes), tool);
}
