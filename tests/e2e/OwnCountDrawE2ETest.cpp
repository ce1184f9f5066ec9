// Drawing built-ins that judge their own argument count, played by `runner`: a wrong count is the
// built-in's own report (a layer's, a tile word's, a GPU state's, a light's, the matrix stack's) with
// its own answer, and the game goes on to its next line; in script-object mode the built-in taken as
// a function value reports and answers the same instead of throwing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"

namespace own_count_draw {

constexpr uint32_t kObjectModeFlag = 0x8000;  // game header info flag: script-object mode

using e2e::Call;
using e2e::Num;

std::string Dropped(const std::string& call) { return call + "popz.v\n"; }

// A game with room layers whose instance's create event runs `body` between "before" and "after",
// then ends the game.
gamedata::GameData LayerGame(const std::string& name, uint32_t flags,
                             const std::function<std::string(e2e::BytecodeGame&)>& body) {
    e2e::BytecodeGame g;
    g.game = e2e::NamedGame(name, "Own counts");
    g.game.header.majorVersion = 2;
    g.game.header.infoFlags = flags;
    const std::string create = g.Show("before", g.PushText("")) + body(g) + g.Show("after", g.PushText("")) +
                               "call game_end 0\npopz.v\n";
    g.OneObject("counter", create);
    return g.Finish();
}

void ExpectReported(const e2e::PlayedGame& p, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) EXPECT_NE(p.all.find(text), std::string::npos) << text << "\n" << p.all;
    EXPECT_EQ(p.all.find("wrong number of arguments ("), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("Sanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.run.status, 0) << p.all;
}

TEST(OwnCountDrawE2E, AWrongCountIsTheBuiltInsOwnReportAndTheGameGoesOn) {
    const e2e::PlayedGame p = e2e::PlayGame(LayerGame("e2eowncount", 0, [](e2e::BytecodeGame& g) {
        return g.Show("layer_get_id=", Call("layer_get_id", {g.PushText("nolayer"), Num(1)})) +
               g.Show("layer_get_x=", Call("layer_get_x", {})) +
               g.Show("tile_get_index=", Call("tile_get_index", {})) +
               Dropped(Call("layer_tile_x", {Num(1)})) + Dropped(Call("draw_tile", {Num(0), Num(0)})) +
               // The reference set, then set again with one argument too many: refused without a word.
               Dropped(Call("gpu_set_alphatestref", {Num(7)})) +
               Dropped(Call("gpu_set_alphatestref", {Num(99), Num(1)})) +
               g.Show("alphatestref=", Call("gpu_get_alphatestref", {})) +
               Dropped(Call("gpu_set_zfunc", {Num(5), Num(6)})) +
               g.Show("zfunc=", Call("gpu_get_zfunc", {Num(1)})) +
               g.Show("blendmode=", Call("gpu_get_blendmode", {Num(1)})) +
               g.Show("light=", Call("draw_light_get", {})) + Dropped(Call("matrix_stack_set", {})) +
               g.Show("camera=", Call("camera_get_active", {Num(1)}));
    }));
    ExpectReported(p, {"layer_get_id() - wrong number of arguments", "layer_get_x() - wrong number of arguments",
                       "tilemap_tile_get_index() - wrong number of arguments",
                       "\"layer_tile_x\"() - wrong number of arguments", "draw_tile() - wrong number of arguments",
                       "gpu_set_zfunc() - should be passed a single parameter",
                       "gpu_get_zfunc() - shouldn't take any arguments",
                       "draw_light_get() - wrong number of arguments - should take light index",
                       "matrix_stack_set() - expects matrix", "camera_get_active() - wrong number of arguments"});
    EXPECT_EQ(p.all.find("alphatestref()"), std::string::npos) << p.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(p.messages),
                             {"before", "layer_get_id=-1", "layer_get_x=0", "tile_get_index=-1", "alphatestref=7",
                              "zfunc=0", "blendmode=-1", "light=0", "camera=-1", "after"}))
        << p.all;
}

// A matrix built from a wrong count of values is the built-in's own fatal report, not the interpreter's
// count error.
TEST(OwnCountDrawE2E, AMatrixBuiltFromAWrongCountIsItsOwnFatalReport) {
    const e2e::PlayedGame p = e2e::PlayGame(LayerGame("e2eowncountfatal", 0, [](e2e::BytecodeGame&) {
        return Dropped(Call("matrix_build", {Num(1), Num(2)}));
    }));
    EXPECT_NE(p.all.find("Illegal argument count or type"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("wrong number of arguments ("), std::string::npos) << p.all;
    EXPECT_NE(p.all.find("FATAL ERROR"), std::string::npos) << p.all;
}

// this.<name>(arguments) through the "ks" object's function value for the built-in.
std::string FunctionValueCall(e2e::BytecodeGame& g, const std::string& name, const std::vector<std::string>& args) {
    std::string text;
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += *a;
    return text + "call @@GlobalScope@@ 0\n" + g.PushText(name) + g.PushText("ks") +
           "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv " + std::to_string(args.size()) + "\n";
}

TEST(OwnCountDrawE2E, ABuiltInTakenAsAFunctionValueReportsItsOwnCountInsteadOfThrowing) {
    const e2e::PlayedGame p = e2e::PlayGame(LayerGame("e2eowncountks", kObjectModeFlag, [](e2e::BytecodeGame& g) {
        return g.Show("layer_get_id=", FunctionValueCall(g, "layer_get_id", {g.PushText("nolayer"), Num(1)})) +
               g.Show("zfunc=", FunctionValueCall(g, "gpu_get_zfunc", {Num(1)})) +
               g.Show("tile_set_empty=", FunctionValueCall(g, "tile_set_empty", {}));
    }));
    ExpectReported(p, {"layer_get_id() - wrong number of arguments", "gpu_get_zfunc() - shouldn't take any arguments",
                       "tile_set_empty() - wrong number of arguments"});
    EXPECT_EQ(p.all.find("TypeError"), std::string::npos) << p.all;
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(p.messages),
                             {"before", "layer_get_id=-1", "zfunc=0", "tile_set_empty=-1", "after"}))
        << p.all;
}

}  // namespace own_count_draw
