// Texts the interpreter makes: a text times a number is made by doubling and
// held to the bound of every text, as the join of two texts is; the fused
// forms of `s = s + "text"` and `s = s + t` read a case mapping's result as
// the plain code does.
#include "VmTestSupport.h"
#include "core/Error_Report.h"
#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "vm/VM_Fuse.h"

using namespace vmtest;

namespace {

std::vector<uint8_t> g_LimitStrings;

class VmTextLimit : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        int32_t id = 0;
        if (!Function_Find("string_upper", &id)) InitMathFunctions();
        UseStrings(g_LimitStrings, {"x", "xx", "abc", "X", "\xC0\x80" "abc", "\x80\x80" "abc", "ab\xC0\x80" "cd"});
    }

    // Runs the code fused or not; the form the fused run has at byte `at`.
    bool RunFused(const std::string& text, bool fuse, uint32_t at = 0, uint8_t* form = nullptr) {
        const std::vector<uint8_t> code = Assemble(text);
        VMBuffer buffer(code.data(), static_cast<uint32_t>(code.size()), 4, 0);
        buffer.fuse = fuse;
        TypedValue_Free(result);
        const bool ok = vm::VM_ExecBuffer(&buffer, nullptr, nullptr, &result, 0, nullptr);
        error = ok ? "" : vm::VM_LastError();
        if (form != nullptr) *form = at / 4 < buffer.decoded.size() ? vm::VM_FormFamily(buffer.decoded[at / 4].form) : 0;
        return ok;
    }

    // With the whole bound: errors are reported (collected) and return, as in a child game.
    void WholeBound() {
        g_ErrorWatchEvaluating = false;
        g_ErrorChildGame = true;
        savedRoom = g_PendingRoom;
        g_ErrorReportsCollected = &reports;
    }
    void TearDown() override {
        if (g_ErrorReportsCollected == &reports) {
            g_ErrorReportsCollected = nullptr;
            g_ErrorChildGame = false;
            g_PendingRoom = savedRoom;
        }
        VmFixture::TearDown();
    }

    std::string Text() const { return TypedValue_StringText(result) ? TypedValue_StringText(result) : "<none>"; }

    std::string reports;
    int32_t savedRoom = 0;
};

// count * string `text` (string index), as a value.
std::string Times(int64_t count, int text) {
    return "push.i " + std::to_string(count) + "\npush.s " + std::to_string(text) + "\nmul.s.i\nconv.s.v\n";
}

TEST_F(VmTextLimit, ATextTimesANumberIsMadeByDoubling) {
    const struct {
        int64_t count;
        int text;
        std::string expected;
    } cases[] = {
        {0, 2, ""}, {-3, 2, ""}, {1, 2, "abc"}, {3, 2, "abcabcabc"}, {7, 1, std::string(14, 'x')},
        {100003, 2, ""},  // every length, not only powers of two (checked below)
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(Times(c.count, c.text) + "ret.v")) << c.count << ": " << error;
        if (c.count == 100003) {
            const std::string made = Text();
            ASSERT_EQ(made.size(), 300009u);
            EXPECT_EQ(result.str->length, 300009);
            EXPECT_EQ(made.find_first_not_of("abc"), std::string::npos);
            EXPECT_EQ(made.substr(299997), "abcabcabcabc");
            continue;
        }
        EXPECT_EQ(Text(), c.expected) << c.count;
        EXPECT_EQ(size_t(result.str->length), c.expected.size());
    }
}

// During a watch (as the fixture runs) the bound is the watch's: 2^30 * "x"
// fails without being made, as does a join past it.
TEST_F(VmTextLimit, InAWatchATextPastTheWatchBoundFailsBeforeItIsMade) {
    const int64_t before = MemoryManager::BytesInUse();
    EXPECT_FALSE(Run(Times(int64_t(1) << 30, 0) + "ret.v"));
    EXPECT_EQ(error, "DoMul :: a text of 1073741824 bytes is longer than the 67108864 bytes a string may hold");
    EXPECT_LT(MemoryManager::BytesInUse() - before, int64_t(1) << 20);
    // 40 MB joined to itself.
    EXPECT_FALSE(Run(Times(20000000, 1) + "pop.v.v 0\npush.v 0\npush.v 0\nadd.v.v\nret.v"));
    EXPECT_EQ(error, "DoAdd :: a text of 80000000 bytes is longer than the 67108864 bytes a string may hold");
    ASSERT_TRUE(Run(Times(3, 0) + "pop.v.v 0\npush.v 0\npush.v 0\nadd.v.v\nret.v")) << error;
    EXPECT_EQ(Text(), "xxxxxx");
}

// With the whole bound: 2^30 * "xx" is refused before anything is made;
// 2^30 * "x" (1 GiB) is made, at once, and joining it to itself is refused.
TEST_F(VmTextLimit, PastTheWholeBoundATextIsTheRuntimeError) {
    WholeBound();
    const int64_t before = MemoryManager::BytesInUse();
    EXPECT_FALSE(Run(Times(int64_t(1) << 30, 1) + "ret.v"));
    EXPECT_EQ(error, "DoMul :: a text of 2147483648 bytes is longer than the 2147483646 bytes a string may hold");
    EXPECT_NE(reports.find(error), std::string::npos) << reports;
    EXPECT_LT(MemoryManager::BytesInUse() - before, int64_t(1) << 20);
    EXPECT_FALSE(Run("push.i 2147483647\npush.s 0\nmul.s.i\nconv.s.v\nret.v"));  // one byte past
    EXPECT_EQ(error, "DoMul :: a text of 2147483647 bytes is longer than the 2147483646 bytes a string may hold");

    EXPECT_FALSE(Run(Times(int64_t(1) << 30, 0) + "pop.v.v 0\npush.v 0\npush.v 0\nadd.v.v\nret.v"));
    EXPECT_EQ(error, "DoAdd :: a text of 2147483648 bytes is longer than the 2147483646 bytes a string may hold");
}

// s = string_upper(text) (or string_lower) where a character of text
// decodes to 0, then s = s + "X" three times, in the fused forms (the string
// constant and two locals) and the plain code: all read "" + "XXX" (or
// "AB" + "XXX"), never the bytes behind the terminator.
TEST_F(VmTextLimit, FusedAndPlainJoinsToACaseMappingAgree) {
    const struct {
        int text;
        const char* upper;
        const char* lower;
    } cases[] = {{4, "", ""}, {5, "", ""}, {6, "AB", "ab"}, {2, "ABC", "abc"}};
    const std::string append = "push.v 0\npush.s 3\nconv.s.v\nadd.v.v\npop.v.v 0\n";
    const std::string join = "push.v 0\npush.v 1\nadd.v.v\npop.v.v 0\n";
    for (const auto& c : cases) {
        for (const char* map : {"string_upper", "string_lower"}) {
            const std::string expected = std::string(map[7] == 'u' ? c.upper : c.lower) + "XXX";
            const std::string mapped =
                "push.s " + std::to_string(c.text) + "\nconv.s.v\ncall " + map + " 1\npop.v.v 0\n";
            const std::string withConstant = mapped + append + append + append + "push.v 0\nret.v";
            const std::string withLocal =
                mapped + "push.s 3\nconv.s.v\npop.v.v 1\n" + join + join + join + "push.v 0\nret.v";
            const struct {
                const std::string& code;
                uint32_t at;
                uint8_t form;
            } forms[] = {{withConstant, uint32_t(Assemble(mapped).size()), vm::FUSED_APPEND_STRING},
                         {withLocal, uint32_t(Assemble(mapped + "push.s 3\nconv.s.v\npop.v.v 1\n").size()),
                          vm::FUSED_ADD_STORE}};
            for (const auto& f : forms) {
                for (bool fuse : {true, false}) {
                    uint8_t form = 0;
                    ASSERT_TRUE(RunFused(f.code, fuse, f.at, &form)) << error;
                    if (fuse) {
                        EXPECT_EQ(form, f.form) << map << " " << c.text;
                    }
                    EXPECT_EQ(Text(), expected) << map << " " << c.text << (fuse ? " fused" : " plain");
                    EXPECT_EQ(size_t(result.str->length), expected.size());
                }
            }
        }
    }
}

}  // namespace
