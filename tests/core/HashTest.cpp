/*
 * Pins two hash families to exact numbers: a CRC-32 without its final inversion, checked against
 * constants and against zlib, and 32-bit Murmur3, checked against a vector table and through its
 * string wrapper.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/Common_Hash.h"

TEST(Crc32, KnownValuesWithoutFinalInversion) {
    CRC32_InitTable();
    // With no bytes the all-ones start value comes out unchanged, since no final inversion
    // follows.
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), CRC32_String(""));
    // The usual check value for these nine digits is 0xCBF43926; flipping every bit gives
    // 0x340BC6D9.
    EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CRC32_Bytes("123456789", 9), 0x340BC6D9u);
}

TEST(Crc32, IsTheComplementOfZlibsCrc) {
    // zlib computes the published CRC-32 (with the final inversion); ours is its complement.
    std::string texts[] = {"a", "global.score", "x_position", std::string(1000, 'q'), "\xC3\xA9t\xC3\xA9",
                           std::string(7, 'w'), std::string(64, 'z'), std::string(65, 'y'), "0123456789abcdefg"};
    for (const std::string& t : texts) {
        uLong reference = crc32(0L, reinterpret_cast<const Bytef*>(t.data()), static_cast<uInt>(t.size()));
        EXPECT_EQ(CRC32_String(t.c_str()), static_cast<uint32_t>(~reference)) << t;
    }
    // Holds zero bytes, so it needs the form with a length; a C string would end at the first one.
    const unsigned char bytes[] = {0, 1, 0, 255, 128, 0, 7};
    uLong reference = crc32(0L, bytes, sizeof bytes);
    EXPECT_EQ(CRC32_Bytes(bytes, sizeof bytes), static_cast<uint32_t>(~reference));
}

TEST(Murmur3, PublishedTestVectors) {
    struct Case {
        const char* text;
        // Explicit because one vector is four zero bytes, which strlen would count as none.
        size_t length;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"aaa", 3, 0x9747B28Cu, 0x283E0130u},
        {"aa", 2, 0x9747B28Cu, 0x5D211726u},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"abcd", 4, 0x9747B28Cu, 0xF0478627u},
        {"abc", 3, 0x9747B28Cu, 0xC84A62DDu},
        {"ab", 2, 0x9747B28Cu, 0x74875592u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases) EXPECT_EQ(MurmurHash3_x86_32(c.text, c.length, c.seed), c.hash) << c.text;
}

TEST(Murmur3, StringFormUsesSeedZeroWithoutTerminator) {
    const char* text = "spr_board_tile";
    EXPECT_EQ(MurmurHash3_String(text), MurmurHash3_x86_32(text, std::strlen(text), 0));
    // With seed zero and no input, Murmur3's final mix works on zero and leaves it zero.
    EXPECT_EQ(MurmurHash3_String(""), 0u);
}
