// The Base64 text built-ins over the runner's codec.
#include <gtest/gtest.h>

#include <string>

#include "core/Function.h"
#include "core/TypedValue.h"
#include "data/Function_Base64.h"

namespace {

std::string CallText(const char* name, const char* argument) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, argument);
    TypedValue* arguments[] = {&text};
    TypedValue result = TypedValue_Undefined();
    CallBuiltinByIndex(nullptr, nullptr, &result, 1, id, arguments);
    std::string answer = result.Kind() == VALUE_STRING && TypedValue_GetText(result) ? TypedValue_GetText(result) : "<none>";
    TypedValue_Free(result);
    TypedValue_Free(text);
    return answer;
}

class Base64Builtins : public testing::Test {
protected:
    // CallText looks names up in the function table, so the built-ins are registered before each
    // test and cleared after it.
    void SetUp() override { InitBase64Functions(); }
    void TearDown() override { Function_Clear(); }
};

TEST_F(Base64Builtins, EncodeAndDecodeTextsAndDecodingStopsWhereTheAlphabetEnds) {
    const std::pair<const char*, const char*> pairs[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"{\"English\":{}}", "eyJFbmdsaXNoIjp7fX0="},
        {"Привет", "0J/RgNC40LLQtdGC"}};
    for (const auto& [plain, encoded] : pairs) {
        EXPECT_EQ(CallText("base64_encode", plain), encoded);
        EXPECT_EQ(CallText("base64_decode", encoded), plain);
    }
    EXPECT_EQ(CallText("base64_decode", "YWJj\nZGVm"), "abc");      // a line break ends the text
    EXPECT_EQ(CallText("base64_decode", "YWJjZGVm"), "abcdef");
    // The four characters decode to 'a', a zero byte and 'b'; the result is read as a C string, so
    // 'b' is not seen.
    EXPECT_EQ(CallText("base64_decode", "YQBi"), "a");              // up to the first zero byte
    EXPECT_EQ(CallText("base64_decode", "!!!"), "");
}

}  // namespace
