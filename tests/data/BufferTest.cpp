/*
 * Exercises the buffer classes through their public calls and checks four things: the returned
 * status, the cursor, the size bookkeeping and the raw bytes. Values travel in a HeldValue;
 * WriteReal and ReadReal wrap the typed Write and Read, and Bytes exposes the block for
 * comparison. Since no type tag is stored with a value, a test that reads back must seek to where
 * the value was written and use the same types in the same order. Later tests cover digests, files
 * and a long random run that checks only the bookkeeping limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Fast.h"
#include "data/Buffer_Standard.h"
#include "data/MD5.h"
#include "data/SHA1.h"

namespace {

// Owns one TypedValue for the length of a scope: it is reset or given a value on construction and
// freed on destruction, so a test can pass &v to a buffer call without cleaning up by hand.
struct HeldValue {
    TypedValue v;
    HeldValue() { TypedValue_Reset(v); }
    explicit HeldValue(double d) { v = TypedValue_FromReal(d); }
    explicit HeldValue(const char* text) {
        TypedValue_Reset(v);
        TypedValue_SetString(v, text);
    }
    ~HeldValue() { TypedValue_Free(v); }
    // 64-bit integers come back under their own kind and are converted here. A double is exact
    // only up to 2^53, so tests of larger values compare v.i64 directly.
    double Real() const { return v.Kind() == VALUE_INT64 ? double(v.i64) : v.real; }
    std::string Text() const { return v.Kind() == VALUE_STRING && TypedValue_GetText(v) ? TypedValue_GetText(v) : "<none>"; }
};

int32_t WriteReal(IBuffer& b, int32_t type, double d) {
    HeldValue v(d);
    return b.Write(type, &v.v);
}

// Returns the value even when the read fails, because tests check what a failed read leaves in it.
// The status goes to code when the caller passes one.
double ReadReal(IBuffer& b, int32_t type, int32_t* code = nullptr) {
    HeldValue out;
    const int32_t r = b.Read(type, &out.v);
    if (code) *code = r;
    return out.Real();
}

// Takes the whole block up to size, not just up to usedSize, so expected strings must include
// untouched bytes and zero tails.
std::string Bytes(const IBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data), size_t(b.size)); }

}  // namespace

TEST(Buffer, AlignmentRounding) {
    // The expected results fit dropping whole multiples of 512, then rounding up to a power of
    // two, with 0 giving 1. For example 600 leaves 88, which rounds to 128, while 512 and 1024
    // leave 0 and give 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {256, 256}, {300, 512},
                                         {511, 512}, {512, 1}, {513, 1}, {600, 128}, {1024, 1}};
    for (const auto& [given, used] : cases) {
        EXPECT_EQ(Buffer_RoundAlignment(given), used) << given;
        Buffer_Standard b(8, BUFFER_FIXED, given);
        EXPECT_EQ(b.alignment, used);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(used), 0u) << given;
    }
}

TEST(Buffer, FixedBufferRunsOut) {
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    EXPECT_EQ(WriteReal(b, BUFFER_S32, -123456), 0);
    // The first value filled all four bytes, so there is no room left and the write reports -2.
    EXPECT_EQ(WriteReal(b, BUFFER_S32, 1), -2);
    b.Seek(0, 0);
    int32_t code = 0;
    EXPECT_EQ(ReadReal(b, BUFFER_S32, &code), -123456);
    EXPECT_EQ(code, 0);
    // A read past the end yields the value -3 together with status -1, so the value alone cannot
    // be told from a stored -3.
    EXPECT_EQ(ReadReal(b, BUFFER_S32, &code), -3);
    EXPECT_EQ(code, -1);
    // A value that would end past the size is refused too.
    EXPECT_EQ(b.Seek(2, 3), 1);
    // Base 2 counts back from the end, so the cursor is at 4 - 3 = 1. Four bytes from there would
    // end at 5, past the size of 4; both calls fail and leave the cursor at 1.
    EXPECT_EQ(ReadReal(b, BUFFER_U32, &code), -3);
    EXPECT_EQ(WriteReal(b, BUFFER_U32, 7), -2);
    EXPECT_EQ(b.cursor, 1);
}

TEST(Buffer, AlignedValues) {
    Buffer_Standard b(16, BUFFER_FIXED, 4);
    EXPECT_EQ(WriteReal(b, BUFFER_U8, 200), 0);
    // The byte leaves the cursor at 1. Alignment 4 moves the next value up to 4, so it ends at 8,
    // and positions 1 to 3 are padding.
    EXPECT_EQ(WriteReal(b, BUFFER_U32, 0xA1B2C3D4u), 0);
    EXPECT_EQ(b.cursor, 8);
    EXPECT_EQ(b.data[4], 0xD4);  // little-endian at position 4
    EXPECT_EQ(b.data[7], 0xA1);
    b.Seek(0, 0);
    // Reading applies the same rounding as writing, so the padding is skipped without a seek.
    EXPECT_EQ(ReadReal(b, BUFFER_U8), 200);
    EXPECT_EQ(ReadReal(b, BUFFER_U32), double(0xA1B2C3D4u));
}

TEST(Buffer, WrapKeepsAlignmentAcrossTheEnd) {
    Buffer_Standard b(10, BUFFER_WRAP, 4);
    // The third value starts at 8 and has only two bytes before the end, so its low half lands at
    // 8 and 9 and its high half at 0 and 1.
    for (uint32_t v : {0x11111111u, 0x22222222u, 0x44332211u}) EXPECT_EQ(WriteReal(b, BUFFER_U32, v), 0);
    EXPECT_EQ(b.data[8], 0x11);
    EXPECT_EQ(b.data[9], 0x22);
    EXPECT_EQ(b.data[0], 0x33);
    EXPECT_EQ(b.data[1], 0x44);
    EXPECT_EQ(b.cursor, 2);
    // Alignment follows the stream, not the position in the block. Ten bytes are not a multiple of
    // 4, so after the wrap the aligned positions shift by 10 % 4 = 2; without this the next value
    // would go to 4 instead of 2.
    EXPECT_EQ(b.alignOrigin, 2);
    EXPECT_EQ(WriteReal(b, BUFFER_U32, 0x55555555u), 0);  // the twelfth byte of the stream: position 2
    EXPECT_EQ(b.data[2], 0x55);
    EXPECT_EQ(b.data[5], 0x55);
    EXPECT_EQ(b.cursor, 6);

    // Reading runs across the end the same way.
    b.Seek(0, 8);
    // The value is found only if the shift of 2 no longer applies after the seek. With it,
    // position 8 would not count as aligned and the bytes at 8 and 9 would be skipped.
    EXPECT_EQ(ReadReal(b, BUFFER_U32), double(0x44332211u));
    EXPECT_EQ(b.cursor, 2);
}

TEST(Buffer, WrapReadAcrossEndAndRelativeSeek) {
    Buffer_Standard b(6, BUFFER_WRAP, 1);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(b.data, bytes, 6);
    b.Seek(0, 4);
    // Takes positions 4, 5, 0 and 1, holding 5, 6, 1, 2 with the low byte first, hence 0x02010605.
    EXPECT_EQ(ReadReal(b, BUFFER_U32), double(0x02010605u));
    EXPECT_EQ(b.cursor, 2);
    // A wrap buffer brings the result back into the block: 2 - 5 = -3 becomes 3, and then 3 + 13 =
    // 16 becomes 4.
    EXPECT_EQ(b.Seek(1, -5), 3);
    EXPECT_EQ(b.Seek(1, 13), 4);
    // Other buffers only raise a negative result to 0.
    Buffer_Standard f(6, BUFFER_FIXED, 1);
    EXPECT_EQ(f.Seek(1, -5), 0);
    // A cursor beyond the end is accepted here, so code that uses the cursor must check it against
    // the size itself.
    EXPECT_EQ(f.Seek(1, 100), 100);
    EXPECT_EQ(f.Seek(2, 0), 6);
    EXPECT_EQ(f.Seek(2, 100), 0);
    EXPECT_EQ(f.Seek(0, -4), 0);
    EXPECT_EQ(f.Seek(7, 3), 0);  // unknown base: unchanged
}

TEST(Buffer, GrowDoublesToFit) {
    Buffer_Standard b(1, BUFFER_GROW, 1);
    // Written as 0.0 because a literal 0 converts equally well to double and to const char*, which
    // would make the constructor call ambiguous.
    HeldValue big(0.0);
    big.v = TypedValue_FromInt64(0x0102030405060708LL);
    EXPECT_EQ(b.Write(BUFFER_U64, &big.v), 0);
    // Doubling from 1 goes through 2 and 4 to 8, the first size that holds the value.
    EXPECT_EQ(b.size, 8);
    HeldValue text("abcdefghijklmnopqrst");
    EXPECT_EQ(b.Write(BUFFER_STRING, &text.v), 0);
    // Twenty letters and the ending zero need 21 bytes after the first 8, so 29 are used and the
    // size doubles from 8 through 16 to 32.
    EXPECT_EQ(b.size, 32);
    EXPECT_EQ(b.usedSize, 29);
    b.Seek(0, 0);
    HeldValue out;
    EXPECT_EQ(b.Read(BUFFER_U64, &out.v), 0);
    EXPECT_EQ(out.v.Kind(), VALUE_INT64);
    EXPECT_EQ(out.v.i64, 0x0102030405060708LL);
    EXPECT_EQ(b.Read(BUFFER_STRING, &out.v), 0);
    EXPECT_EQ(out.Text(), "abcdefghijklmnopqrst");

    Buffer_Standard empty;  // size 0 grows to fit the first value
    EXPECT_EQ(WriteReal(empty, BUFFER_F64, 2.5), 0);
    EXPECT_GE(empty.size, 8);
}

TEST(Buffer, EveryValueTypeRoundTrips) {
    struct Case { int32_t type; double written; double read; };
    // Written and expected values differ where the type cannot hold the number: 300 keeps its low
    // byte 44, 200 as a signed byte is -56, 255.9 loses its fraction, and the booleans 0.7 and 0.2
    // become 1 and 0.
    const Case cases[] = {
        {BUFFER_U8, 300, 44},          {BUFFER_S8, -1, -1},        {BUFFER_S8, 200, -56},
        {BUFFER_U16, 65535, 65535},    {BUFFER_S16, -2, -2},       {BUFFER_U32, 4000000000.0, 4000000000.0},
        {BUFFER_S32, -5, -5},          {BUFFER_F32, 1.5, 1.5},     {BUFFER_F64, M_PI, M_PI},
        {BUFFER_BOOL, 0.7, 1},         {BUFFER_BOOL, 0.2, 0},      {BUFFER_U8, 255.9, 255},
    };
    Buffer_Standard b(1, BUFFER_GROW, 1);
    for (const Case& c : cases) EXPECT_EQ(WriteReal(b, c.type, c.written), 0) << c.type;
    HeldValue s("h\xc3\xa9llo");
    EXPECT_EQ(b.Write(BUFFER_STRING, &s.v), 0);
    HeldValue t("tail");
    // The plain text must be the last thing written, since reading it back takes everything up to
    // the end of the used data. The refused writes below must add no bytes, or they would show up
    // after "tail".
    EXPECT_EQ(b.Write(BUFFER_TEXT, &t.v), 0);
    EXPECT_EQ(WriteReal(b, BUFFER_F16, 1), -1);
    EXPECT_EQ(WriteReal(b, 99, 1), -1);
    EXPECT_EQ(WriteReal(b, BUFFER_STRING, 1), -1);  // a number is no text

    b.Seek(0, 0);
    for (const Case& c : cases) EXPECT_EQ(ReadReal(b, c.type), c.read) << c.type;
    HeldValue out;
    EXPECT_EQ(b.Read(BUFFER_STRING, &out.v), 0);
    EXPECT_EQ(out.Text(), "h\xc3\xa9llo");
    EXPECT_EQ(b.Read(BUFFER_TEXT, &out.v), 0);  // text reads up to the end of the written data
    EXPECT_EQ(out.Text(), "tail");
    int32_t code = 0;
    b.Seek(0, 0);
    EXPECT_EQ(ReadReal(b, BUFFER_F16, &code), 0);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(b.cursor, 2);  // the cursor moved past the unsupported value
}

// A plain buffer stores numbers in place; a wrap buffer (away from its end)
// stores the same values through the general encoder. Both must leave the same
// bytes, status and cursor for every type, including values outside a type's
// range, NaN and infinities.
TEST(Buffer, InPlaceNumberWritesMatchTheEncoder) {
    const int32_t types[] = {BUFFER_U8,  BUFFER_S8,  BUFFER_U16, BUFFER_S16,  BUFFER_U32, BUFFER_S32,
                             BUFFER_F32, BUFFER_F64, BUFFER_BOOL, BUFFER_U64, BUFFER_F16, 99};
    // Chosen around the limits of the conversions: 65543 exceeds 16 bits, 3e10 exceeds 32 bits,
    // 9.3e18 lies just above 2^63, -1e39 is outside the float range and 0.50001 is close to the
    // boolean threshold.
    const double values[] = {0.0,        -0.5,     1.5,   255.9, -1.0, 65536.0 + 7, 4000000000.0, 3e10, -3e10,
                             9.3e18,     -9.3e18,  1e300, -1e39, NAN,  INFINITY,    -INFINITY,    0.50001};
    for (int32_t type : types) {
        for (double value : values) {
            Buffer_Standard plain(64, BUFFER_FIXED, 1);
            Buffer_Standard wrap(64, BUFFER_WRAP, 1);
            // Starting at 3 puts the wider numbers at odd positions, yet even eight bytes end at
            // 11, far from the end at 64, so the wrap buffer does not split them.
            plain.Seek(0, 3);
            wrap.Seek(0, 3);
            const int32_t a = WriteReal(plain, type, value);
            const int32_t b = WriteReal(wrap, type, value);
            EXPECT_EQ(a, b) << type << " " << value;
            EXPECT_EQ(plain.cursor, wrap.cursor) << type << " " << value;
            EXPECT_EQ(plain.usedSize, wrap.usedSize) << type << " " << value;
            EXPECT_EQ(Bytes(plain), Bytes(wrap)) << type << " " << value;
        }
    }
    // Where the value does not fit whole the in-place path steps aside.
    Buffer_Standard fixed(6, BUFFER_FIXED, 1);
    fixed.Seek(0, 3);
    // Four bytes from 3 would end at 7, one past the size. The fixed buffer refuses and keeps its
    // cursor, while the growing one below doubles to 12.
    EXPECT_EQ(WriteReal(fixed, BUFFER_U32, 1), -2);
    EXPECT_EQ(fixed.cursor, 3);
    Buffer_Standard grow(6, BUFFER_GROW, 1);
    grow.Seek(0, 3);
    EXPECT_EQ(WriteReal(grow, BUFFER_U32, 0x01020304), 0);
    EXPECT_EQ(grow.size, 12);
    EXPECT_EQ(grow.cursor, 7);
    // The comma expression guarantees that the seek happens before the read and then passes the
    // same buffer on.
    EXPECT_EQ(ReadReal((grow.Seek(0, 3), grow), BUFFER_U32), 0x01020304);
}

TEST(Buffer, PeekAndPoke) {
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    HeldValue v(0xBEEF);
    b.Poke(2, BUFFER_U16, &v.v);
    EXPECT_EQ(b.cursor, 0);
    HeldValue out;
    b.Peek(2, BUFFER_U16, &out.v);
    EXPECT_EQ(out.Real(), 0xBEEF);
    b.Peek(3, BUFFER_U16, &out.v);  // would end past the size
    EXPECT_EQ(out.Real(), 0);
    b.Poke(3, BUFFER_U16, &v.v);
    // The high byte of 0xBEEF from the first poke. A partial write would have left 0xEF here, so
    // this shows that a poke without enough room stores nothing.
    EXPECT_EQ(b.data[3], 0xBE);  // unchanged
    b.Peek(-1, BUFFER_U8, &out.v);
    EXPECT_EQ(out.Real(), 0);

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.data[3] = 0x34;
    w.data[0] = 0x12;
    w.Peek(3, BUFFER_U16, &out.v);
    EXPECT_EQ(out.Real(), 0x1234);  // combines the last and the first byte
    // Position 7 wraps to 3 in a block of four, so this reads the same two bytes as the peek
    // before it.
    w.Peek(7, BUFFER_U16, &out.v);
    EXPECT_EQ(out.Real(), 0x1234);
    HeldValue s("xyz");
    w.Poke(2, BUFFER_STRING, &s.v);  // runs across the end
    EXPECT_EQ(Bytes(w), std::string("z\0xy", 4));
    // The string was stored across the end, but peeking it stops at the end of the block, so the
    // result is "xy" without the "z" kept at position 0.
    w.Peek(2, BUFFER_STRING, &out.v);
    EXPECT_EQ(out.Text(), "xy");
}

TEST(Buffer, FillAlignsElements) {
    Buffer_Standard b(8, BUFFER_FIXED, 4);
    // Filling with 0xFF first makes it visible which bytes Fill touches: the gaps between aligned
    // elements are set to zero, not left alone.
    std::memset(b.data, 0xFF, 8);
    HeldValue v(7);
    b.Fill(0, 8, BUFFER_U8, &v.v);
    EXPECT_EQ(Bytes(b), std::string("\7\0\0\0\7\0\0\0", 8));

    Buffer_Standard c(8, BUFFER_FIXED, 1);
    std::memset(c.data, 0xFF, 8);
    HeldValue w(0x0202);
    // A second two-byte element would end at 4, beyond the requested 3 bytes, so the odd byte at
    // position 2 keeps its 0xFF.
    c.Fill(0, 3, BUFFER_U16, &w.v);  // one element, then the fill ends
    EXPECT_EQ(Bytes(c), std::string("\2\2\xff\xff\xff\xff\xff\xff", 8));
    c.Fill(6, -1, BUFFER_U16, &w.v);  // whole buffer from 6: clipped to the room
    EXPECT_EQ(c.data[6], 2);
    c.Fill(8, 4, BUFFER_U8, &v.v);  // outside: nothing
    c.Fill(0, 4, BUFFER_U64, &v.v);  // unsupported: nothing
    EXPECT_EQ(c.data[2], 0xFF);

    Buffer_Standard r(6, BUFFER_WRAP, 1);
    r.Fill(4, 4, BUFFER_U8, &v.v);  // runs on from the start
    EXPECT_EQ(Bytes(r), std::string("\7\7\0\0\7\7", 6));
}

TEST(Buffer, ByteStreams) {
    Buffer_Standard g(0, BUFFER_GROW, 1);
    // Raw data grows the block to exactly the needed size, unlike Write, which doubles it.
    EXPECT_EQ(g.WriteData("hello", 1, 5), 5);
    EXPECT_EQ(g.size, 5);
    g.Seek(0, 0);
    char got[8] = {0};
    EXPECT_EQ(g.ReadData(got, 1, 8), 5);
    EXPECT_STREQ(got, "hello");

    Buffer_Standard f(4, BUFFER_FIXED, 8);
    f.cursor = 2;
    // The result counts bytes, not elements: two elements of two bytes are offered and two bytes
    // fit. Rounding the cursor up to 8 would have left no room at all.
    EXPECT_EQ(f.WriteData("abcd", 2, 2), 2);  // clipped, no alignment
    EXPECT_EQ(f.WriteData("x", 1, 1), 0);

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.cursor = 3;
    EXPECT_EQ(w.WriteData("abcdef", 1, 6), 6);
    // From position 3 the six bytes go to 3, 0, 1, 2, 3 and 0, so "f" overwrites "b" and "e"
    // overwrites "a".
    EXPECT_EQ(Bytes(w), "fcde");
    EXPECT_EQ(w.cursor, 1);
    EXPECT_EQ(w.ReadData(got, 1, 5), 5);
    EXPECT_EQ(std::string(got, 5), "cdefc");
}

TEST(Buffer, CopiesClipAndWrap) {
    Buffer_Standard src(6, BUFFER_WRAP, 1);
    std::memcpy(src.data, "ABCDEF", 6);
    Buffer_Standard grow(0, BUFFER_GROW, 1);
    src.Copy(4, 4, &grow, 2);  // source wraps; destination grows to exactly 6
    EXPECT_EQ(Bytes(grow), std::string("\0\0EFAB", 6));

    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    src.Copy(0, 6, &fixed, 1);
    EXPECT_EQ(Bytes(fixed), std::string("\0ABC", 4));

    Buffer_Standard ring(4, BUFFER_WRAP, 1);
    src.Copy(0, 3, &ring, 3);
    // Writing starts at the last position: A goes to 3, then B and C continue at 0 and 1, and
    // position 2 stays zero.
    EXPECT_EQ(Bytes(ring), std::string("BC\0A", 4));

    Buffer_Standard self(4, BUFFER_GROW, 1);
    std::memcpy(self.data, "wxyz", 4);
    // Growth can move the block, so the source bytes must be taken from the new block; a pointer
    // fetched before growing would dangle.
    self.Copy(0, 4, &self, 6);  // growing its own block while copying from it
    EXPECT_EQ(Bytes(self), std::string("wxyz\0\0wxyz", 10));

    // The three refusals are a null destination, a source of length 0 and a destination offset
    // equal to the size of 4.
    EXPECT_EQ(CopyMemoryToBuffer(nullptr, reinterpret_cast<const uint8_t*>("a"), 1, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(&fixed, reinterpret_cast<const uint8_t*>("a"), 0, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(&fixed, reinterpret_cast<const uint8_t*>("a"), 1, 0, 1, 4, false, false, false), -1);
    uint8_t out[4] = {0};
    // The last flag lets the source wrap: three bytes from offset 5 of six are F, then A and B
    // from the start.
    EXPECT_EQ(CopyMemoryFromBuffer(out, 4, src.data, 6, 5, 3, 0, false, true), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "FAB");
}

TEST(Buffer, ResizeKeepsThePrefix) {
    Buffer_Standard b(4, BUFFER_FIXED, 16);
    std::memcpy(b.data, "abcd", 4);
    b.cursor = 3;
    b.Resize(8);
    EXPECT_EQ(Bytes(b), std::string("abcd\0\0\0\0", 8));
    EXPECT_EQ(b.cursor, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 16, 0u);
    // The cursor at 3 no longer fits in two bytes and goes back to 0, whereas growing kept it. The
    // used size is cut to the new size as well.
    b.Resize(2);
    EXPECT_EQ(Bytes(b), "ab");
    EXPECT_EQ(b.cursor, 0);
    EXPECT_EQ(b.usedSize, 2);
    b.Resize(-5);  // below 1: an empty buffer, still usable
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(WriteReal(b, BUFFER_U8, 1), -2);
}

TEST(Buffer, DigestsAndBase64) {
    Buffer_Standard b(3, BUFFER_FIXED, 1);
    std::memcpy(b.data, "abc", 3);
    HeldValue out;
    // A size of -1 means up to the end of the buffer. The expected digests are the well-known ones
    // for "abc".
    b.MD5(&out.v, 0, -1);
    EXPECT_EQ(out.Text(), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(&out.v, 0, -1);
    EXPECT_EQ(out.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b.MD5(&out.v, 1, 100);  // clipped to "bc"
    Md5Context m;
    Md5Init(&m);
    Md5Update(&m, "bc", 2);
    Md5Final(&m);
    // 32 hex digits and the ending zero; the SHA-1 text below needs 40 and one.
    char hex[33];
    Md5_HexText(&m, hex);
    EXPECT_EQ(out.Text(), hex);
    b.Base64Encode(&out.v, 0, -1);
    EXPECT_EQ(out.Text(), "YWJj");

    // A wrap buffer digests across its end, passing over it more than once.
    Buffer_Standard w(3, BUFFER_WRAP, 1);
    std::memcpy(w.data, "cab", 3);
    // Six bytes from offset 1 of "cab" run a, b, c, a, b, c, so the result must equal the digest
    // of "abcabc" computed directly.
    w.SHA1(&out.v, 1, 6);
    Sha1Context s;
    Sha1Init(&s);
    Sha1Input(&s, "abcabc", 6);
    Sha1Result(&s);
    char shex[41];
    Sha1_HexText(&s, shex);
    EXPECT_EQ(out.Text(), shex);

    Buffer_Standard empty;
    HeldValue untouched("kept");
    // The two digests treat an empty buffer differently: MD5 leaves the output value as it was,
    // while SHA1 stores the digest of zero bytes.
    empty.MD5(&untouched.v, 0, -1);
    EXPECT_EQ(untouched.Text(), "kept");
    empty.SHA1(&untouched.v, 0, -1);
    EXPECT_EQ(untouched.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    Buffer_Standard decoded;
    EXPECT_EQ(decoded.Base64Decode("YWJj", 0, -1), 1);
    // The empty buffer grows to 7 bytes for three decoded ones; the other four are zero.
    EXPECT_EQ(Bytes(decoded), std::string("abc\0\0\0\0", 7));
    EXPECT_EQ(decoded.Base64Decode(nullptr, 0, -1), 0);
}

TEST(Buffer, FastBufferTakesBytesOnly) {
    Buffer_Fast b(2, 8);
    HeldValue v(0x1FF);
    // Two bytes would fit here, so -4 is about the type, not the room.
    EXPECT_EQ(b.Write(BUFFER_S16, &v.v), -4);
    EXPECT_EQ(b.cursor, 0);
    // Only the low byte of 0x1FF is stored, hence 255 below. Both bytes fit in a block of two, so
    // the alignment of 8 passed above puts no gap between them.
    EXPECT_EQ(b.Write(BUFFER_U8, &v.v), 0);
    EXPECT_EQ(b.Write(BUFFER_U8, &v.v), 0);
    EXPECT_EQ(b.Write(BUFFER_U8, &v.v), -2);
    b.Seek(0, 0);
    int32_t code = 0;
    EXPECT_EQ(ReadReal(b, BUFFER_U8, &code), 255);
    EXPECT_EQ(ReadReal(b, BUFFER_S8, &code), 0);
    EXPECT_EQ(code, -4);
    HeldValue out;
    b.Peek(1, BUFFER_U8, &out.v);
    EXPECT_EQ(out.Real(), 255);
    b.Peek(1, BUFFER_U16, &out.v);
    EXPECT_EQ(out.Real(), 0);
}

TEST(Buffer, RunnerStrings) {
    Buffer_Standard b(0, BUFFER_GROW, 1);
    EXPECT_EQ(Buffer_WriteString(&b, nullptr), 0);
    EXPECT_EQ(Buffer_WriteString(&b, "saved"), 0);
    // A null string is stored as a string holding the single byte 4, so it takes two bytes and
    // "saved" follows at position 2. Reading gives that marker back as text, not as null.
    EXPECT_EQ(Bytes(b).substr(0, 8), std::string("\4\0saved\0", 8));
    b.Seek(0, 0);
    char* first = Buffer_ReadString(&b);
    char* second = Buffer_ReadString(&b);
    EXPECT_STREQ(first, "\4");
    EXPECT_STREQ(second, "saved");
    // Each string read is a separate block that the caller must release through MemoryManager.
    MemoryManager::Free(first);
    MemoryManager::Free(second);
}

// Save and load go through the save and program areas.
using BufferFileTest = FileAreaTest;

TEST_F(BufferFileTest, SaveThenLoadGivesTheSameBytes) {
    Buffer_Standard b(300, BUFFER_FIXED, 1);
    // Because 31 is odd, the pattern takes all 256 byte values before it repeats, so data shifted
    // by a few positions would not compare equal.
    for (int i = 0; i < 300; ++i) b.data[i] = uint8_t(i * 31);
    ASSERT_TRUE(b.Save("level/data.bin", 0, -1));
    EXPECT_EQ(ReadText(save / "level" / "data.bin"), Bytes(b));

    Buffer_Standard loaded;
    EXPECT_EQ(loaded.Load("level/data.bin", 0, -1, 0), 1);
    EXPECT_EQ(Bytes(loaded), Bytes(b));
    EXPECT_EQ(loaded.cursor, 0);

    ASSERT_TRUE(b.Save("part.bin", 290, 50));  // clipped to the last 10 bytes
    EXPECT_EQ(ReadText(save / "part.bin"), Bytes(b).substr(290));

    Buffer_Standard region(4, BUFFER_FIXED, 1);
    // The arguments are the file offset, the byte count and the position in the buffer: bytes 10
    // to 12 of the file go to positions 1 to 3, and position 0 stays zero.
    EXPECT_EQ(region.Load("level/data.bin", 10, 3, 1), 1);
    EXPECT_EQ(Bytes(region), std::string("\0", 1) + Bytes(b).substr(10, 3));

    // Program area after the save area; refused and missing names load nothing.
    WriteText(program / "shipped.bin", "ship");
    Buffer_Standard shipped;
    EXPECT_EQ(shipped.Load("shipped.bin", 0, -1, 0), 1);
    EXPECT_EQ(Bytes(shipped), "ship");
    EXPECT_EQ(shipped.Load("https://example.invalid/x", 0, -1, 0), 0);
    EXPECT_EQ(shipped.Load("missing.bin", 0, -1, 0), 0);
    EXPECT_EQ(shipped.Load("../program/shipped.bin", 0, -1, 0), 0);
    EXPECT_FALSE(b.Save("../escape.bin", 0, -1));
    EXPECT_FALSE(std::filesystem::exists(root / "escape.bin"));
}

// Random operations on every buffer type: under the address sanitizer this
// shows that no operation reads or writes outside the data; the bookkeeping
// stays inside its bounds throughout.
TEST(Buffer, RandomOperationsStayInside) {
    uint32_t seed = 2024;
    // A linear congruential generator with a fixed seed, so a failure can be repeated. The low
    // eight bits are dropped because they repeat after short periods. Results run from 0 to range
    // - 1; the order in which a call evaluates several next() arguments is left to the compiler,
    // so the sequence can differ between compilers.
    auto next = [&](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(range));
    };
    for (int32_t type : {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_FAST, BUFFER_VBUFFER}) {
        for (int round = 0; round < 20; ++round) {
            // Gives the powers of two from 1 to 32.
            const int32_t alignment = 1 << next(6);
            // The cast gives both branches of the conditional a common type; Buffer_Fast takes no
            // buffer type, so it cannot share the other constructor call.
            IBuffer* b = type == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(1 + next(40), alignment))
                                             : new Buffer_Standard(1 + next(40), type, alignment);
            Buffer_Standard other(1 + next(20), next(3), 1);
            HeldValue text("some text");
            HeldValue number(next(100000) - 50000);
            for (int op = 0; op < 300; ++op) {
                const int32_t valueType = 1 + next(14);
                HeldValue out;
                switch (next(12)) {
                    case 0: b->Write(valueType, valueType >= 11 && valueType != 12 ? &text.v : &number.v); break;
                    case 1: b->Read(valueType, &out.v); break;
                    // Bases 0 to 3 and offsets from -50 to 49 include an unknown base and targets
                    // on both sides of the block.
                    case 2: b->Seek(next(4), next(100) - 50); break;
                    case 3: b->Peek(next(60) - 5, valueType, &out.v); break;
                    case 4: b->Poke(next(60) - 5, valueType, valueType == 11 || valueType == 13 ? &text.v : &number.v); break;
                    case 5: b->Fill(next(60) - 5, next(80) - 10, valueType, &number.v); break;
                    case 6: b->Copy(next(60) - 5, next(80) - 10, &other, next(60) - 5); break;
                    case 7: other.Copy(next(60) - 5, next(80) - 10, b, next(60) - 5); break;
                    // Only the growing buffer is resized, and a new size of 0 is possible, so
                    // later operations must also cope with an empty block.
                    case 8: if (type == BUFFER_GROW && b->size < 4096) b->Resize(next(64)); break;
                    case 9: { char bytes[64]; b->ReadData(bytes, 1, next(64)); b->WriteData(bytes, 1, next(64)); break; }
                    case 10: b->MD5(&out.v, next(60) - 5, next(200) - 10); b->SHA1(&out.v, next(60) - 5, next(90) - 10); break;
                    default: b->Base64Encode(&out.v, next(60) - 5, next(80) - 10); b->Base64Decode("QUJDRA==", next(60) - 5, next(20) - 5); break;
                }
                ASSERT_GE(b->usedSize, 0);
                ASSERT_LE(b->usedSize, b->size);
                ASSERT_GE(b->alignOrigin, 0);
                ASSERT_LT(b->alignOrigin, b->alignment);
                ASSERT_LE(other.usedSize, other.size);
                // Only the lower limit is checked, since a seek may leave the cursor beyond the
                // end of a buffer that does not wrap.
                ASSERT_GE(b->cursor, 0);
            }
            delete b;
        }
    }
}
