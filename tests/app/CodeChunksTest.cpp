// The bytecode chunks: older opcodes translated in place, variable and
// function ids written through their chains of references, and a name that
// names nothing ending the load; local names that do not lie in their chunk
// refused before their counts are trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Code_Variable.h"
#include "core/Error.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/Memory_Peak.h"
#include "gamedata/writer/ContainerWriter.h"
#include "app/Code_Chunks.h"
#include "app/Builtin_Order.h"
#include "app/Runner_Entry.h"
#include "world/RunState.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// {offset, size} of a chunk's body.
std::pair<size_t, uint32_t> Chunk(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return {at + 8, Word(b, at + 4)};
    return {0, 0};
}

TEST(CodeChunks, OlderOpcodesAreTranslatedAndOperandsSkipped) {
    std::vector<uint8_t> code(20);
    Put(code, 0, 0x41000000u);  // opcode 1 with an operand of type 0 (8 bytes)
    Put(code, 4, 0x13000000u);  // operand bytes that look like an instruction
    Put(code, 8, 0x13000000u);
    Put(code, 12, 0x13000000u);  // comparison opcode 19
    Put(code, 16, 0x1F00ABCDu);  // opcode 31 keeps its low bits
    Code_RemapOldOpcodes(code.data(), static_cast<uint32_t>(code.size()));
    EXPECT_EQ(Word(code, 0), 0x45000000u);  // 1 becomes 5, the operand bit stays
    EXPECT_EQ(Word(code, 4), 0x13000000u);  // the operand is left alone
    EXPECT_EQ(Word(code, 8), 0x13000000u);
    EXPECT_EQ(Word(code, 12), 0x15000300u);  // comparison 21, kind 19 - 16 = 3
    EXPECT_EQ(Word(code, 16), 0x1F00ABCDu);
}

class Bytecode : public testing::Test {
protected:
    std::vector<uint8_t> bytes;
    void Load(gamedata::GameData& game) {
        bytes = gamedata::WriteContainer(game);
        g_GameDataBase = bytes.data();
        g_GameDataSize = bytes.size();
        g_GameDataVersion = game.header.formatVersion;
    }
    ChunkContext Context() const { return ChunkContext{bytes.data(), uint32_t(bytes.size()), false}; }
    void TearDown() override {
        g_GameDataBase = nullptr;
        g_GameDataSize = 0;
        g_GameDataVersion = 15;
        Variable_FreeNames();
        Function_Clear();
    }
    // Where reference `offset` of code entry 0 lies in the container.
    size_t CodeStart() {
        auto [code, size] = Chunk(bytes, "CODE");
        uint32_t entry = Word(bytes, code + 4);
        // Newer entries give the bytecode's place relative to the word at entry + 12.
        return entry + 12 + static_cast<int32_t>(Word(bytes, entry + 12));
    }
};

gamedata::GameData GameWithCode() {
    gamedata::GameData game;
    game.header.formatVersion = 15;
    gamedata::CodeEntry entry;
    entry.name = "gml_Script_test";
    entry.bytecode.assign(32, 0);
    for (size_t at = 0; at < 32; at += 8) entry.bytecode[at + 7] = 0x50;  // top bits that must survive
    game.bytecode.code.push_back(entry);
    return game;
}

TEST_F(Bytecode, NewerVariablesGetTheirSlotIdsThroughTheChain) {
    gamedata::GameData game = GameWithCode();
    game.bytecode.globalCount = 1;
    game.bytecode.instanceCount = 0;  // 0 means 2
    gamedata::Variable v{"hp", -1, 1, {{0, 0}, {0, 16}}};
    game.bytecode.variables.push_back(v);
    Load(game);
    auto [vari, size] = Chunk(bytes, "VARI");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(VARI_Load(bytes.data() + vari, size, Context()));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("got 2 instance variables\n"), std::string::npos) << log;
    EXPECT_EQ(g_InstanceVariableCount, 2);
    size_t start = CodeStart();
    for (size_t at : {start, start + 16}) {
        uint32_t word = Word(bytes, at + 4);
        EXPECT_EQ(word & 0x0FFFFFFFu, 100001u);
        EXPECT_EQ(word & 0xF0000000u, 0x50000000u);
    }
    EXPECT_EQ(Word(bytes, start + 8 + 4) & 0x0FFFFFFFu, 0u);  // not a reference
    EXPECT_EQ(Variable_FindInstanceSlot("hp"), 1);
}

TEST_F(Bytecode, VariableCountsAboveTheEntriesOfTheChunkAreRefusedBeforeAnythingIsMade) {
    // Every numbered variable has an entry: a count above the entries would
    // size the name lists and every instance's slots from a made-up number.
    struct Case {
        const char* name;
        int32_t globals, instances;
        bool sound;
    } cases[] = {
        {"counts of the entries", 1, 2, true},
        {"instance count 0 (two slots)", 0, 0, true},
        {"global count past the entries", 2, 2, false},
        {"instance count of two gigabytes", 1, 0x3000000, false},
        {"negative global count", -1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameData game = GameWithCode();
        game.bytecode.globalCount = c.globals;
        game.bytecode.instanceCount = c.instances;
        game.bytecode.variables.push_back({"hp", -1, 1, {{0, 0}}});
        Load(game);
        auto [vari, size] = Chunk(bytes, "VARI");
        Variable_FreeNames();
        g_InstanceVariableCount = 0;
        EXPECT_EQ(VARI_Load(bytes.data() + vari, size, Context()), c.sound);
        if (!c.sound) {
            EXPECT_EQ(g_InstanceVariableCount, 0);
            EXPECT_EQ(Variable_FindInstanceSlot("hp"), -1);
        }
    }
}

TEST_F(Bytecode, FunctionsGetTheirIndexAndAChainOutsideTheContainerIsRefused) {
    InitKSLFunctions();
    gamedata::GameData game = GameWithCode();
    game.bytecode.functions.push_back({"string_upper", {{0, 8}, {0, 24}}});
    Load(game);
    auto [func, size] = Chunk(bytes, "FUNC");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FUNC_Load(bytes.data() + func, size, Context()));
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("string_upper", &index));
    size_t start = CodeStart();
    EXPECT_EQ(Word(bytes, start + 8 + 4), static_cast<uint32_t>(index));
    EXPECT_EQ(Word(bytes, start + 24 + 4), static_cast<uint32_t>(index));

    // A first reference far outside the container is refused, not followed.
    Put(bytes, func + 4 + 8, 0x7FFFFFF0u);
    EXPECT_FALSE(FUNC_Load(bytes.data() + func, size, Context()));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("FUNC: the references of string_upper run outside the container"), std::string::npos) << log;
}

TEST_F(Bytecode, AFunctionThatNamesNothingEndsTheLoadWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gamedata::GameData game = GameWithCode();
    game.bytecode.functions.push_back({"no_such_function", {{0, 0}}});
    Load(game);
    auto [func, size] = Chunk(bytes, "FUNC");
    EXPECT_EXIT(FUNC_Load(bytes.data() + func, size, Context()), testing::ExitedWithCode(1),
                "");
}

// A game started by another goes on with its load (it ends before any of its code runs), and every
// call of the name is bound to no function: left as they are, the chain's distances would read as
// some other built-in's row.
TEST_F(Bytecode, InAChildGameEveryCallOfANameThatNamesNothingIsBoundToNone) {
    InitKSLFunctions();
    gamedata::GameData game = GameWithCode();
    game.bytecode.functions.push_back({"no_such_function", {{0, 0}, {0, 16}}});
    game.bytecode.functions.push_back({"string_upper", {{0, 8}}});
    Load(game);
    auto [func, size] = Chunk(bytes, "FUNC");
    g_ErrorChildGame = true;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(FUNC_Load(bytes.data() + func, size, Context()));
    const std::string log = testing::internal::GetCapturedStdout();
    const bool failed = g_RunnerLoadFailed;
    const int32_t pending = g_PendingRoom;
    g_ErrorChildGame = false;
    g_ErrorFatalLatch = false;
    g_RunnerLoadFailed = false;
    g_PendingRoom = -1;
    EXPECT_NE(log.find("Unable to find function no_such_function"), std::string::npos) << log;
    EXPECT_TRUE(failed);
    EXPECT_EQ(pending, -100);  // the game's end
    const size_t start = CodeStart();
    EXPECT_EQ(Word(bytes, start + 4), static_cast<uint32_t>(FUNCTION_ID_UNBOUND));
    EXPECT_EQ(Word(bytes, start + 16 + 4), static_cast<uint32_t>(FUNCTION_ID_UNBOUND));
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("string_upper", &index));
    EXPECT_EQ(Word(bytes, start + 8 + 4), static_cast<uint32_t>(index));  // the names after it still bind
}

TEST_F(Bytecode, LocalNamesPastTheirChunkAreRefusedBeforeTheirCountIsTrusted) {
    // One unit of two names fills the chunk; a second unit claimed beside it would have its header
    // read from the chunk that follows, an empty one whose tag reads as a count of a million names.
    gamedata::GameData game = GameWithCode();
    game.bytecode.locals.push_back({"gml_Script_test", {{0, "a"}, {1, "b"}}});
    game.extraChunks.push_back({std::string("\0\0\x10\0", 4), {}});
    game.chunkOrder.insert(std::find(game.chunkOrder.begin(), game.chunkOrder.end(), "FUNC") + 1,
                           game.extraChunks.back().tag);
    for (const uint32_t units : {1u, 2u}) {
        SCOPED_TRACE(units);
        Load(game);
        auto [func, size] = Chunk(bytes, "FUNC");
        const size_t names = func + 4 + Word(bytes, func) * 12;
        Put(bytes, names, units);
        const bool sound = units == 1;
        EXPECT_EQ(FUNC_LocalNamesFit(bytes.data() + func, size, Context()), sound);
        Memory_PeakReset();
        EXPECT_EQ(Variable_LoadLocalNames(bytes.data() + names, uint32_t(func + size - names)), sound);
        EXPECT_LT(Memory_PeakAbove(), 4096) << "names asked for by a count read outside the chunk";
        EXPECT_EQ(Variable_LocalListLength(0), 2);
        EXPECT_STREQ(Variable_LocalListName(0, 1), "b");
    }
}

}  // namespace
