// A writer-made container's CODE entries become code units that run their
// bytecode through the code-unit entry, with the game's strings.
#include <cstring>

#include "VmTestSupport.h"
#include "gamedata/writer/ContainerWriter.h"
#include "app/Code_Chunks.h"
#include "app/Game_Load.h"
#include "world/RunState.h"
#include "vm/VM_CodeUnits.h"

using namespace vmtest;

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The body offset of a chunk.
size_t Chunk(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    return 0;
}

class VmCodeChunk : public VmFixture {
protected:
    void TearDown() override {
        Code_FreeEntryBuffers();
        g_CodeEntryCount = 0;
        g_CodeEntryOffsets = nullptr;
        g_GameStrings = {};
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_CodeIsCompiled = true;
        g_HasCodeChunk = false;
        g_CoreSeam.bytecode = nullptr;
        VmFixture::TearDown();
    }
};

TEST_F(VmCodeChunk, EntriesRunEndToEndThroughCodeExecute) {
    gamedata::GameData game;
    game.header.formatVersion = 15;
    game.strings = {"swap", "'em"};
    gamedata::CodeEntry join;
    join.name = "gml_Script_join";
    join.locals = 1;
    join.bytecode = Assemble("push.s 0\npush.s 1\nadd.s.s\nconv.s.v\npop.v.v 0\npush.v 0\nret.v");
    gamedata::CodeEntry broken;
    broken.name = "gml_Script_broken";
    broken.bytecode = Assemble("b 9");
    game.bytecode.code = {join, broken};
    std::vector<uint8_t> bytes = gamedata::WriteContainer(game);
    g_GameDataBase = bytes.data();
    g_GameDataSize = bytes.size();
    g_GameDataVersion = 15;
    const size_t code = Chunk(bytes, "CODE"), strings = Chunk(bytes, "STRG");
    ASSERT_NE(code, 0u);
    ASSERT_NE(strings, 0u);
    g_CodeEntryCount = Word(bytes, code);
    g_CodeEntryOffsets = bytes.data() + code + 4;
    g_GameStrings = {bytes.data(), bytes.size(), bytes.data() + strings + 4, Word(bytes, strings)};
    g_CodeIsCompiled = false;
    g_HasCodeChunk = true;
    g_CoreSeam.bytecode = &VM_BytecodeUnits();

    CCode unit(0, 0);
    ASSERT_NE(unit.bytecode, nullptr);
    EXPECT_STREQ(unit.name, "gml_Script_join");
    EXPECT_EQ(unit.localsCount, 1);
    TypedValue out;
    TypedValue_Reset(out);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &unit, &out, nullptr));
    EXPECT_STREQ(TypedValue_StringText(out), "swap'em");
    TypedValue_Free(out);
    // A second unit of the same code id shares the entry's buffer.
    CCode again(0, 0);
    EXPECT_EQ(again.bytecode, unit.bytecode);
    // A damaged entry is refused before it runs; an id past the table binds nothing.
    CCode bad(1, 0);
    ASSERT_NE(bad.bytecode, nullptr);
    EXPECT_FALSE(Code_Execute(nullptr, nullptr, &bad, &out, nullptr));
    EXPECT_NE(vm::VM_LastError().find("branch target outside"), std::string::npos) << vm::VM_LastError();
    CCode none(5, 0);
    EXPECT_EQ(none.bytecode, nullptr);
    // Strings outside the table are not read.
    EXPECT_EQ(Code_GameString(2), nullptr);
    EXPECT_EQ(Code_GameString(-1), nullptr);
}

}  // namespace
