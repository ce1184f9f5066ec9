/*
 * Calls the buffer built-ins directly with argument arrays and checks the returned number, the
 * bytes and cursor of the buffer, and the text on the error console. The fixture empties the
 * global buffer table around each test, so the first buffer created has index 0 and several tests
 * count on that. Taking the errors also clears them, so each check sees only the reports made
 * since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "core/MemoryManager.h"
#include "data/Buffer_Manager.h"
#include "data/Function_Buffer.h"
#include "support/ConsoleCapture.h"

namespace {

// Arguments for a built-in: numbers and texts.
struct Args {
    // Args owns these values and frees them once in its destructor, so it is built in place and
    // not copied.
    std::vector<TypedValue> v;
    Args(std::initializer_list<TypedValue> values) : v(values) {}
    ~Args() {
        for (auto& x : v) TypedValue_Free(x);
    }
};
TypedValue N(double d) { return TypedValue_FromReal(d); }
TypedValue S(const char* text) {
    TypedValue v;
    // The local starts out uninitialised, so it is reset before SetString works on it.
    TypedValue_Reset(v);
    TypedValue_SetString(v, text);
    return v;
}

struct Result {
    TypedValue v;
    Result() { TypedValue_Reset(v); }
    ~Result() { TypedValue_Free(v); }
    // Reads the number field without looking at the kind, so it suits only built-ins that store a
    // real; pointer and text results are checked through Kind or Text.
    double Real() const { return v.real; }
    std::string Text() const { return v.Kind() == VALUE_STRING && TypedValue_GetText(v) ? TypedValue_GetText(v) : "<none>"; }
};

// The number is read out before r and args are destroyed, which frees the result and the
// arguments. A text or pointer result needs a Result of its own instead.
template <typename F>
double Call(F f, Args args) {
    Result r;
    f(r.v, nullptr, nullptr, int(args.v.size()), args.v.data());
    return r.Real();
}

// Back to the table of a new process: no buffers and no slots, so the slot
// counts a test sees do not depend on the tests run before it.
void EmptyTable() {
    // The buffers go before the table that points to them. The pointer and the count are then
    // reset together, so the next creation starts a new table.
    for (int32_t i = 0; i < g_BufferSlotCount; ++i) FreeBuffer(i);
    MemoryManager::Free(g_Buffers);
    g_Buffers = nullptr;
    g_BufferSlotCount = 0;
}

// Captures the non-fatal error reports (they go to the error console).
class BufferBuiltinsTest : public FileAreaTest, protected ErrorConsoleCapture {
protected:
    // The capture starts last and stops first, so clearing the table and handling the file area
    // stay outside it.
    void SetUp() override {
        FileAreaTest::SetUp();
        EmptyTable();
        ErrorConsoleCapture::Start();
    }
    void TearDown() override {
        ErrorConsoleCapture::Stop();
        EmptyTable();
        FileAreaTest::TearDown();
    }
    // Looks for the message anywhere in the log, so text around it does not matter.
    static bool Reported(const std::string& log, const std::string& message) {
        return log.find(message) != std::string::npos;
    }
};

}  // namespace

TEST_F(BufferBuiltinsTest, TableReusesSlotsAndDoubles) {
    EXPECT_EQ(Call(F_buffer_create, {N(16), N(BUFFER_GROW), N(1)}), 0);
    Call(F_buffer_delete, {N(0)});
    EXPECT_EQ(Call(F_buffer_exists, {N(0)}), 0);
    Call(F_buffer_delete, {N(0)});  // a deleted index: nothing, no message
    EXPECT_EQ(TakeErrors(), "");
    // The deleted index 0 is handed out again before a new slot is used.
    EXPECT_EQ(Call(F_buffer_create, {N(16), N(BUFFER_FIXED), N(1)}), 0);
    // Together with buffer 0 these fill indexes 0 to 31, so the next creation finds no free slot
    // and the table doubles to 64.
    for (int i = 1; i < 32; ++i) EXPECT_EQ(Call(F_buffer_create, {N(1), N(BUFFER_FAST), N(1)}), i);
    EXPECT_EQ(g_BufferSlotCount, 32);
    EXPECT_EQ(Call(F_buffer_create, {N(1), N(BUFFER_WRAP), N(1)}), 32);
    EXPECT_EQ(g_BufferSlotCount, 64);
    EXPECT_EQ(Call(F_buffer_exists, {N(32)}), 1);
    // Asking about an index outside the table is an ordinary question: the answer is 0 and nothing
    // is reported.
    EXPECT_EQ(Call(F_buffer_exists, {N(-1)}), 0);
    EXPECT_EQ(Call(F_buffer_exists, {N(1000)}), 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(BufferBuiltinsTest, RefusedCreationsAndMissingBuffers) {
    EXPECT_EQ(Call(F_buffer_create, {N(0), N(BUFFER_GROW), N(1)}), -1);
    EXPECT_TRUE(Reported(TakeErrors(), "buffer_create: Illegal size"));
    for (double alignment : {0.0, 2000.0}) {
        EXPECT_EQ(Call(F_buffer_create, {N(8), N(BUFFER_GROW), N(alignment)}), -1);
        EXPECT_TRUE(Reported(TakeErrors(), "buffer_create: Illegal alignment size"));
    }
    EXPECT_EQ(Call(F_buffer_write, {N(5), N(BUFFER_U8), N(1)}), -1);
    EXPECT_TRUE(Reported(TakeErrors(), "Illegal Buffer Index"));
    // A read answers 0, the value a script would get, where write, seek, tell and get_size answer
    // -1.
    EXPECT_EQ(Call(F_buffer_read, {N(5), N(BUFFER_U8)}), 0);
    EXPECT_TRUE(Reported(TakeErrors(), "Illegal Buffer Index"));
    EXPECT_EQ(Call(F_buffer_seek, {N(5), N(0), N(0)}), -1);
    EXPECT_EQ(Call(F_buffer_tell, {N(5)}), -1);
    EXPECT_EQ(Call(F_buffer_get_size, {N(5)}), -1);
    EXPECT_TRUE(Reported(TakeErrors(), "Illegal Buffer Index"));
    Call(F_buffer_get_address, {N(5)});
    EXPECT_TRUE(Reported(TakeErrors(), "buffer_get_address: Illegal Buffer Index"));
}

TEST_F(BufferBuiltinsTest, ReadWriteSeekAndOutsideReads) {
    const double b = Call(F_buffer_create, {N(8), N(BUFFER_FIXED), N(1)});
    EXPECT_EQ(Call(F_buffer_write, {N(b), N(BUFFER_U16), N(513)}), 0);
    EXPECT_EQ(Call(F_buffer_tell, {N(b)}), 2);
    EXPECT_EQ(Call(F_buffer_seek, {N(b), N(0), N(0)}), 0);
    EXPECT_EQ(Call(F_buffer_read, {N(b), N(BUFFER_U16)}), 513);
    // 513 is 0x0201 and the low byte is stored first, so offset 0 holds 1.
    EXPECT_EQ(Call(F_buffer_peek, {N(b), N(0), N(BUFFER_U8)}), 1);
    Call(F_buffer_poke, {N(b), N(7), N(BUFFER_U8), N(9)});
    EXPECT_EQ(Call(F_buffer_peek, {N(b), N(7), N(BUFFER_U8)}), 9);
    EXPECT_EQ(Call(F_buffer_get_size, {N(b)}), 8);
    EXPECT_EQ(TakeErrors(), "");

    EXPECT_EQ(Call(F_buffer_seek, {N(b), N(2), N(3)}), 5);
    // The cursor is at 5 of 8, so three bytes are left and a four-byte read does not fit.
    EXPECT_EQ(Call(F_buffer_read, {N(b), N(BUFFER_U32)}), 0);
    EXPECT_TRUE(Reported(TakeErrors(), "Attempting to read from outside the buffer, returning 0"));
    EXPECT_EQ(Call(F_buffer_read, {N(b), N(BUFFER_F16)}), 0);  // unsupported: silent
    EXPECT_EQ(TakeErrors(), "");

    Call(F_buffer_resize, {N(b), N(20)});
    EXPECT_EQ(Call(F_buffer_get_size, {N(b)}), 20);
    // Strings have no fixed size, so they answer 0, as the unknown type 42 does. The half float
    // has a size although reading one is unsupported.
    EXPECT_EQ(Call(F_buffer_sizeof, {N(BUFFER_STRING)}), 0);
    EXPECT_EQ(Call(F_buffer_sizeof, {N(BUFFER_U64)}), 8);
    EXPECT_EQ(Call(F_buffer_sizeof, {N(BUFFER_F16)}), 2);
    EXPECT_EQ(Call(F_buffer_sizeof, {N(42)}), 0);

    // Call returns only the number field, so the pointer is fetched by hand. It is compared after
    // the resize, which may have moved the data.
    Result address;
    Args a{N(b)};
    F_buffer_get_address(address.v, nullptr, nullptr, 1, a.v.data());
    EXPECT_EQ(address.v.Kind(), VALUE_PTR);
    EXPECT_EQ(address.v.ptr, GetBufferFromIndex(int32_t(b))->data);
}

// The built-in takes a short road for real arguments naming a live buffer;
// every other argument kind still converts (or is refused) as before.
TEST_F(BufferBuiltinsTest, WriteArgumentsOfEveryKind) {
    const double b = Call(F_buffer_create, {N(16), N(BUFFER_FIXED), N(1)});
    ASSERT_EQ(b, 0);
    EXPECT_EQ(Call(F_buffer_write, {N(-0.5), N(BUFFER_U8), N(7)}), 0);  // -0.5 names buffer 0
    EXPECT_EQ(Call(F_buffer_write, {S("0"), N(BUFFER_U8), N(8)}), 0);
    // The type may come as text too: "1" is converted to the number of BUFFER_U8.
    EXPECT_EQ(Call(F_buffer_write, {N(0), S("1"), N(9)}), 0);
    EXPECT_EQ(Call(F_buffer_write, {N(0), TypedValue_FromInt32(BUFFER_U8), N(10)}), 0);
    EXPECT_EQ(Call(F_buffer_write, {TypedValue_FromInt64(0), N(BUFFER_U8), S("11")}), 0);
    EXPECT_EQ(Call(F_buffer_write, {N(NAN), N(BUFFER_U8), TypedValue_FromBool(true)}), 0);  // NaN reads as 0
    EXPECT_EQ(TakeErrors(), "");
    // Six writes moved the cursor by six, so each argument mix stored exactly one byte.
    EXPECT_EQ(Call(F_buffer_tell, {N(0)}), 6);
    const IBuffer* buffer = GetBufferFromIndex(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), 6), std::string("\x07\x08\x09\x0a\x0b\x01"));

    // A negative index, one beyond the 32-bit integer range, and one that no buffer was created
    // for.
    for (double index : {-1.0, 3e9, 1.0}) {
        EXPECT_EQ(Call(F_buffer_write, {N(index), N(BUFFER_U8), N(1)}), -1) << index;
        EXPECT_TRUE(Reported(TakeErrors(), "Illegal Buffer Index")) << index;
    }
    // A result still holding a text is released before the status is stored.
    Result result;
    TypedValue_SetString(result.v, "old");
    Args a{N(0), N(BUFFER_U8), N(12)};
    F_buffer_write(result.v, nullptr, nullptr, 3, a.v.data());
    EXPECT_EQ(result.v.Kind(), VALUE_REAL);
    EXPECT_EQ(result.Real(), 0);
}

// The built-in stores numbers in place without asking the buffer's own Write:
// every buffer kind whose rules differ (bytes only, alignment, wrapping,
// growth, no room) must still get them.
TEST_F(BufferBuiltinsTest, InPlaceWritesKeepEachBufferKindsRules) {
    struct Case {
        int32_t type, alignment, size;
        double valueType;
        // The expected codes are 0 for stored, -4 for a type the fast buffer refuses, -2 for no
        // room and -1 for a type that cannot take a number.
        int expectCode;   // of the second of two writes of 0x01020304
        // With alignment 8 the first value ends at 4, the second moves up to 8 and ends at 12. A
        // refused write leaves the cursor alone, so the fixed buffer of 6 stays at 4.
        int expectTell;   // cursor after both
        // The growing buffer needs 8 bytes and doubles from 6 to 12; the other kinds keep their
        // size.
        int expectSize;
    } cases[] = {
        {BUFFER_FAST, 1, 8, BUFFER_U32, -4, 0, 8},   // bytes only: refused, cursor kept
        {BUFFER_FAST, 1, 8, BUFFER_U8, 0, 2, 8},
        {BUFFER_FIXED, 8, 32, BUFFER_U32, 0, 12, 32},  // the second value starts at 8
        {BUFFER_WRAP, 1, 6, BUFFER_U32, 0, 2, 6},      // 8 bytes wrap round to 2
        {BUFFER_GROW, 1, 6, BUFFER_U32, 0, 8, 12},
        {BUFFER_FIXED, 1, 6, BUFFER_U32, -2, 4, 6},
        {BUFFER_FIXED, 1, 16, 13.5, -1, 0, 16},        // text type with a number: refused
        {BUFFER_FIXED, 1, 16, 99, -1, 0, 16},
    };
    for (const Case& c : cases) {
        const double b = Call(F_buffer_create, {N(c.size), N(c.type), N(c.alignment)});
        // The first result is not checked here. Where the type itself is refused this write fails
        // too, which is why those cases expect a cursor of 0.
        Call(F_buffer_write, {N(b), N(c.valueType), N(0x01020304)});
        EXPECT_EQ(Call(F_buffer_write, {N(b), N(c.valueType), N(0x01020304)}), c.expectCode) << c.type << " " << c.valueType;
        EXPECT_EQ(Call(F_buffer_tell, {N(b)}), c.expectTell) << c.type << " " << c.valueType;
        EXPECT_EQ(Call(F_buffer_get_size, {N(b)}), c.expectSize) << c.type << " " << c.valueType;
        // Freeing the buffer gives slot 0 back, so the buffer created after the loop is number 0,
        // as the -0.0 write needs.
        FreeBuffer(int32_t(b));
    }
    const double b = Call(F_buffer_create, {N(8), N(BUFFER_GROW), N(1)});
    EXPECT_EQ(Call(F_buffer_write, {N(-0.0), N(BUFFER_U16), N(0x0102)}), 0);  // -0.0 names buffer 0
    // NaN is stored as zero: the two-byte value fills offsets 0 and 1, and four zero bytes follow.
    EXPECT_EQ(Call(F_buffer_write, {N(b), N(BUFFER_U32), N(NAN)}), 0);
    const IBuffer* buffer = GetBufferFromIndex(int32_t(b));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), 6), std::string("\x02\x01\0\0\0\0", 6));
    // The cursor is at 6, but usedSize is the 8 bytes the buffer was created with.
    EXPECT_EQ(buffer->usedSize, 8);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(BufferBuiltinsTest, DeleteRefusedWhileInUse) {
    const double b = Call(F_buffer_create, {N(8), N(BUFFER_FIXED), N(1)});
    // Set by hand to act as an operation still holding the buffer. It must return to 0 before the
    // second delete can succeed.
    GetBufferFromIndex(int32_t(b))->useCount = 1;
    Call(F_buffer_delete, {N(b)});
    EXPECT_TRUE(Reported(TakeErrors(), "Cannot delete buffer, it's in use"));
    EXPECT_EQ(Call(F_buffer_exists, {N(b)}), 1);
    GetBufferFromIndex(int32_t(b))->useCount = 0;
    Call(F_buffer_delete, {N(b)});
    EXPECT_EQ(Call(F_buffer_exists, {N(b)}), 0);
}

TEST_F(BufferBuiltinsTest, CopyFillAndDigests) {
    const double a = Call(F_buffer_create, {N(4), N(BUFFER_FIXED), N(1)});
    const double c = Call(F_buffer_create, {N(1), N(BUFFER_GROW), N(1)});
    // 97 is 'a', so the buffer holds "aaaa", the input for the digests and the encoding below.
    Call(F_buffer_fill, {N(a), N(0), N(BUFFER_U8), N(97), N(4)});
    // A refused copy answers 0 just as a good one does, so only the error log tells them apart.
    EXPECT_EQ(Call(F_buffer_copy, {N(a), N(0), N(4), N(a), N(0)}), 0);
    EXPECT_TRUE(Reported(TakeErrors(), "Source and Destination buffers can't be the same"));
    EXPECT_EQ(Call(F_buffer_copy, {N(a), N(0), N(4), N(40), N(0)}), 0);
    EXPECT_TRUE(Reported(TakeErrors(), "Illegal Source Buffer Index"));
    // Three bytes placed at offset 2 need 5, and the one-byte buffer grows to exactly that, where
    // a write doubles the size.
    EXPECT_EQ(Call(F_buffer_copy, {N(a), N(1), N(3), N(c), N(2)}), 0);
    EXPECT_EQ(Call(F_buffer_get_size, {N(c)}), 5);
    EXPECT_EQ(TakeErrors(), "");

    Result digest;
    Args md5{N(a), N(0), N(3)};
    F_buffer_md5(digest.v, nullptr, nullptr, 3, md5.v.data());
    EXPECT_EQ(digest.Text(), "47bce5c74f589f4867dbd57e9ca9f808");  // "aaa"
    // A size of -1 takes everything from the offset to the end, here all four bytes. The same
    // arguments serve the Base64 call, and digest is reused, so each built-in has to replace the
    // text of the one before.
    Args sha{N(a), N(0), N(-1)};
    F_buffer_sha1(digest.v, nullptr, nullptr, 3, sha.v.data());
    EXPECT_EQ(digest.Text(), "70c881d4a26984ddce795f6f71817c9cf4480e79");  // "aaaa"
    F_buffer_base64_encode(digest.v, nullptr, nullptr, 3, sha.v.data());
    EXPECT_EQ(digest.Text(), "YWFhYQ==");

    Result decoded;
    Args text{S("YWFhYQ==")};
    F_buffer_base64_decode(decoded.v, nullptr, nullptr, 1, text.v.data());
    // Decoding creates a new buffer and returns its index.
    const int32_t d = int32_t(decoded.Real());
    ASSERT_NE(GetBufferFromIndex(d), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetBufferFromIndex(d)->data), 4), "aaaa");
    // Decodes into the existing buffer instead: the one byte 'b' lands at offset 3, the last of
    // the four.
    Call(F_buffer_base64_decode_ext, {N(a), S("Yg=="), N(3)});
    EXPECT_EQ(Call(F_buffer_peek, {N(a), N(3), N(BUFFER_U8)}), 'b');
}

TEST_F(BufferBuiltinsTest, SaveAndLoadFiles) {
    const double b = Call(F_buffer_create, {N(16), N(BUFFER_GROW), N(1)});
    Call(F_buffer_write, {N(b), N(BUFFER_STRING), S("hello")});
    EXPECT_EQ(Call(F_buffer_save, {N(b), S("out/hello.bin")}), 0);
    // The string is stored with its terminator, 6 bytes, and the save covers the whole 16-byte
    // buffer, not just the part up to the cursor.
    EXPECT_EQ(ReadText(save / "out" / "hello.bin"), std::string("hello\0", 6) + std::string(10, '\0'));
    // Offset 1 and size 3 pick "ell" out of "hello".
    Call(F_buffer_save_ext, {N(b), S("part.bin"), N(1), N(3)});
    EXPECT_EQ(ReadText(save / "part.bin"), "ell");

    const double loaded = Call(F_buffer_load, {S("out/hello.bin")});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Call(F_buffer_get_size, {N(loaded)}), 16);
    EXPECT_EQ(Call(F_buffer_tell, {N(loaded)}), 0);
    EXPECT_EQ(TakeErrors(), "");

    EXPECT_EQ(Call(F_buffer_load, {S("missing.bin")}), -1);
    EXPECT_TRUE(Reported(TakeErrors(), "Cannot load buffer file"));

    const double fixed = Call(F_buffer_create, {N(4), N(BUFFER_FIXED), N(1)});
    Call(F_buffer_load_ext, {N(fixed), S("part.bin"), N(1)});
    // The load before this put "ell" at offset 1. This one takes a single byte at file offset 2,
    // the last 'l', and puts it at buffer offset 0, giving "lell".
    Call(F_buffer_load_partial, {N(fixed), S("part.bin"), N(2), N(1), N(0)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(GetBufferFromIndex(int32_t(fixed))->data), 4), "lell");
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(BufferBuiltinsTest, RegisteredInOrder) {
    // The table is emptied first so that the first buffer built-in gets index 0 and the indexes
    // match the list below.
    Function_Clear();
    InitBuffersFunctions();
    const char* names[] = {"buffer_create", "buffer_delete", "buffer_write", "buffer_read", "buffer_poke",
                           "buffer_peek", "buffer_seek", "buffer_tell", "buffer_get_size", "buffer_resize",
                           "buffer_exists", "buffer_sizeof", "buffer_get_address", "buffer_fill", "buffer_copy",
                           "buffer_save", "buffer_save_ext", "buffer_load", "buffer_load_ext",
                           "buffer_load_partial", "buffer_md5", "buffer_sha1", "buffer_base64_encode",
                           "buffer_base64_decode", "buffer_base64_decode_ext", "buffer_get_surface",
                           "buffer_set_surface", "buffer_create_from_vertex_buffer",
                           "buffer_create_from_vertex_buffer_ext", "buffer_copy_from_vertex_buffer", "buffer_save_async",
                           "buffer_load_async", "buffer_async_group_begin", "buffer_async_group_option",
                           "buffer_async_group_end"};
    // Argument counts in the order of names; a built-in added to one list needs its entry at the
    // same place in the other.
    const int counts[] = {3, 1, 3, 2, 4, 3, 3, 1, 1, 2, 1, 1, 1, 5, 5, 2, 4, 1, 3, 5, 3, 3, 3, 1, 3,
                          5, 5, 3, 5, 5, 4, 4, 1, 2, 0};
    ASSERT_EQ(Function_Count(), int32_t(std::size(names)));
    for (int i = 0; i < int(std::size(names)); ++i) {
        const char* name = nullptr;
        TBuiltinFunction function = nullptr;
        int32_t count = 0;
        // Starts at a value other than 0, so the check fails if Function_GetInfo leaves it unset.
        uint8_t flag = 9;
        Function_GetInfo(i, &name, &function, &count, &flag);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(count, counts[i]) << names[i];
        EXPECT_EQ(flag, 0) << names[i];
    }
    Function_Clear();
}

TEST(BufferBuiltinsDeathTest, UnknownTypeEndsTheRun) {
    // Type 7 names no buffer kind, and creating one ends the process with status 1. EXPECT_EXIT
    // runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT(CreateBuffer(8, 7, 1), ::testing::ExitedWithCode(1), "");
}
