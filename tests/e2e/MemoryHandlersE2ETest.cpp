// The memory manager's handlers in the programs that run a game: "-memlog FILE" logs the run's
// blocks, and an allocation the system refuses ends the process with the out-of-memory report and
// status -1 (255 to the shell), not through the C++ library's exception. Played by `testgame`.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "world/Variable_BuiltIn.h"

namespace {

uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

struct Record {
    std::string tag;
    std::string payload;
};

// The log's records, whole ones only; *rest is what is left past the last one.
std::vector<Record> Records(const std::string& bytes, size_t* rest) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t length = U32(bytes, at + 4);
        if (at + 8 + length > bytes.size()) break;
        records.push_back({bytes.substr(at, 4), bytes.substr(at + 8, length)});
        at += 8 + length;
    }
    *rest = bytes.size() - at;
    return records;
}

TEST(MemoryHandlersE2E, AGameRunWithMemlogWritesTheNamesAndBlocksOfItsRun) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(e2e::CounterGame())));
    const std::string log = folder.File("mem log.bin");  // the name after the option whole, blank and all
    const e2e::Run run =
        e2e::Execute("testgame", "-game \"" + folder.File("t.win") + "\" -headless -memlog \"" + log + "\"",
                     folder.File("log.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.log;
    EXPECT_NE(run.log.find("testgame: create"), std::string::npos) << run.log;

    size_t rest = 0;
    const std::vector<Record> records = Records(e2e::ReadFile(log), &rest);
    EXPECT_EQ(rest, 0u) << "a record cut short";
    std::vector<std::string> names;
    std::map<std::string, int> count;
    std::map<int32_t, int> allocationsByTag;
    for (const Record& r : records) {
        ++count[r.tag];
        if (r.tag == "NAME") names.push_back(r.payload);
        if (r.tag != "ALLC") continue;
        ASSERT_GE(r.payload.size(), 24u);
        const auto tag = static_cast<int32_t>(U32(r.payload, 16));
        // A tag id is introduced by its NAME record before the first block that carries it.
        ASSERT_LT(tag, static_cast<int32_t>(names.size())) << "ALLC with tag " << tag << " before its NAME";
        ASSERT_GE(tag, -1);
        ++allocationsByTag[tag];
    }
    EXPECT_GT(count["ALLC"], 1000) << "the start-up alone makes thousands of blocks";
    EXPECT_GT(count["FREE"], 0);
    EXPECT_GT(count["NAME"], 0);
    // Each tag text is named once; the built-ins that ran name the blocks they made.
    std::map<std::string, int> named;
    for (const std::string& n : names) ++named[n];
    for (const auto& [text, times] : named) EXPECT_EQ(times, 1) << text;
    EXPECT_TRUE(allocationsByTag.size() > 1) << "every block untagged";
}

// Statements as code and source: each statement's text on a line of its own, after `blankLines`
// empty ones, and the line table's entry at its first instruction.
struct Lines {
    std::string code;
    gamedata::CodeDebug debug;
};
Lines Statements(const std::vector<std::pair<std::string, std::string>>& statements, int blankLines) {
    Lines out;
    out.debug.source = std::string(static_cast<size_t>(blankLines), '\n');
    for (const auto& [code, text] : statements) {
        std::map<std::string, gamedata::Function> unused;
        const auto at = static_cast<uint32_t>(e2e::BytecodeEntry("size", out.code, 0, unused).bytecode.size());
        out.debug.lines.push_back({at, static_cast<uint32_t>(out.debug.source->size())});
        *out.debug.source += text + "\n";
        out.code += code;
    }
    return out;
}

// A bytecode game's blocks carry the frames of the code that made them, innermost first, by the
// ids of their code names, each at its line (with the debug file; without it the lines are not
// known): a Create event calling the script scr_args that calls string() has the script at its
// line, then the event at the line of its call; a user event that event_perform runs (a run nested
// in the event's) calling string() has the user event, then the Create event. The built-in names
// the block's tag, not a frame.
TEST(MemoryHandlersE2E, ABlockMadeByABuiltinCarriesTheInterpretersFramesAtTheirLines) {
    if (BuiltinVariable_Find("argument0") < 0) BuiltInVariables_Init();  // the assembler names built-in variables
    using e2e::Call, e2e::Num;
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2eframes", "Frames");
    const Lines script = Statements({{"pushb b:argument0\npop.v.v 0\n", "var label = argument0;"},
                                     {"push.v 0\ncall string 1\nret.v\n", "return string(label);"}},
                                    1);
    const int32_t scriptCode = g.Code("gml_Script_scr_args", script.code);
    g.game.scripts.push_back(gamedata::Script{"scr_args", static_cast<uint32_t>(scriptCode)});
    const Lines user = Statements({{Call("string", {Num(77)}) + "popz.v\n", "string(77);"}}, 4);
    const int32_t userCode = g.Code("gml_Object_obj_frames_Other_10", user.code);
    const Lines create =
        Statements({{Num(1) + "popz.v\n", "1;"},
                    {Call("scr_args", {Num(4242)}) + "popz.v\n", "scr_args(4242);"},
                    {Call("event_perform", {Num(7), Num(10)}) + "popz.v\n", "event_perform(ev_other, ev_user0);"},
                    {"call game_end 0\npopz.v\n", "game_end();"}},
                    2);
    const int32_t createCode = g.OneObject("frames", create.code);
    g.game.objects[0]->events[7].push_back({10, userCode});
    const gamedata::GameData game = g.Finish();
    gamedata::DebugFile debug;
    debug.code.resize(3);
    debug.code[static_cast<size_t>(scriptCode)] = script.debug;
    debug.code[static_cast<size_t>(userCode)] = user.debug;
    debug.code[static_cast<size_t>(createCode)] = create.debug;

    using Frames = std::vector<std::pair<std::string, int32_t>>;
    const struct {
        bool debugFile;
        std::set<Frames> made;  // the frames of the blocks string() made
    } cases[] = {
        {true,
         {{{"gml_Script_scr_args", 3}, {"gml_Object_obj_frames_Create_0", 4}},
          {{"gml_Object_obj_frames_Other_10", 5}, {"gml_Object_obj_frames_Create_0", 5}}}},
        {false,
         {{{"gml_Script_scr_args", -1}, {"gml_Object_obj_frames_Create_0", -1}},
          {{"gml_Object_obj_frames_Other_10", -1}, {"gml_Object_obj_frames_Create_0", -1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debugFile ? "debug file" : "no debug file");
        e2e::TempFolder folder;
        ASSERT_TRUE(e2e::Write(folder.File("g.win"), gamedata::WriteContainer(game)));
        if (c.debugFile) {
            ASSERT_TRUE(e2e::Write(folder.File("g.qbdebug"), gamedata::WriteDebugFile(debug)));
        }
        const std::string log = folder.File("mem.bin");
        const std::string arguments =
            "-headless -noaudio -game \"" + folder.File("g.win") + "\" -memlog \"" + log + "\"";
        const e2e::Run run = e2e::Execute("runner", arguments, folder.File("log.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.log;

        size_t rest = 0;
        const std::vector<Record> records = Records(e2e::ReadFile(log), &rest);
        EXPECT_EQ(rest, 0u) << "a record cut short";
        std::vector<std::string> names;
        std::set<Frames> made;
        for (const Record& r : records) {
            if (r.tag == "NAME") names.push_back(r.payload);
            if (r.tag != "ALLC") continue;
            ASSERT_GE(r.payload.size(), 24u);
            const auto tag = static_cast<int32_t>(U32(r.payload, 16));
            const uint32_t count = U32(r.payload, 20);
            ASSERT_EQ(r.payload.size(), 24u + 8u * count);
            Frames frames;
            for (uint32_t i = 0; i < count; ++i) {
                const auto id = static_cast<int32_t>(U32(r.payload, 24 + 8 * i));
                // Every code name is introduced by its NAME record before the block that uses it.
                ASSERT_TRUE(id >= 0 && id < static_cast<int32_t>(names.size())) << id;
                frames.emplace_back(names[static_cast<size_t>(id)], static_cast<int32_t>(U32(r.payload, 28 + 8 * i)));
            }
            if (tag >= 0 && tag < static_cast<int32_t>(names.size()) && names[static_cast<size_t>(tag)] == "string")
                made.insert(frames);
        }
        EXPECT_EQ(made, c.made);
    }
}

// A child under an address-space limit, whose game asks operator new for more than the limit leaves.
e2e::Run HungryRun(const e2e::TempFolder& folder, bool headless) {
    gamedata::GameData game = e2e::CounterGame();
    gamedata::Object hungry;
    hungry.name = "obj_hungry";
    hungry.events[0].push_back({0, 7});  // testgame's code 7
    game.objects.push_back(hungry);
    game.rooms[0]->instances.push_back({0, 0, static_cast<int32_t>(game.objects.size() - 1), 100002, -1});
    EXPECT_TRUE(e2e::Write(folder.File("t.win"), gamedata::WriteContainer(game)));
    const std::string command = "ulimit -v 16777216 && exec env SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null timeout -k 10 " +
                                std::to_string(e2e::kRunLimitSeconds) + " " + SWAPEM_BIN_DIR + "/testgame -game \"" +
                                folder.File("t.win") + "\"" + (headless ? " -headless" : "") + " -output \"" +
                                folder.File("log.txt") + "\" 2>&1";
    const CommandRun ran = RunCommand(command);
    return e2e::Run{ran.out, e2e::ReadFile(folder.File("log.txt")), ran.status};
}

TEST(MemoryHandlersE2E, AFailedObjectAllocationEndsWithTheOutOfMemoryReportAndStatusMinusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(SWAPEM_SANITIZED) || defined(SWAPEM_THREAD_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space of their own, and their allocator answers a failed "
                    "request with its own report";
#endif
    const struct {
        bool headless;
        bool box;  // the message box's text (on the error output: no window system to show it on)
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headless ? "headless" : "with a window");
        e2e::TempFolder folder;
        const e2e::Run run = HungryRun(folder, c.headless);
        EXPECT_EQ(run.status, 255) << run.out << run.log;
        EXPECT_NE(run.log.find("testgame: hungry"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("testgame: fed"), std::string::npos) << run.log;
        EXPECT_NE(run.out.find("Out of Memory allocating 1099511627776 bytes\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Fatal Memory Error: Out of Memory!") != std::string::npos, c.box) << run.out;
        EXPECT_EQ(run.out.find("bad_alloc"), std::string::npos) << run.out;
    }
}

}  // namespace
