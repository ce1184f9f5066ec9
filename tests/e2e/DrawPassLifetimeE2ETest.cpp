// Games of the newer layout played by the real runner whose drawing code destroys, merges or moves
// what the drawing pass is walking: an instance's draw event sorting itself by depth, moving itself to
// another layer (drawn earlier or later) or destroying its own layer, a layer's begin or end script
// destroying its layer, a view camera's begin script destroying its camera. The pass goes on with
// what is left: each instance is drawn once a frame, on the layer it was moved to, and nothing freed is
// read (the sanitizer build reports any such read). Scripts handed over by index (layer scripts,
// camera scripts, a timeline moment added by script, action_execute_script) run from bytecode with the
// arguments and event values they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "world/Variable_BuiltIn.h"

namespace dplife {

// A game being put together: its code entries, the names they call, its strings.
struct GameBuilder {
    gamedata::GameData data;
    std::map<std::string, gamedata::Function> functions;

    explicit GameBuilder(const std::string& name) : data(e2e::NamedGame(name, name)) {
        if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
        data.header.majorVersion = 2;  // the newer layout: layers and cameras
        data.header.lastInstanceId = 100020;
        // Variables 0 to 15 of self and of the global object (the code names them by number).
        for (int32_t slot = 0; slot < 16; ++slot) {
            data.bytecode.variables.push_back({"g" + std::to_string(slot), -5, slot, {}});
            data.bytecode.variables.push_back({"v" + std::to_string(slot), -1, slot, {}});
        }
        data.bytecode.globalCount = data.bytecode.instanceCount = 16;
    }
    // Pushes a string constant.
    std::string Text(const std::string& text) {
        auto at = std::find(data.strings.begin(), data.strings.end(), text);
        if (at == data.strings.end()) at = data.strings.insert(data.strings.end(), text);
        return "push.s " + std::to_string(at - data.strings.begin()) + "\nconv.s.v\n";
    }
    // A code entry; answers its code id.
    int32_t Code(const std::string& name, const std::string& text) {
        const auto id = uint32_t(data.bytecode.code.size());
        data.bytecode.code.push_back(e2e::BytecodeEntry(name.c_str(), text, id, functions));
        return int32_t(id);
    }
    // A script of that name; answers its script index.
    int32_t Script(const std::string& name, const std::string& text) {
        data.scripts.push_back(gamedata::Script{name, uint32_t(Code("gml_Script_" + name, text))});
        return int32_t(data.scripts.size() - 1);
    }
    // An object with its events (type, number, code); answers its index.
    int32_t Object(const std::string& name, int32_t depth, const std::vector<std::array<int32_t, 3>>& events) {
        gamedata::Object object;
        object.name = name;
        object.depth = depth;
        for (const auto& [type, number, code] : events) object.events[size_t(type)].push_back({number, code});
        data.objects.push_back(object);
        return int32_t(data.objects.size() - 1);
    }
    gamedata::GameData Finish() {
        for (auto& [name, f] : functions) data.bytecode.functions.push_back(f);
        return data;
    }
};

constexpr int32_t kCreate = 0, kStep = 3, kDraw = 8;

// Pushes the text of the value the code pushes.
std::string AsText(const std::string& value) { return value + "call string 1\n"; }
// Shows the pieces (each pushes a string) joined.
std::string Say(const std::vector<std::string>& pieces) {
    std::string code = pieces.front();
    for (size_t i = 1; i < pieces.size(); ++i) code += pieces[i] + "add.v.v\n";
    return code + "call show_debug_message 1\npopz.v\n";
}
std::string Self(int variable) { return "push.v self " + std::to_string(variable) + "\n"; }
std::string SetSelf(int variable) { return "pop.v.v self " + std::to_string(variable) + "\n"; }
std::string Global(int variable) { return "push.v global " + std::to_string(variable) + "\n"; }
std::string SetGlobal(int variable) { return "pop.v.v global " + std::to_string(variable) + "\n"; }
std::string Builtin(const char* name) { return std::string("pushb b:") + name + "\n"; }
std::string Own(const char* name) { return std::string("push.v self b:") + name + "\n"; }
std::string SetOwn(const char* name) { return std::string("pop.v.v self b:") + name + "\n"; }
std::string Int(int value) { return "pushi " + std::to_string(value) + "\nconv.i.v\n"; }
std::string Call(const char* name, int count, bool keep = false) {
    return std::string("call ") + name + " " + std::to_string(count) + "\n" + (keep ? "" : "popz.v\n");
}
// layer_create(depth, name) of a named layer (the interpreter checks the registered count of two).
std::string LayerCreate(GameBuilder& g, int depth, const std::string& name) {
    return g.Text(name) + Int(depth) + Call("layer_create", 2, true);
}
std::string AddTo(int variable, int amount) { return Self(variable) + Int(amount) + "add.v.v\n" + SetSelf(variable); }
// The controller's step: counts the steps in its x (which nothing else reads) and ends the game at `steps`.
std::string EndAfter(int steps) {
    return Own("x") + Int(1) + "add.v.v\n" + SetOwn("x") + Own("x") + Int(steps) + "set.v.v ge\nbf running\n" +
           Call("game_end", 0) + "running:\n";
}

// The game written and played by `runner` (drawing through the offscreen video driver); what
// show_debug_message wrote comes back as lines, everything said in `all`.
struct Played {
    e2e::Run run;
    std::vector<std::string> lines;
    std::string all;
};
Played Play(const gamedata::GameData& game) {
    e2e::TempFolder folder;
    Played played;
    if (!e2e::Write(folder.File("g.win"), gamedata::WriteContainer(game))) {
        played.all = "could not write the game";
        return played;
    }
    const std::string debug = folder.File("debug.txt");
    played.run = e2e::Execute("runner", "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("g.win") + "\"",
                              folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    played.lines = e2e::Lines(messages);
    played.all = played.run.out + played.run.log + messages;
    return played;
}

// The lines that start with `prefix`, the prefix taken off.
std::vector<std::string> Tagged(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// What an instance that shows "<tag><draws since its last step>" from each step must show when it is
// drawn once a frame: nothing drawn before the first step, then one draw every frame.
void ExpectDrawnOnceAFrame(const Played& p, const std::string& tag, size_t instances, size_t atLeastSteps) {
    const std::vector<std::string> counts = Tagged(p.lines, tag);
    ASSERT_GE(counts.size(), instances * atLeastSteps) << tag << "\n" << p.all;
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], i < instances ? "0" : "1") << tag << " line " << i << "\n" << p.all;
}

void ExpectCleanEnd(const Played& p) {
    EXPECT_EQ(p.run.status, 0) << p.all;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
}

// Instances whose Draw event sets depth = -y while their Step moves y by x (3, 5, 7, 11) and wraps it:
// each change of depth takes the instance off the layer being drawn, onto another runner-made layer,
// now a new one, now one it merges into, now by moving its own layer alone; the layer left empty or
// merged away is gone under the pass. Each shows from its Step how often it was drawn since.
gamedata::GameData DepthSortGame() {
    GameBuilder g("e2edepthsort");
    // Self 1: draws since the last step.
    const int32_t create = g.Code("gml_Object_obj_sorted_Create_0", Int(0) + SetSelf(1));
    const int32_t step = g.Code("gml_Object_obj_sorted_Step_0",
                                Say({g.Text("drawn "), AsText(Self(1))}) + Int(0) + SetSelf(1) + Own("y") + Own("x") +
                                    "add.v.v\n" + SetOwn("y") + Own("y") + Int(40) + "set.v.v gt\nbf kept\n" + Own("y") +
                                    Int(40) + "sub.v.v\n" + SetOwn("y") + "kept:\n");
    const int32_t draw =
        g.Code("gml_Object_obj_sorted_Draw_0", AddTo(1, 1) + Own("y") + "neg.v\n" + SetOwn("depth"));
    const int32_t clock = g.Code("gml_Object_obj_clock_Step_0", EndAfter(40));
    g.Object("obj_sorted", 0, {{kCreate, 0, create}, {kStep, 0, step}, {kDraw, 0, draw}});
    g.Object("obj_clock", 0, {{kStep, 0, clock}});
    gamedata::Room room;
    room.name = "rm_sort";
    room.instances = {{3, 0, 0, 100001, -1}, {5, 10, 0, 100002, -1}, {7, 20, 0, 100003, -1},
                      {11, 30, 0, 100004, -1}, {0, 0, 1, 100005, -1}};
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, InstancesSortingThemselvesByDepthInTheirDrawEventAreEachDrawnOnceAFrame) {
    const Played p = Play(DepthSortGame());
    ExpectCleanEnd(p);
    ExpectDrawnOnceAFrame(p, "drawn ", 4, 35);
}

// A controller makes layers L1 (depth 100, drawn first), L2 (0) and L3 (-100, drawn last). The mover
// starts alone on a runner-made layer at 50; its Draw event moves it, frame by frame, to L2 (a layer
// drawn later) with layer_add_instance and back to L1 (drawn already) by assigning `layer`. Before each
// move it checks that it is on the layer it was last moved to. A witness on L3 is drawn after it all.
gamedata::GameData MovingGame() {
    GameBuilder g("e2emoving");
    // Globals 1, 2, 3: the layers. The controller comes first in the room, so its Create runs first.
    const int32_t control = g.Code("gml_Object_obj_control_Create_0", LayerCreate(g, 100, "L1") + SetGlobal(1) +
                                                                          LayerCreate(g, 0, "L2") + SetGlobal(2) +
                                                                          LayerCreate(g, -100, "L3") + SetGlobal(3));
    const int32_t clock = g.Code("gml_Object_obj_control_Step_0", EndAfter(40));
    // Mover: self 1 draws since the last step, self 2 the layer it was last moved to (0: none yet),
    // self 3 which way it goes next.
    const int32_t moverCreate = g.Code("gml_Object_obj_mover_Create_0", Int(0) + SetSelf(1) + Int(0) + SetSelf(2) +
                                                                            Int(0) + SetSelf(3));
    const int32_t moverStep =
        g.Code("gml_Object_obj_mover_Step_0", Say({g.Text("mover "), AsText(Self(1))}) + Int(0) + SetSelf(1));
    const std::string check = Self(2) + Int(0) + "set.v.v ne\nbf checked\n" + Own("layer") + Self(2) +
                              "set.v.v ne\nbf checked\n" + Say({g.Text("lost "), AsText(Own("layer"))}) + "checked:\n";
    const std::string toL2 = Own("id") + Global(2) + Call("layer_add_instance", 2) + Global(2) + SetSelf(2);
    const std::string toL1 = Global(1) + SetOwn("layer") + Global(1) + SetSelf(2);
    const int32_t moverDraw = g.Code("gml_Object_obj_mover_Draw_0",
                                     AddTo(1, 1) + check + Int(1) + Self(3) + "sub.v.v\n" + SetSelf(3) + Self(3) +
                                         Int(1) + "set.v.v eq\nbf back\n" + toL2 + "b moved\nback:\n" + toL1 +
                                         "moved:\n");
    const int32_t witnessCreate =
        g.Code("gml_Object_obj_witness_Create_0", Int(0) + SetSelf(1) + Global(3) + SetOwn("layer"));
    const int32_t witnessStep =
        g.Code("gml_Object_obj_witness_Step_0", Say({g.Text("witness "), AsText(Self(1))}) + Int(0) + SetSelf(1));
    const int32_t witnessDraw = g.Code("gml_Object_obj_witness_Draw_0", AddTo(1, 1));
    g.Object("obj_control", 0, {{kCreate, 0, control}, {kStep, 0, clock}});
    g.Object("obj_mover", 50, {{kCreate, 0, moverCreate}, {kStep, 0, moverStep}, {kDraw, 0, moverDraw}});
    g.Object("obj_witness", 0, {{kCreate, 0, witnessCreate}, {kStep, 0, witnessStep}, {kDraw, 0, witnessDraw}});
    gamedata::Room room;
    room.name = "rm_moving";
    room.instances = {{0, 0, 0, 100001, -1}, {0, 0, 1, 100002, -1}, {0, 0, 2, 100003, -1}};
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, AnInstanceMovedToAnotherLayerByItsDrawEventIsDrawnOnceAFrameOnItsNewLayer) {
    const Played p = Play(MovingGame());
    ExpectCleanEnd(p);
    EXPECT_TRUE(Tagged(p.lines, "lost ").empty()) << p.all;
    ExpectDrawnOnceAFrame(p, "mover ", 1, 35);
    ExpectDrawnOnceAFrame(p, "witness ", 1, 35);
}

// Shows "<tag><draws since the last step>" from the Step and counts draws in the Draw event (self 1);
// the Create puts the instance on the layer in global `layerGlobal`.
std::array<int32_t, 3> CountedOnLayer(GameBuilder& g, const std::string& name, const std::string& tag, int layerGlobal,
                                      const std::string& drawMore = "") {
    return {g.Code("gml_Object_" + name + "_Create_0", Int(0) + SetSelf(1) + Global(layerGlobal) + SetOwn("layer")),
            g.Code("gml_Object_" + name + "_Step_0", Say({g.Text(tag), AsText(Self(1))}) + Int(0) + SetSelf(1)),
            g.Code("gml_Object_" + name + "_Draw_0", AddTo(1, 1) + drawMore)};
}
int32_t CountedObject(GameBuilder& g, const std::string& name, const std::array<int32_t, 3>& code) {
    return g.Object(name, 0, {{kCreate, 0, code[0]}, {kStep, 0, code[1]}, {kDraw, 0, code[2]}});
}

// Everything that drawing code can destroy under the pass, in one room seen through view 0: layer LA's
// begin script and layer LB's end script each destroy their own layer, the first instance on layer LD
// destroys LD (and so the element of the instance after it) in its Draw event, and the view's camera
// destroys itself in its begin script. A witness on layer LC, drawn last, counts its draws.
gamedata::GameData DestroyingGame() {
    GameBuilder g("e2edestroying");
    const int32_t killLayer =
        g.Script("scr_kill_layer", Say({g.Text("gone "), AsText(Builtin("event_object"))}) + Builtin("event_object") +
                                       Call("layer_destroy", 1));
    const int32_t killCamera =
        g.Script("scr_kill_camera", Say({g.Text("camera gone "), AsText(Builtin("event_object"))}) +
                                        Builtin("event_object") + Call("camera_destroy", 1));
    // Globals 1 to 4: LA, LB, LC, LD.
    const std::string create =
        LayerCreate(g, 100, "LA") + SetGlobal(1) + LayerCreate(g, 50, "LB") + SetGlobal(2) +
        LayerCreate(g, -50, "LC") + SetGlobal(3) + LayerCreate(g, 0, "LD") + SetGlobal(4) +
        Say({g.Text("layers "), AsText(Global(1)), g.Text(" "), AsText(Global(2))}) + Int(killLayer) + Global(1) +
        Call("layer_script_begin", 2) + Int(killLayer) + Global(2) + Call("layer_script_end", 2) + Int(killCamera) +
        Int(0) + Call("view_get_camera", 1, true) + Call("camera_set_begin_script", 2);
    const int32_t control = g.Code("gml_Object_obj_control_Create_0", create);
    const int32_t clock = g.Code("gml_Object_obj_control_Step_0", EndAfter(30));
    g.Object("obj_control", 0, {{kCreate, 0, control}, {kStep, 0, clock}});
    CountedObject(g, "obj_on_a", CountedOnLayer(g, "obj_on_a", "a ", 1));
    CountedObject(g, "obj_on_b", CountedOnLayer(g, "obj_on_b", "b ", 2));
    CountedObject(g, "obj_witness", CountedOnLayer(g, "obj_witness", "witness ", 3));
    CountedObject(g, "obj_d1", CountedOnLayer(g, "obj_d1", "d1 ", 4, Own("layer") + Call("layer_destroy", 1)));
    CountedObject(g, "obj_d2", CountedOnLayer(g, "obj_d2", "d2 ", 4));
    gamedata::Room room;
    room.name = "rm_destroying";
    room.flags = 1;  // views on
    room.views[0].visible = true;
    for (int32_t object = 0; object < 6; ++object) room.instances.push_back({0, 0, object, 100001 + object, -1});
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, LayersAndACameraDestroyedByTheirOwnScriptsOrADrawEventLeaveThePassGoingOn) {
    const Played p = Play(DestroyingGame());
    ExpectCleanEnd(p);
    const std::vector<std::string> layers = Tagged(p.lines, "layers ");
    ASSERT_EQ(layers.size(), 1u) << p.all;
    const std::string la = layers[0].substr(0, layers[0].find(' ')), lb = layers[0].substr(layers[0].find(' ') + 1);
    // Each script ran once: the first draw-type pass of the first frame destroyed what ran it.
    EXPECT_EQ(Tagged(p.lines, "gone "), (std::vector<std::string>{la, lb})) << p.all;
    EXPECT_EQ(Tagged(p.lines, "camera gone ").size(), 1u) << p.all;
    // What was on the destroyed layers is drawn no more; the instance after the one that destroyed its
    // layer was never reached; the witness on the last layer, through the view without its camera, every frame.
    const std::vector<std::string> d1 = Tagged(p.lines, "d1 ");
    ASSERT_GE(d1.size(), 25u) << p.all;
    for (size_t i = 0; i < d1.size(); ++i) EXPECT_EQ(d1[i], i == 1 ? "1" : "0") << "d1 line " << i << "\n" << p.all;
    for (const char* never : {"a ", "b ", "d2 "})
        for (const std::string& count : Tagged(p.lines, never)) EXPECT_EQ(count, "0") << never << "\n" << p.all;
    ExpectDrawnOnceAFrame(p, "witness ", 1, 25);
}

// Scripts handed over by index in a game of bytecode, each showing the event values and arguments it
// sees: a layer's begin script (around every draw-type pass), view 0's camera begin, end and update
// scripts, a moment added to a timeline with timeline_moment_add_script, and action_execute_script.
gamedata::GameData HandedOverGame() {
    GameBuilder g("e2ehandedover");
    const std::string space = g.Text(" ");
    const std::string count = AsText(Builtin("argument_count"));
    const int32_t layerScript =
        g.Script("scr_layer", Say({g.Text("layer "), AsText(Builtin("event_object")), space,
                                   AsText(Builtin("event_type")), space, AsText(Builtin("event_number")), space, count}));
    const int32_t cameraBegin = g.Script("scr_cam_begin", Say({g.Text("begin "), AsText(Builtin("event_object")), space, count}));
    const int32_t cameraEnd = g.Script("scr_cam_end", Say({g.Text("end "), AsText(Builtin("event_object")), space, count}));
    const int32_t cameraUpdate =
        g.Script("scr_cam_update", Say({g.Text("update "), AsText(Builtin("event_object")), space, count}));
    const int32_t moment = g.Script("scr_moment", Say({g.Text("moment "), AsText(Own("id")), space, count}));
    const int32_t action =
        g.Script("scr_action", Say({g.Text("action "), count, space, AsText(Builtin("argument0")), space,
                                    AsText(Builtin("argument1")), space, AsText(Builtin("argument4"))}));
    // Globals 1, 2: the layer and the camera. Self 1: the timeline.
    const std::string create =
        LayerCreate(g, 10, "scripted") + SetGlobal(1) + Int(0) + Call("view_get_camera", 1, true) + SetGlobal(2) +
        Say({g.Text("made "), AsText(Global(1)), space, AsText(Global(2))}) + Int(layerScript) + Global(1) +
        Call("layer_script_begin", 2) + Int(cameraBegin) + Global(2) + Call("camera_set_begin_script", 2) +
        Int(cameraEnd) + Global(2) + Call("camera_set_end_script", 2) + Int(cameraUpdate) + Global(2) +
        Call("camera_set_update_script", 2) + Call("timeline_add", 0, true) + SetSelf(1) + Int(moment) + Int(2) +
        Self(1) + Call("timeline_moment_add_script", 3) + Self(1) + SetOwn("timeline_index") + Int(1) +
        SetOwn("timeline_running") + g.Text("five") + Int(4) + Int(3) + Int(2) + Int(1) + Int(action) +
        Call("action_execute_script", 6);
    const int32_t control = g.Code("gml_Object_obj_control_Create_0", create);
    const int32_t clock = g.Code("gml_Object_obj_control_Step_0", EndAfter(6));
    g.Object("obj_control", 0, {{kCreate, 0, control}, {kStep, 0, clock}});
    gamedata::Room room;
    room.name = "rm_handed_over";
    room.flags = 1;
    room.views[0].visible = true;
    room.instances.push_back({0, 0, 0, 100001, -1});
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, ScriptsHandedOverByIndexRunFromBytecodeWithTheirEventValuesAndArguments) {
    const Played p = Play(HandedOverGame());
    ExpectCleanEnd(p);
    const std::vector<std::string> made = Tagged(p.lines, "made ");
    ASSERT_EQ(made.size(), 1u) << p.all;
    const std::string layer = made[0].substr(0, made[0].find(' ')), camera = made[0].substr(made[0].find(' ') + 1);
    EXPECT_EQ(Tagged(p.lines, "action "), (std::vector<std::string>{"5 1 2 five"})) << p.all;
    EXPECT_EQ(Tagged(p.lines, "moment "), (std::vector<std::string>{"100001 0"})) << p.all;
    // The camera's scripts each frame, with the camera as event_object and no arguments.
    for (const char* tag : {"update ", "begin ", "end "}) {
        const std::vector<std::string> seen = Tagged(p.lines, tag);
        EXPECT_GE(seen.size(), 4u) << tag << p.all;
        for (const std::string& line : seen) EXPECT_EQ(line, camera + " 0") << tag << p.all;
    }
    // The layer's script around each draw-type pass: the layer, event type 8 and the pass's number.
    std::set<std::string> passes;
    for (const std::string& line : Tagged(p.lines, "layer ")) {
        EXPECT_EQ(line.rfind(layer + " 8 ", 0), 0u) << line << "\n" << p.all;
        EXPECT_EQ(line.substr(line.size() - 2), " 0") << line;
        passes.insert(line.substr(layer.size() + 3, line.size() - layer.size() - 5));
    }
    EXPECT_EQ(passes, (std::set<std::string>{"76", "72", "0", "73", "77", "74", "64", "75"})) << p.all;
}

}  // namespace dplife
