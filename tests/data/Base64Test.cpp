/*
 * Checks the Base64 encoder and decoder against known pairs, against each other and against the
 * system's base64 tool. The decoder's second argument is the room in the output, not the length of
 * the text. One byte of that room is held back from the data, and a terminator is written only
 * when a further byte is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/Base64.h"

namespace {

// The result is read back as a C string, so Base64_EncodedSize has to count the terminator, even
// for empty input.
std::string Encode(const std::string& bytes) {
    std::vector<char> out(Base64_EncodedSize(bytes.size()));
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    return out.data();
}

}  // namespace

TEST(Base64, EncodePadding) {
    // Lengths 0 to 6 cover no, two and one padding characters. The last input holds a zero byte,
    // so it passes only if the given length decides where the input ends.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Encode(in), out) << out;
}

TEST(Base64, DecodeRoomAndTermination) {
    // "YWJj" is "abc".
    uint8_t out[6];
    // The 0xAA filler tells an untouched byte from a written zero.
    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(Base64_Decode("YWJj", 5, out, true), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("abc\0", 4));

    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(Base64_Decode("YWJj", 4, out, true), 3u);
    EXPECT_EQ(out[3], 0xAA);  // no room for the terminator

    std::fill(std::begin(out), std::end(out), 0xAA);
    // Room 3 leaves two bytes for data, so 'c' is dropped and out[2] stays untouched.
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
        // The fixed seed gives the same bytes on every run. The top byte is taken because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        bytes.push_back(char(seed >> 24));
    }
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(1000), bytes.size()}) {
        const std::string part = bytes.substr(0, length);
        const std::string text = Encode(part);
        // Decoding fills at most room - 1 bytes, so the room must exceed length.
        std::vector<uint8_t> back(length + 4);
        EXPECT_EQ(Base64_Decode(text.c_str(), back.size(), back.data(), false), length);
        EXPECT_EQ(std::string(back.begin(), back.begin() + length), part);
    }

    char path[] = "/tmp/base64_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // With -w0 the tool prints one unbroken line without a final newline, as Encode does.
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

TEST(Base64, DecodeCutsAtEveryRoomAndStopsMidGroup) {
    const std::string data = "Swap'em Frenzy!";  // 15 bytes: five whole groups
    char text[32];
    Base64_Encode(data.data(), data.size(), text);
    for (size_t room = 1; room <= 20; ++room) {
        uint8_t out[24];
        std::fill(std::begin(out), std::end(out), 0xAA);
        const size_t written = Base64_Decode(text, room, out, true);
        // Room 10 gives 9 bytes and room 16 gives all 15, both without a terminator; from room 17
        // on, out[15] is zero.
        const size_t expected = std::min(data.size(), room - 1);
        ASSERT_EQ(written, expected) << room;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), data.substr(0, expected)) << room;
        EXPECT_EQ(out[written], written < room - 1 ? 0 : 0xAA) << room;  // terminated when there is room
    }
    // A character outside the alphabet inside the third group ends the text there.
    std::string damaged = text;
    // Position 10 is the third character of the third group, which spans 8 to 11.
    damaged[10] = '*';
    uint8_t out[24] = {0};
    EXPECT_EQ(Base64_Decode(damaged.c_str(), sizeof out, out, false), 7u);  // two groups, then two characters: one byte
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), data.substr(0, 7));
}
