#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"

namespace {

std::string Hex(const ByteStream& s) {
    char* text = nullptr;
    s.ToHex(&text);
    std::string out = text ? text : "<null>";
    if (text) MemoryManager::Free(text);
    return out;
}

// Frames a block as ZDecompressStream expects it: a 32-bit little-endian length, then the bytes.
ByteStream* Framed(const std::vector<uint8_t>& block, const char* trailer) {
    ByteStream* s = new ByteStream();
    s->WriteInt32(static_cast<int32_t>(block.size()));
    s->Write(block.data(), static_cast<int32_t>(block.size()));
    s->Write(trailer, static_cast<int32_t>(std::strlen(trailer)));
    s->SetPosition(0);
    return s;
}

// "swapem " repeated 10000 times (70000 bytes), compressed at level 9 by python3's zlib module.
const std::vector<uint8_t> kRepeatedZlib = {
    0x78, 0xda, 0xed, 0xc5, 0xa1, 0x0d, 0x00, 0x30, 0x08, 0x00, 0xb0, 0x57, 0xf6, 0x1a, 0x62, 0x92, 0x84, 0x04,
    0xc1, 0xfb, 0x3c, 0x81, 0x6c, 0x4d, 0x7b, 0xa2, 0x7e, 0xbe, 0x96, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
    0x49, 0x92, 0x24, 0x49, 0x77, 0x2d, 0xf9, 0x1f, 0x8b, 0xe9};

// A zlib stream written by hand, without any compressor: header 78 01, one
// final stored block (type 0) holding the text, then the Adler-32 of the text.
std::vector<uint8_t> StoredZlib(const std::string& text) {
    std::vector<uint8_t> z = {0x78, 0x01, 0x01};
    uint16_t len = static_cast<uint16_t>(text.size());
    uint16_t nlen = static_cast<uint16_t>(~len);
    z.push_back(len & 0xFF);
    z.push_back(len >> 8);
    z.push_back(nlen & 0xFF);
    z.push_back(nlen >> 8);
    uint32_t a = 1, b = 0;
    for (unsigned char c : text) {
        z.push_back(c);
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8) z.push_back(static_cast<uint8_t>(adler >> shift));
    return z;
}

}  // namespace

TEST(ByteStream, WritersGrowByDoublingOrToTheNeededSize) {
    ByteStream s(0);
    EXPECT_EQ(s.Data(), nullptr);
    s.WriteInt32(1);
    EXPECT_EQ(s.Size(), 4);
    s.WriteInt32(2);
    EXPECT_EQ(s.Size(), 8);
    uint8_t one = 0x55;
    EXPECT_EQ(s.Write(&one, 1), 1);
    EXPECT_EQ(s.Size(), 16);
    // New bytes read as zero.
    for (int i = 9; i < 16; ++i) EXPECT_EQ(s.Data()[i], 0) << i;
    EXPECT_EQ(s.Write(nullptr, 4), 0);
    EXPECT_EQ(s.Write(&one, 0), 0);
}

TEST(ByteStream, ValuesRoundTripLittleEndian) {
    ByteStream s;
    s.WriteInt32(-2);
    s.WriteInt64(0x0102030405060708LL);
    s.WriteReal(-0.1);
    s.WriteString("h\xC3\xA9");
    s.WriteString(nullptr);
    EXPECT_EQ(Hex(s).substr(0, 24), "FEFFFFFF0807060504030201");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadReal(), -0.1);
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "h\xC3\xA9");
    MemoryManager::Free(text);
    EXPECT_EQ(s.ReadString(), nullptr);  // length 0
}

TEST(ByteStream, HexText) {
    ByteStream s;
    s.WriteString("abc");
    EXPECT_EQ(s.Position(), 7);
    EXPECT_EQ(Hex(s), "03000000616263");
    ByteStream empty;
    EXPECT_EQ(Hex(empty), "<null>");

    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aFF", {0x0A, 0xFF}},
        {"ABC", {0xAB}},        // the odd last character pairs with the terminator
        {"00", {0x00}},
        {"zz12", {0x12}},       // a pair that is not hexadecimal makes no byte
    };
    for (const Case& c : cases) {
        ByteStream h;
        h.WriteInt32(99);
        h.FromHex(c.text);
        EXPECT_EQ(h.Position(), 0) << c.text;
        ASSERT_EQ(h.Size(), static_cast<int64_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::memcmp(h.Data(), c.bytes.data(), c.bytes.size()), 0) << c.text;
    }
    ByteStream unchanged;
    unchanged.WriteInt32(7);
    unchanged.FromHex("");
    EXPECT_EQ(unchanged.Size(), 4);
    EXPECT_EQ(unchanged.Position(), 4);
}

TEST(ByteStream, ReadsPastTheEndGiveZeroAndDoNotMove) {
    ByteStream s;
    s.WriteInt32(5);
    EXPECT_EQ(s.ReadInt32(), 0);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    char buffer[8];
    EXPECT_EQ(s.Read(buffer, 8), 0);
    EXPECT_EQ(s.Read(nullptr, 8), 0);

    // A value cut short by the end reads the bytes that exist.
    ByteStream part(2);
    part.Data()[0] = 0x34;
    part.Data()[1] = 0x12;
    EXPECT_EQ(part.ReadInt32(), 0x1234);

    // A string length longer than the stream takes only what is there.
    ByteStream cut;
    cut.WriteInt32(1000);
    cut.Write("xy", 2);
    cut.SetPosition(0);
    char* text = cut.ReadString();
    EXPECT_STREQ(text, "xy");
    MemoryManager::Free(text);

    // A position sought before the start reads nothing and writes nothing.
    s.Seek(-3, 0);
    EXPECT_EQ(s.Read(buffer, 2), 0);
    EXPECT_EQ(s.Write("ab", 2), 0);
}

TEST(ByteStream, SeekAndFree) {
    ByteStream s(10);
    EXPECT_EQ(s.Seek(-4, 2), 6);
    EXPECT_EQ(s.Seek(3, 1), 9);
    EXPECT_EQ(s.Seek(2, 0), 2);
    EXPECT_EQ(s.Seek(50, 7), 2);
    s.Free();
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 2);
    s.SetPosition(0);
    s.WriteInt32(3);  // an emptied stream can be written again
    EXPECT_EQ(Hex(s), "03000000");
}

TEST(ByteStream, ViewsAndCopies) {
    ByteStream source;
    source.Write("0123456789", 10);
    source.SetPosition(2);

    ByteStream view;
    EXPECT_EQ(view.InitView(&source, 3, true), 3);
    EXPECT_EQ(source.Position(), 5);
    EXPECT_EQ(view.Data(), source.Data() + 2);
    view.SetPosition(0);
    char got[4] = {};
    EXPECT_EQ(view.Read(got, 3), 3);
    EXPECT_STREQ(got, "234");
    // Writing past a view's end must not resize the block it borrows.
    EXPECT_EQ(view.Write("x", 1), 0);
    view.Free();
    EXPECT_EQ(view.Data(), source.Data() + 2);

    ByteStream copy;
    EXPECT_EQ(copy.InitView(&source, 100, false), 5);  // only what remains
    EXPECT_EQ(source.Position(), 10);
    EXPECT_EQ(Hex(copy), "3536373839");

    ByteStream whole;
    EXPECT_EQ(whole.InitView(&source, 0, true), 10);
    EXPECT_FALSE(whole.m_View);
    EXPECT_NE(whole.Data(), source.Data());
    EXPECT_EQ(whole.Position(), 10);
    EXPECT_EQ(source.Position(), 10);
}

TEST(ByteStream, InflatesStreamsOfOtherEncoders) {
    // Stored block written by hand.
    ByteStream source;
    std::vector<uint8_t> stored = StoredZlib("stored text block");
    source.Write(stored.data(), static_cast<int32_t>(stored.size()));
    source.SetPosition(0);
    ByteStream out;
    EXPECT_EQ(ByteStream_Inflate(&source, &out), 0);
    EXPECT_EQ(out.Position(), 17);
    EXPECT_EQ(std::memcmp(out.Data(), "stored text block", 17), 0);

    // Compressed by another program, output spanning several 16384-byte rounds.
    ByteStream big;
    big.Write(kRepeatedZlib.data(), static_cast<int32_t>(kRepeatedZlib.size()));
    big.SetPosition(0);
    ByteStream result;
    EXPECT_EQ(ByteStream_Inflate(&big, &result), 0);
    ASSERT_EQ(result.Position(), 70000);
    for (int i = 0; i < 70000; i += 7) ASSERT_EQ(std::memcmp(result.Data() + i, "swapem ", 7), 0) << i;
}

TEST(ByteStream, InflationErrors) {
    // Input that ends before the stream does.
    ByteStream cut;
    cut.Write(kRepeatedZlib.data(), 60);
    cut.SetPosition(0);
    ByteStream out;
    EXPECT_EQ(ByteStream_Inflate(&cut, &out), Z_DATA_ERROR);

    // Not zlib at all.
    ByteStream junk;
    junk.Write("this is not zlib", 16);
    junk.SetPosition(0);
    ByteStream out2;
    EXPECT_EQ(ByteStream_Inflate(&junk, &out2), Z_DATA_ERROR);
}

TEST(ByteStream, ZDecompressStream) {
    std::vector<uint8_t> stored = StoredZlib("framed");
    ByteStream* source = Framed(stored, "AFTER");
    ByteStream* result = ZDecompressStream(source);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Position(), 0);
    EXPECT_GE(result->Size(), 6);
    EXPECT_EQ(std::memcmp(result->Data(), "framed", 6), 0);
    // The source stands right after the block.
    EXPECT_EQ(source->Position(), 4 + static_cast<int64_t>(stored.size()));
    char after[6] = {};
    source->Read(after, 5);
    EXPECT_STREQ(after, "AFTER");
    result->Delete();
    source->Delete();

    // A block whose zlib data ends early.
    std::vector<uint8_t> truncated(kRepeatedZlib.begin(), kRepeatedZlib.begin() + 40);
    ByteStream* bad = Framed(truncated, "");
    EXPECT_EQ(ZDecompressStream(bad), nullptr);
    bad->Delete();

    // A frame longer than the source inflates only the bytes that exist.
    ByteStream* lying = new ByteStream();
    lying->WriteInt32(100000);
    lying->Write(stored.data(), 5);
    lying->SetPosition(0);
    EXPECT_EQ(ZDecompressStream(lying), nullptr);
    lying->Delete();

    ByteStream empty;
    EXPECT_EQ(ZDecompressStream(&empty), nullptr);
}

TEST(ByteStream, InflationStopsAtItsCap) {
    ByteStream big;
    big.Write(kRepeatedZlib.data(), static_cast<int32_t>(kRepeatedZlib.size()));
    for (const auto& [cap, status] : {std::pair<int64_t, int>{69999, Z_BUF_ERROR}, {70000, 0}}) {
        big.SetPosition(0);
        ByteStream result;
        EXPECT_EQ(ByteStream_Inflate(&big, &result, cap), status) << cap;
    }

    // The framed form passes its cap on; without one it takes the default cap.
    ByteStream* framed = Framed(std::vector<uint8_t>(kRepeatedZlib.begin(), kRepeatedZlib.end()), "");
    EXPECT_EQ(ZDecompressStream(framed, 69999), nullptr);
    framed->SetPosition(0);
    ByteStream* whole = ZDecompressStream(framed);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole->Data() + 69993, "swapem ", 7), 0);
    whole->Delete();
    framed->Delete();
}

TEST(ByteStream, SeekFromThePositionOrEndHoldsAtTheLimits) {
    ByteStream s(10);
    s.SetPosition(INT64_MAX - 1);
    EXPECT_EQ(s.Seek(10, 1), INT64_MAX);
    s.SetPosition(INT64_MIN + 1);
    EXPECT_EQ(s.Seek(-10, 1), INT64_MIN);
    EXPECT_EQ(s.Seek(INT64_MAX, 2), INT64_MAX);
    EXPECT_EQ(s.Seek(-4, 2), 6);
    // Nothing is read from a position beyond the stream.
    s.Seek(INT64_MAX, 0);
    EXPECT_EQ(s.ReadInt32(), 0);
}

TEST(ByteStream, UnscrambleUndoesTheForwardPermutation) {
    ByteStream_BuildPermutation(1234567);
    EXPECT_EQ(g_ByteStreamForward[0], 0);
    bool moved = false;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(g_ByteStreamInverse[g_ByteStreamForward[i]], i);
        moved |= g_ByteStreamForward[i] != i;
    }
    EXPECT_TRUE(moved);

    const char plain[] = "script text \x01\xFF";
    const int32_t n = static_cast<int32_t>(sizeof plain - 1);
    ByteStream s;
    s.Write("HDR", 3);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b = g_ByteStreamForward[static_cast<uint8_t>(plain[i])];
        s.Write(&b, 1);
    }
    ByteStream_BuildPermutation(42);  // tables are rebuilt for the seed given to Unscramble
    s.Unscramble(1234567, 3, 0);      // length below 1: to the end
    EXPECT_EQ(std::memcmp(s.Data(), "HDR", 3), 0);
    EXPECT_EQ(std::memcmp(s.Data() + 3, plain, static_cast<size_t>(n)), 0);
}

TEST(ByteStream, LoadFileSkipsItsFirstBytes) {
    char folder[] = "/tmp/bytestream_loadXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string programFolder = std::string(folder) + "/";
    FileArea_SetProgramFolder(programFolder.c_str());
    {
        FILE* f = std::fopen((programFolder + "model.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite("HEADpayload", 1, 11, f);
        std::fclose(f);
    }
    ByteStream s;
    s.WriteInt32(1);
    s.LoadFile("model.bin", 4);
    EXPECT_EQ(s.Size(), 7);
    EXPECT_EQ(std::memcmp(s.Data(), "payload", 7), 0);
    EXPECT_EQ(s.Position(), 4);  // the position is not changed

    s.LoadFile("model.bin", 50);  // skipping past the end leaves nothing
    EXPECT_EQ(s.Size(), 0);

    s.LoadFile("missing.bin", 0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Data(), nullptr);

    std::remove((programFolder + "model.bin").c_str());
    rmdir(folder);
}
