// Secure map files and buffers: the tag of this machine, the Base64 layout,
// and loads that fail on a changed byte.
#include <cstring>

#include "FileBuiltinFixture.h"
#include "data/Base64.h"
#include "data/DS_Map.h"
#include "data/Function_SecureMap.h"

namespace {

// The helpers go through the built-ins, so a round trip is judged by the value a script would read
// back under one key.
class SecureMapTest : public FileBuiltinTest {
protected:
    static int32_t OneKeyMap() {
        const int32_t m = int32_t(Real("ds_map_create"));
        Call("ds_map_add", {Num(m), Str("score"), Num(1234)});
        return m;
    }
    static double Score(int32_t m) { return Real("ds_map_find_value", {Num(m), Str("score")}); }
};

}  // namespace

TEST_F(SecureMapTest, TagIsEightyHexDigitsAndStable) {
    char* a = DsMapSecure_MakeTag();
    char* b = DsMapSecure_MakeTag();
    ASSERT_EQ(std::strlen(a), 80u);
    EXPECT_EQ(std::string(a), std::string(b));
    EXPECT_EQ(std::string(a).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(DsMapSecure_CheckTag(a));
    // Another valid hex digit keeps the tag's length and alphabet, so only its value can make the
    // check fail.
    a[79] = a[79] == '0' ? '1' : '0';
    EXPECT_FALSE(DsMapSecure_CheckTag(a));
    // The caller owns each tag that DsMapSecure_MakeTag returns and frees it here.
    MemoryManager::Free(a);
    MemoryManager::Free(b);
}

TEST_F(SecureMapTest, FileRoundTripsAndAChangedByteFailsTheLoad) {
    const int32_t m = OneKeyMap();
    EXPECT_EQ(Real("ds_map_secure_save", {Num(m), Str("secure.dat")}), 0);
    const int32_t loaded = int32_t(Real("ds_map_secure_load", {Str("secure.dat")}));
    ASSERT_GE(loaded, 0);
    // The load makes a map of its own, and the saved one keeps its value.
    EXPECT_NE(loaded, m);
    EXPECT_EQ(Score(loaded), 1234);
    EXPECT_EQ(Score(m), 1234);

    const std::string good = ReadText(save / "secure.dat");
    // The first, a middle and the last digit of the 80-digit tag; each pass starts again from the
    // good bytes, so exactly one differs.
    for (size_t at : {size_t(0), size_t(40), size_t(79)}) {
        std::string bad = good;
        bad[at] = bad[at] == 'a' ? 'b' : 'a';
        WriteText(save / "secure.dat", bad);
        EXPECT_EQ(Real("ds_map_secure_load", {Str("secure.dat")}), -1) << at;
    }
    // A changed byte of the Base64 text breaks the JSON text.
    std::string bad = good;
    // The tag fills bytes 0 to 79, so byte 82 is the third Base64 character, and '!' is outside
    // that alphabet.
    bad[82] = '!';
    WriteText(save / "secure.dat", bad);
    EXPECT_EQ(Real("ds_map_secure_load", {Str("secure.dat")}), -1);
    // Fifty bytes end inside the tag, before any Base64 text.
    WriteText(save / "secure.dat", good.substr(0, 50));
    EXPECT_EQ(Real("ds_map_secure_load", {Str("secure.dat")}), -1);
    EXPECT_EQ(Real("ds_map_secure_load", {Str("missing.dat")}), -1);
}

TEST_F(SecureMapTest, MissingMapSavesTheEmptyObject) {
    Real("ds_map_secure_save", {Num(77), Str("empty.dat")});
    const std::string bytes = ReadText(save / "empty.dat");
    char* tag = DsMapSecure_MakeTag();
    char encoded[32];
    // The length 4 takes in the terminating zero of "{ }"; four bytes make eight Base64
    // characters, well within the 32.
    Base64_Encode("{ }", 4, encoded);
    EXPECT_EQ(bytes, std::string(tag) + encoded);
    MemoryManager::Free(tag);
}

TEST_F(SecureMapTest, BufferRoundTripFromTheCursor) {
    const int32_t m = OneKeyMap();
    // Sixteen bytes cannot hold even the tag, so the save relies on the buffer growing.
    const int32_t b = int32_t(Real("buffer_create", {Num(16), Num(BUFFER_GROW), Num(1)}));
    EXPECT_EQ(Real("ds_map_secure_save_buffer", {Num(m), Num(b)}), 0);
    const int32_t written = int32_t(Real("buffer_tell", {Num(b)}));
    EXPECT_GT(written, 80);
    // The save leaves the cursor behind what it wrote, and the load reads from the cursor, so it
    // has to go back to the start.
    Call("buffer_seek", {Num(b), Num(0), Num(0)});
    const int32_t loaded = int32_t(Real("ds_map_secure_load_buffer", {Num(b)}));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Score(loaded), 1234);
    EXPECT_EQ(Real("ds_map_secure_load_buffer", {Num(99)}), -1);
    EXPECT_EQ(Real("ds_map_secure_save_buffer", {Num(m), Num(99)}), -1);
    EXPECT_NE(TakeErrors().find("Illegal Buffer Index"), std::string::npos);
    // A fixed buffer without room answers the write's no-room code.
    const int32_t small = int32_t(Real("buffer_create", {Num(8), Num(BUFFER_FIXED), Num(1)}));
    // Eight bytes are fewer than the tag needs; only the sign of the code is checked, not its
    // value.
    EXPECT_LT(Real("ds_map_secure_save_buffer", {Num(m), Num(small)}), 0);
}
