// Texts a debugger's watch makes are held to what one reply can carry: a
// watch that would make a longer one (2^30 * "x", then that text added to
// itself; a join or a built-in past the watch's bound) answers "Unable to
// evaluate" over the link, and the watches after it are still evaluated.
#include "DebugWorld.h"

#include <sstream>

#include "../vm/VmAssembler.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "data/Function_Base64.h"
#include "net/Debug_Link.h"

namespace {

class DebugWatchText : public DebugWorld {
protected:
    void SetUp() override {
        SetUpDebugWorld();
        int32_t id = 0;
        if (!Function_Find("string_insert", &id)) InitMathFunctions();
        if (!Function_Find("base64_encode", &id)) InitBase64Functions();
        Load();
        StartLinkCountingBytes();
    }
    void TearDown() override {
        StopLink();
        EventWorld::TearDown();
    }
};

// A watch's code with its strings: each `text N` line pushes the watch's
// string N (the link patches the push at the offset the watch names).
struct Watch {
    std::string code;
    std::vector<std::string> strings;
    std::string answer;  // empty: "Unable to evaluate"
};

void AddWatch(Fields& f, uint32_t id, const Watch& w) {
    std::string assembled;
    std::vector<uint32_t> marks;
    std::istringstream lines(w.code);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("text ", 0) == 0) {
            marks.push_back(uint32_t(vmtest::Assemble(assembled).size()) + 4);
            assembled += "word 0\nword " + line.substr(5) + "\n";
        } else {
            assembled += line + "\n";
        }
    }
    const std::vector<uint8_t> code = vmtest::Assemble(assembled);
    f.U32(id).Block(std::string("expr", 5)).U32(uint32_t(code.size())).Raw(code.data(), code.size());
    f.U32(0).U32(0);  // no variable, no function fix-ups
    f.U32(uint32_t(w.strings.size()));
    for (const std::string& s : w.strings) f.Block(s + '\0');
    f.U32(uint32_t(marks.size()));
    for (uint32_t m : marks) f.U32(m);
}

TEST_F(DebugWatchText, AWatchPastItsTextBoundAnswersUnableToEvaluate) {
    const std::string times30 = "push.i 1073741824\ntext 0\nmul.s.i\nconv.s.v\n";   // 2^30 * "x"
    const std::string times20m = "push.i 20000000\ntext 1\nmul.s.i\nconv.s.v\n";    // 40 MB
    const std::string times3 = "push.i 3\ntext 0\nmul.s.i\nconv.s.v\n";
    const Watch watches[] = {
        {times30 + times30 + "add.v.v\nret.v", {"x", "xx"}, ""},
        {times20m + times20m + "add.v.v\nret.v", {"x", "xx"}, ""},
        // string_insert(t, t, 1) of the 40 MB text: 80 MB.
        {"push.d 1\nconv.d.v\n" + times20m + times20m + "call string_insert 3\nret.v", {"x", "xx"}, ""},
        // base64_encode of 52 MB: 69 MB.
        {"push.i 26000000\ntext 1\nmul.s.i\nconv.s.v\ncall base64_encode 1\nret.v", {"x", "xx"}, ""},
        {times3 + times3 + "add.v.v\nret.v", {"x", "xx"}, "xxxxxx"},
        {times3 + "call base64_encode 1\nret.v", {"x", "xx"}, "eHh4"},
        {"push.d 1.5\nconv.d.v\nret.v", {}, "1.5"},
    };
    Fields f;
    f.U32(uint32_t(std::size(watches)));
    uint32_t id = 1;
    for (const Watch& w : watches) AddWatch(f, id++, w);
    const int64_t before = MemoryManager::BytesInUse();
    const std::vector<uint8_t> reply = AskDebugger(*client, 10, f);
    ASSERT_EQ(DebugClient::Word(reply, 2), 10u);
    EXPECT_LT(MemoryManager::BytesInUse() - before, int64_t(16) << 20) << "nothing the watches made is kept";
    EXPECT_FALSE(g_ErrorWatchEvaluating);
    ReplyReader in(reply);
    EXPECT_EQ(in.U32(), uint32_t(std::size(watches)));
    id = 1;
    for (const Watch& w : watches) {
        EXPECT_EQ(in.U32(), id++);
        const uint32_t kind = in.U32();
        if (w.answer == "1.5") {
            EXPECT_EQ(kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(in.F64(), 1.5);
            continue;
        }
        EXPECT_EQ(kind, uint32_t(VALUE_STRING)) << w.code;
        EXPECT_EQ(in.Text(), w.answer.empty() ? "Unable to evaluate" : w.answer) << w.code;
    }
}

}  // namespace
