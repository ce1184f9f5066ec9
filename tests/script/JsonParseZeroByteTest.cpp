// JSON.parse of a string value whose bytes hold a zero: the text ends there,
// as the value's C text does, and is read by our reader like any other.
#include <cstring>
#include <string>

#include "ScriptTestSupport.h"

using namespace jstest;

namespace {

class JsonParseZeroByte : public ScriptFixture {
protected:
    // A string value of exactly these bytes, zeros and all.
    static TypedValue Bytes(const std::string& bytes) {
        auto* holder = new RefString;
        holder->InitWithLength(bytes.size());
        std::memcpy(holder->text, bytes.data(), bytes.size());
        TypedValue value = TypedValue_Undefined();
        TypedValue_SetRefString(value, holder);
        holder->DecRef();
        return value;
    }
};

TEST_F(JsonParseZeroByte, TheTextEndsAtItsZeroByte) {
    using namespace std::string_literals;
    TypedValue parsed = Call("JSON.parse", {Bytes("{\"a\": 1}\0 trailing {"s)});
    ASSERT_TRUE(JS_IsObject(parsed));
    EXPECT_EQ(GetNumber(parsed.obj, "a"), 1);
    TypedValue_Free(parsed);
    // What the zero cuts short is unfinished, not a byte after a value.
    EXPECT_EQ(ThrownMessage([&] { Call("JSON.parse", {Bytes("{\"a\": \0 1}"s)}); }),
              "JSON.parse - error parsing input data");
}

}  // namespace
