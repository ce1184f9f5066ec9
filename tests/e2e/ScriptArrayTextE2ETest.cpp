// Arrays of the script object model made text by a game in script-object mode,
// played by `runner`: an array that holds itself, and a list nested twenty
// thousand deep as games build one (node = [i, node] in a loop), taken by `string`, by a
// concatenation and by show_debug_message (the self-holding one). Each ends on a machine stack of the
// ordinary size: the array met again while it is joined gives the empty text,
// and the nested arrays are joined on a stack of the join's own. (A million
// deep plays the same, by hand: its arrays cost some 4 KB and 75 µs each to
// make, too much for a test; the join itself is linear in the depth.)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace {

constexpr uint32_t kScriptObjects = 0x8000;  // game header info flag

// node = [i, node] (a new Array of the script model) for i from 0 below `depth`, node starting at -1.
std::string BuildNestedList(int depth) {
    return "pushi -1\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
           "top:\npush.v 1\npush.i " + std::to_string(depth) + "\nconv.i.v\nset.v.v lt\nbf done\n"
           "push.v 0\npush.v 1\ncall @@NewArray@@ 2\npop.v.v 0\n"
           "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n";
}

// Locals: node 0, i 1, text 2, self-holding array 3.
gamedata::GameData ScriptArrayTextGame(int depth) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2escriptarraytext", "Script arrays as text");
    g.game.header.infoFlags = kScriptObjects;
    const std::string selfHolding =
        "pushi 7\nconv.i.v\npushi 0\nconv.i.v\ncall @@NewArray@@ 2\npop.v.v 3\n"  // a = [0, 7]
        "push.v 3\n" + g.PushText("0") + "push.v 3\npop.v.v key 0\n";  // a[0] = a
    const std::string code =
        selfHolding + g.Show("self ", "push.v 3\n") +
        g.PushText("concatenated ") + "push.v 3\nadd.v.v m1\ncall show_debug_message 1\npopz.v\n" +
        "push.v 3\ncall show_debug_message 1\npopz.v\n" + BuildNestedList(depth) +
        "push.v 0\ncall string 1\npop.v.v 2\n" +
        g.Show("length ", "push.v 2\ncall string_length 1\n") +
        g.Show("head ", e2e::Call("string_copy", {"push.v 2\n", e2e::Num(1), e2e::Num(20)})) +
        g.Show("tail ", e2e::Call("string_copy", {"push.v 2\n", "push.v 2\ncall string_length 1\npushi 7\nconv.i.v\nsub.v.v\n", e2e::Num(8)})) +
        g.PushText("") + "push.v 0\nadd.v.v m1\ncall string_length 1\ncall string 1\ncall show_debug_message 1\npopz.v\n" +
        "call game_end 0\npopz.v\n";
    const int32_t create = g.OneObject("text", code);
    g.game.bytecode.code[static_cast<size_t>(create)].locals = 4;
    return g.Finish();
}

// The text of node at `depth` levels: "depth-1,depth-2,...,0,-1".
size_t NestedTextLength(int depth) {
    size_t length = 2;  // "-1"
    for (int k = 0; k < depth; ++k) length += std::to_string(k).size() + 1;
    return length;
}

// Its first 20 bytes.
std::string NestedTextHead(int depth) {
    std::string head;
    for (int k = depth - 1; head.size() < 20; --k) head += std::to_string(k) + ",";
    return head.substr(0, 20);
}

}  // namespace

TEST(ScriptArrayTextE2E, ASelfHoldingArrayAndAListTwentyThousandDeepBecomeTextAndTheGameEnds) {
    constexpr int kDepth = 20000;
    const e2e::PlayedGame played = e2e::PlayGame(ScriptArrayTextGame(kDepth));
    const std::string length = std::to_string(NestedTextLength(kDepth));
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(played.messages),
                             {"self ,7", "concatenated ,7", ",7", "length " + length, "head " + NestedTextHead(kDepth),
                              "tail 2,1,0,-1", length}))
        << played.all.substr(0, 4000) << played.messages.substr(played.messages.size() > 2000 ? played.messages.size() - 2000 : 0);
    EXPECT_EQ(played.run.status, 0) << played.all.substr(0, 4000);
    EXPECT_EQ(played.all.find("AddressSanitizer"), std::string::npos) << played.all.substr(0, 4000);
}

namespace {

// node = [node, node] (a new Array of the script model) `depth` times, node starting at -1: the
// arrays share their levels. Then string(node)'s length, "" + node's length and
// show_debug_message(node), each said; the game then ends.
gamedata::GameData DoubledListGame(int depth) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2edoubledlist", "Doubled levels as text");
    g.game.header.infoFlags = kScriptObjects;
    const std::string code =
        "pushi -1\nconv.i.v\npop.v.v 0\npushi 0\nconv.i.v\npop.v.v 1\n"
        "top:\npush.v 1\npush.i " + std::to_string(depth) + "\nconv.i.v\nset.v.v lt\nbf done\n"
        "push.v 0\npush.v 0\ncall @@NewArray@@ 2\npop.v.v 0\n"
        "push.v 1\npushi 1\nconv.i.v\nadd.v.v\npop.v.v 1\nb top\ndone:\n" +
        g.Show("length ", "push.v 0\ncall string 1\ncall string_length 1\n") +
        g.Show("joined ", g.PushText("") + "push.v 0\nadd.v.v m1\ncall string_length 1\n") +
        "push.v 0\ncall show_debug_message 1\npopz.v\n" + g.PushText("said") + "call show_debug_message 1\npopz.v\n" +
        "call game_end 0\npopz.v\n";
    g.OneObject("doubled", code);
    return g.Finish();
}

}  // namespace

// Arrays that share their levels become text in what they hold: twelve levels (4,096 leaves) said
// whole, and 999 levels (more paths than atoms) end the game at once with the bound's runtime
// error (they ran without end: every path was walked).
TEST(ScriptArrayTextE2E, ArraysSharingTheirLevelsBecomeTextOrTheBoundsErrorAtOnce) {
    const e2e::PlayedGame small = e2e::PlayGame(DoubledListGame(12));
    const std::string length = std::to_string(3 * 4096 - 1);
    const std::vector<std::string> lines = e2e::Lines(small.messages);
    EXPECT_TRUE(e2e::InOrder(lines, {"length " + length, "joined " + length})) << small.all.substr(0, 4000);
    // show_debug_message says the text (the debug output's own line limit may cut it short).
    EXPECT_NE(small.messages.find("joined " + length + "\n-1,-1,-1,-1,"), std::string::npos) << small.all.substr(0, 4000);
    EXPECT_NE(small.messages.find("said"), std::string::npos) << small.all.substr(0, 4000);
    EXPECT_EQ(small.run.status, 0) << small.all.substr(0, 4000);

    // Played under a limit of processor time of its own, so that a walk of every path ends here
    // rather than holding the suite for the harness's ten minutes (it took gigabytes within them).
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("g.win"), gamedata::WriteContainer(DoubledListGame(999))));
    e2e::PlayedGame deep;
    const std::string debug = folder.File("debug.txt"), log = folder.File("log.txt");
    const CommandRun ran = RunCommand("(ulimit -t 60; SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME=\"" +
                                      folder.File("data") + "\" " + std::string(SWAPEM_BIN_DIR) +
                                      "/runner -noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("g.win") +
                                      "\" -output \"" + log + "\") 2>&1");
    deep.run.status = ran.status;
    deep.messages = e2e::ReadFile(debug);
    deep.all = ran.out + e2e::ReadFile(log) + deep.messages;
    EXPECT_NE(deep.all.find("is longer than the 2147483646 bytes a string may hold"), std::string::npos)
        << deep.all.substr(0, 4000);
    EXPECT_EQ(deep.messages.find("length "), std::string::npos) << deep.all.substr(0, 4000);
    EXPECT_NE(deep.run.status, 0) << deep.all.substr(0, 4000);
    EXPECT_EQ(deep.all.find("AddressSanitizer"), std::string::npos) << deep.all.substr(0, 4000);
}

namespace {

// a = [undefined x 100]; separator = "é;" x 8,333,334 (25,000,002 bytes, beyond ASCII);
// a.join(separator) through Array.prototype.join: 99 separators, some 2.475 * 10^9 bytes, past
// the 2,147,483,646 a string may hold. What it made would be said; the game then ends.
gamedata::GameData WideSeparatorGame() {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame("e2ewideseparator", "A join past the bound");
    g.game.header.infoFlags = kScriptObjects;
    // local 0: undefined (a map's value for a key it lacks)
    std::string code = g.PushText("missing") + "call ds_map_create 0\ncall ds_map_find_value 2\npop.v.v 0\n";
    for (int i = 0; i < 100; ++i) code += "push.v 0\n";
    code += "call @@NewArray@@ 100\npop.v.v 1\n" +
            e2e::Call("string_repeat", {g.PushText("\xC3\xA9;"), "push.i 8333334\nconv.i.v\n"}) + "pop.v.v 2\n" +
            g.Show("separator ", "push.v 2\ncall string_byte_length 1\n") +
            // Array.prototype.join, called with the array as this
            // (a constructor holds its prototype in its first slot, which "object 0" reads)
            "push.v 2\npush.v 1\n" + g.PushText("join") + g.PushText("Array") +
            "call @@GlobalScope@@ 0\npush.v key 0\npush.v object 0\npush.v key 0\ncallv 1\npop.v.v 3\n" +
            g.Show("joined ", "push.v 3\ncall string_byte_length 1\n") + "call game_end 0\npopz.v\n";
    const int32_t create = g.OneObject("wide", code);
    g.game.bytecode.code[static_cast<size_t>(create)].locals = 4;
    g.game.bytecode.variables = {{"prototype", -1, 0, {}}};
    g.game.bytecode.instanceCount = 1;
    return g.Finish();
}

// The run's status, what it said, and its peak resident size (of its own process, from wait4).
struct PeakRun {
    int status = -1;
    long peakKiB = -1;
    std::string all;
    std::string messages;
};

PeakRun PlayWithPeak(const gamedata::GameData& game) {
    PeakRun r;
    e2e::TempFolder folder;
    const std::string container = folder.File("g.win");
    if (!e2e::Write(container, gamedata::WriteContainer(game))) return r;
    const e2e::MeasuredRun run = e2e::RunMeasured(folder, container);
    r.status = run.status;
    r.peakKiB = run.peakKiB;
    r.messages = run.debug;
    r.all = run.log + run.debug;
    return r;
}

}  // namespace

// A join of a hundred undefined elements with a separator of 25 MB is refused with the bound's
// runtime error, having made none of its text: the game holds its inputs, not the 2.5 GB (it held
// 3.1 GB on its way to the same error).
TEST(ScriptArrayTextE2E, AJoinPastTheBoundIsRefusedHoldingOnlyItsInputs) {
    const PeakRun run = PlayWithPeak(WideSeparatorGame());
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(run.messages), {"separator 25000002"})) << run.all.substr(0, 4000);
    EXPECT_NE(run.all.find("Array.prototype.join :: a text of"), std::string::npos) << run.all.substr(0, 4000);
    EXPECT_NE(run.all.find("is longer than the 2147483646 bytes a string may hold"), std::string::npos)
        << run.all.substr(0, 4000);
    EXPECT_EQ(run.messages.find("joined "), std::string::npos) << run.all.substr(0, 4000);
    EXPECT_NE(run.status, 0) << run.all.substr(0, 4000);
    EXPECT_EQ(run.all.find("AddressSanitizer"), std::string::npos) << run.all.substr(0, 4000);
    // The game with its separator and the one text the join is given: far below the text it refused.
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, 1024L * 1024) << "KiB resident at the busiest";
}
