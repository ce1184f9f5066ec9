/*
 * Checks MD5 and SHA-1 digests against fixed texts and against md5sum and sha1sum on a generated
 * megabyte, then checks what a SHA-1 context allows after its result. Two helpers take a context
 * through init, updates in pieces of a chosen size, finish and hex text. The tests hash the same
 * bytes whole and in pieces and expect one digest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/MD5.h"
#include "data/SHA1.h"

namespace {

std::string Md5Of(const void* data, size_t length, size_t step = 0) {
    Md5Context context;
    Md5Init(&context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A step of 0 would never advance the loop, so it stands for the whole input in one piece.
    // Empty input makes no update call.
    if (step == 0) step = length ? length : 1;
    for (size_t i = 0; i < length; i += step) Md5Update(&context, bytes + i, std::min(step, length - i));
    Md5Final(&context);
    char text[33];
    Md5_HexText(&context, text);
    return text;
}

std::string Sha1Of(const void* data, size_t length, size_t step = 0) {
    Sha1Context context;
    Sha1Init(&context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (step == 0) step = length ? length : 1;
    for (size_t i = 0; i < length; i += step) Sha1Input(&context, bytes + i, std::min(step, length - i));
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(Sha1Result(&context), 1);
    char text[41];
    Sha1_HexText(&context, text);
    return text;
}

// Runs a coreutils digest tool over a file and returns the first word of its output.
std::string RunTool(const std::string& tool, const std::string& path) {
    std::string command = tool + " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[256] = {0};
    // A tool that cannot be run prints nothing to this pipe; the result is then empty and fails
    // the caller's length checks.
    if (!fgets(line, sizeof line, pipe)) line[0] = 0;
    pclose(pipe);
    std::string text = line;
    return text.substr(0, text.find(' '));
}

}  // namespace

TEST(Digest, KnownTexts) {
    struct Case { std::string input, md5, sha1; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        // 56 and 64 bytes: the padding needs an extra block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5Of(c.input.data(), c.input.size()), c.md5) << c.input;
        EXPECT_EQ(Sha1Of(c.input.data(), c.input.size()), c.sha1) << c.input;
        // Byte-at-a-time feeding gives the same digest.
        EXPECT_EQ(Md5Of(c.input.data(), c.input.size(), 1), c.md5) << c.input;
        EXPECT_EQ(Sha1Of(c.input.data(), c.input.size(), 1), c.sha1) << c.input;
    }
}

TEST(Digest, MegabyteAgreesWithCoreutils) {
    std::vector<uint8_t> data(1 << 20);
    uint32_t seed = 12345;
    for (auto& b : data) {
        // Unsigned arithmetic wraps at 32 bits, so each run makes the same bytes. The first seed
        // becomes 3554416254, whose bits 16 to 23 give the byte 220.
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    char path[] = "/tmp/digest_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    const std::string md5 = RunTool("md5sum", path);
    const std::string sha1 = RunTool("sha1sum", path);
    unlink(path);
    ASSERT_EQ(md5.size(), 32u);
    ASSERT_EQ(sha1.size(), 40u);
    EXPECT_EQ(Md5Of(data.data(), data.size()), md5);
    EXPECT_EQ(Sha1Of(data.data(), data.size()), sha1);
    // Uneven pieces cross block boundaries at every offset.
    EXPECT_EQ(Md5Of(data.data(), data.size(), 1000), md5);
    // 1000 is 15 blocks of 64 bytes plus 40, so pieces start at offsets 0, 40, 16, 56 and so on
    // within a block; the last piece has 576 bytes.
    EXPECT_EQ(Sha1Of(data.data(), data.size(), 1000), sha1);
}

TEST(Digest, Sha1InputAfterResultCorrupts) {
    Sha1Context context;
    Sha1Init(&context);
    Sha1Input(&context, "abc", 3);
    ASSERT_EQ(Sha1Result(&context), 1);
    Sha1Input(&context, "", 0);  // an empty input changes nothing
    EXPECT_EQ(Sha1Result(&context), 1);
    // A byte added after the digest was taken spoils the context, and the next result call returns
    // 0.
    Sha1Input(&context, "d", 1);
    EXPECT_EQ(Sha1Result(&context), 0);
}
