// The debug-information file beside a game, read by the loader: code units
// made from the CODE chunk take their line table and source from it, and a
// damaged file gives a unit no lines instead of a read outside the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Code_Chunks.h"
#include "vm/VM_CodeUnits.h"
#include "support/ByteEdit.h"
#include "app/Game_Load.h"
#include "app/Runner_Entry.h"
#include "core/Code_Constant.h"
#include "core/Code_Unit.h"
#include "core/Code_Variable.h"
#include "core/Core_Seams.h"
#include "core/Core_Settings.h"
#include "core/Function.h"
#include "core/Game_Header.h"
#include "gamedata/writer/ContainerWriter.h"
#include "vm/VM_Buffer.h"
#include "vm/VM_Debug.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// The body offset of a chunk of a "FORM" block.
size_t Body(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Get32(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    return 0;
}

const char* const kSource = "a = 1;\nb = 2;\n\nc = 3;\n";

// Two code entries; the debug file describes the first: its lines start at
// code offsets 0, 8 and 16, on source lines 1, 2 and 4.
gamedata::GameData Game() {
    gamedata::GameData game;
    game.header.formatVersion = 15;
    game.chunkOrder = {"GEN8", "CODE", "VARI", "FUNC", "STRG"};
    for (const char* name : {"gml_Script_first", "gml_Script_second"}) {
        gamedata::CodeEntry entry;
        entry.name = name;
        entry.bytecode.assign(24, 0);
        game.bytecode.code.push_back(entry);
    }
    return game;
}

gamedata::DebugFile Debug() {
    gamedata::DebugFile debug;
    gamedata::CodeDebug first;
    first.source = kSource;
    first.lines = {{0, 0}, {8, 7}, {16, 15}};
    debug.code = {first, std::nullopt};
    debug.instanceNames = {"inst_1"};
    return debug;
}

class DebugFile : public testing::Test {
protected:
    std::string folder;
    std::string game;

    void SetUp() override {
        char pattern[] = "/tmp/debugfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        game = folder + "/t.win";
        ASSERT_TRUE(gamedata::WriteBytesToFile(game, gamedata::WriteContainer(Game())));
        g_CoreSeam.bytecode = &VM_BytecodeUnits();
    }
    void TearDown() override {
        FreeGameData();
        Function_Clear();
        Constants_Free();
        Variable_FreeNames();
        Header_Reset();
        g_CoreSeam.bytecode = nullptr;
        g_CodeIsCompiled = true;
        std::remove((folder + "/t.qbdebug").c_str());
        std::remove(game.c_str());
        rmdir(folder.c_str());
    }

    // Loads the game as the start-up does, with `debug` as its debug file.
    void Load(const std::vector<uint8_t>& debug) {
        ASSERT_TRUE(gamedata::WriteBytesToFile(folder + "/t.qbdebug", debug));
        Runner_SetGameFile(game.c_str());
        ASSERT_TRUE(RunnerLoadGame(nullptr));
        ASSERT_TRUE(ScanHeaderChunks(g_GameDataBase, g_GameDataSize));
        ASSERT_EQ(g_CodeEntryCount, 2u);
        ASSERT_FALSE(g_CodeIsCompiled);
    }
};

TEST_F(DebugFile, CodeUnitsTakeTheirLinesAndSource) {
    Load(gamedata::WriteDebugFile(Debug()));
    CCode unit(0, 0);
    ASSERT_NE(unit.bytecode, nullptr);
    ASSERT_NE(unit.lineTable, nullptr);
    EXPECT_STREQ(unit.sourceText, kSource);
    // A line is looked up at the offset just past an instruction's word.
    const struct {
        uint32_t offset;
        int32_t line;
        const char* text;
    } cases[] = {{4, 1, "a = 1;"}, {8, 2, "b = 2;"}, {12, 2, "b = 2;"}, {20, 4, "c = 3;"}, {400, 4, "c = 3;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const uint32_t* entry = vm::DebugInfo_FindEntry(unit.lineTable, c.offset);
        EXPECT_EQ(vm::DebugInfo_LineNumber(entry, unit.sourceText, nullptr), c.line);
        EXPECT_STREQ(vm::DebugInfo_SourceLine(entry, unit.sourceText), c.text);
    }
    // Another unit of the same code shares the table; code the file says
    // nothing of has none.
    CCode again(0, 0);
    EXPECT_EQ(again.lineTable, unit.lineTable);
    CCode second(1, 0);
    ASSERT_NE(second.bytecode, nullptr);
    EXPECT_EQ(second.lineTable, nullptr);
    EXPECT_STREQ(second.sourceText, "");
    // Forgetting the game forgets the file: a unit made afterwards has no lines.
    FreeGameData();
    EXPECT_EQ(DebugInfo_ForCode(0).lineWords, nullptr);
    EXPECT_EQ(DebugInfo_ForCode(0).source, nullptr);
}

TEST_F(DebugFile, ADamagedFileGivesNoLinesAndReadsNothingOutsideIt) {
    const std::vector<uint8_t> good = gamedata::WriteDebugFile(Debug());
    const size_t dbgi = Body(good, "DBGI"), scpt = Body(good, "SCPT");
    ASSERT_NE(dbgi, 0u);
    ASSERT_NE(scpt, 0u);
    const uint32_t table = Get32(good, dbgi + 4);   // the first unit's line table
    const uint32_t source = Get32(good, scpt + 4);  // the first unit's source
    ASSERT_NE(table, 0u);
    ASSERT_NE(source, 0u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool lines;   // the unit still has its line table
        bool text;    // and its source
    };
    std::vector<Case> cases;
    auto damaged = [&](const char* name, bool lines, bool text, auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        cases.push_back({name, b, lines, text});
    };
    damaged("line count past the end", false, true, [&](auto& b) { byte_edit::Put32(b, table, 0x40000000u); });
    damaged("line count just past the end", false, true,
            [&](auto& b) { byte_edit::Put32(b, table, static_cast<uint32_t>((b.size() - table - 4) / 4 + 1)); });
    damaged("table offset past the end", false, true, [&](auto& b) { byte_edit::Put32(b, dbgi + 4, 0xFFFFFFF0u); });
    damaged("table offset at the last byte", false, true,
            [&](auto& b) { byte_edit::Put32(b, dbgi + 4, static_cast<uint32_t>(b.size() - 1)); });
    damaged("source length past the end", true, false, [&](auto& b) { byte_edit::Put32(b, source - 4, 0x7FFFFFFFu); });
    damaged("source without its terminator", true, false,
            [&](auto& b) { b[source + std::strlen(kSource)] = 'x'; });
    damaged("source offset before the text's length", true, false, [&](auto& b) { byte_edit::Put32(b, scpt + 4, 2); });
    damaged("frame size does not match", false, false, [&](auto& b) { byte_edit::Put32(b, 4, Get32(b, 4) + 4); });
    cases.push_back({"empty file", {}, false, false});
    cases.push_back({"not a container", {'n', 'o', 'p', 'e'}, false, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.bytes);
        {
            CCode unit(0, 0);
            ASSERT_NE(unit.bytecode, nullptr);
            EXPECT_EQ(unit.lineTable != nullptr, c.lines);
            EXPECT_EQ(unit.sourceText != nullptr && unit.sourceText[0] != '\0', c.text);
            if (c.lines && c.text) {
                EXPECT_EQ(vm::DebugInfo_LineNumber(vm::DebugInfo_FindEntry(unit.lineTable, 20), unit.sourceText, nullptr), 4);
            }
            // No lines: the unit answers no line, as code without debug information does.
            if (!c.lines) {
                EXPECT_EQ(vm::DebugInfo_FindEntry(unit.lineTable, 20), nullptr);
            }
            CCode second(1, 0);
            EXPECT_EQ(second.lineTable, nullptr);
        }
        FreeGameData();
        Function_Clear();
        Constants_Free();
        Variable_FreeNames();
    }
}

}  // namespace
