// Games of the newer layout played by the real runner whose drawing code destroys, merges or moves
// what the drawing pass is walking: an instance's draw event sorting itself by depth, moving itself to
// another layer (drawn earlier or later) or destroying its own layer, a layer's begin or end script
// destroying its layer, a view camera's begin script destroying its camera. The pass goes on with
// what is left: each instance is drawn once a frame, on the layer it was moved to, and nothing freed is
// read (the sanitizer build reports any such read). Scripts handed over by index (layer scripts,
// camera scripts, a timeline moment added by script, action_execute_script, an extension file's
// initialisation and finalisation) run from bytecode with the arguments and event values they are
// given. Last, destructive calls at random (seeded) from all of these places at once.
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
        data.bytecode.code.back().locals = 4;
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
// layer_create(depth, name): a named layer.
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

// instance_copy of an instance that moved itself onto layer L1: the copy is made on the layer its
// object's depth gives and then takes the source's state, its layer among it. It must end on L1, held
// there (two elements on L1), and leave nothing behind on any layer when it is destroyed: the pass
// of the frames after would draw a freed instance.
gamedata::GameData CopyGame() {
    GameBuilder g("e2ecopy");
    const int32_t control = g.Code("gml_Object_obj_control_Create_0", LayerCreate(g, 100, "L1") + SetGlobal(1));
    const int32_t clock = g.Code("gml_Object_obj_control_Step_0", EndAfter(8));
    const std::string elementsOnL1 =
        Global(1) + Call("layer_get_all_elements", 1, true) + Call("array_length_1d", 1, true);
    // Self 1: steps. The source copies itself in its second step (global 4: the copy); in the third each
    // shows where it is and the copy destroys itself; in the fifth the source counts L1 again.
    const int32_t create = g.Code("gml_Object_obj_src_Create_0", Int(0) + SetSelf(1) + Global(1) + SetOwn("layer"));
    const int32_t step = g.Code(
        "gml_Object_obj_src_Step_0",
        AddTo(1, 1) + Self(1) + Int(2) + "set.v.v eq\nbf two\n" + Int(0) + Call("instance_copy", 1, true) +
            SetGlobal(4) + "two:\n" + Self(1) + Int(3) + "set.v.v eq\nbf three\n" +
            Say({g.Text("on "), AsText(Own("layer") + Global(1) + "set.v.v eq\nconv.b.v\n"), g.Text(" "), AsText(elementsOnL1)}) +
            Own("id") + Global(4) + "set.v.v eq\nbf three\n" + Call("instance_destroy", 0) + "three:\n" + Self(1) +
            Int(5) + "set.v.v eq\nbf five\n" + Say({g.Text("after "), AsText(elementsOnL1)}) + "five:\n");
    g.Object("obj_control", 0, {{kCreate, 0, control}, {kStep, 0, clock}});
    g.Object("obj_src", 50, {{kCreate, 0, create}, {kStep, 0, step}});
    gamedata::Room room;
    room.name = "rm_copy";
    room.instances = {{0, 0, 0, 100001, -1}, {0, 0, 1, 100002, -1}};
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, ACopyIsHeldByTheLayerItNamesAndLeavesNoElementBehind) {
    const Played p = Play(CopyGame());
    ExpectCleanEnd(p);
    EXPECT_EQ(Tagged(p.lines, "on "), (std::vector<std::string>{"1 2", "1 2"})) << p.all;
    EXPECT_EQ(Tagged(p.lines, "after "), std::vector<std::string>{"1"}) << p.all;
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
// scripts, a moment added to a timeline with timeline_moment_add_script, action_execute_script, and an
// extension file's initialisation and finalisation functions.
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
    // An extension file whose initialisation and finalisation functions are game scripts.
    g.Script("scr_ext_init", Say({g.Text("extension init "), count}));
    g.Script("scr_ext_final", Say({g.Text("extension final "), count}));
    gamedata::ExtensionFile file;
    file.fileName = "scripts.gml";
    file.initFunction = "scr_ext_init";
    file.finalFunction = "scr_ext_final";
    g.data.extensions.push_back(gamedata::ExtensionPackage{"", "ext_scripts", "", {file}});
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
    EXPECT_TRUE(e2e::InOrder(p.lines, {"extension init 0", "made " + made[0], "extension final 0"})) << p.all;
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

// A layer named "L" followed by 0 to 3 at random: its name in local 1, its id (-1 when there is none) in local 2.
std::string PickLayer(GameBuilder& g) {
    return g.Text("L") + Int(3) + Call("irandom", 1, true) + "call string 1\nadd.v.v\npop.v.v 1\npush.v 1\n" +
           Call("layer_get_id", 1, true) + "pop.v.v 2\n";
}
// Runs `body` when local 2 names a layer.
std::string IfPicked(const std::string& label, const std::string& body) {
    return "push.v 2\n" + Int(-1) + "set.v.v ne\nbf " + label + "\n" + body + label + ":\n";
}

// One of ten destructive things at random, from whatever runs it: an instance's Draw event, a layer's
// begin or end script, a camera's begin script. What acts on the instance itself is left out where
// self is not a placed instance (the scripts' blank instance).
std::string ChaosBody(GameBuilder& g, int32_t chaos) {
    const std::string self = Own("id") + "push.i 100000\nconv.i.v\nset.v.v ge\nbf ";
    std::vector<std::string> ops = {
        // A new depth: off the layer being walked, onto a runner-made one, merged or moved.
        self + "o0\n" + Int(4) + Call("irandom", 1, true) + Int(20) + "mul.v.v\n" + Int(40) + "sub.v.v\n" +
            SetOwn("depth") + "o0:\n",
        self + "o1\n" + PickLayer(g) + IfPicked("p1", Own("id") + "push.v 2\n" + Call("layer_add_instance", 2)) + "o1:\n",
        self + "o2\n" + PickLayer(g) + "push.v 2\n" + SetOwn("layer") + "o2:\n",
        // A layer destroyed and made again under its name at another depth.
        PickLayer(g) + IfPicked("p3", "push.v 2\n" + Call("layer_destroy", 1) + "push.v 1\n" + Int(4) +
                                          Call("irandom", 1, true) + Int(30) + "mul.v.v\n" + Int(60) + "sub.v.v\n" +
                                          Call("layer_create", 2)),
        PickLayer(g) + IfPicked("p4", Int(chaos) + "push.v 2\n" + Call("layer_script_begin", 2)),
        PickLayer(g) + IfPicked("p5", Int(chaos) + "push.v 2\n" + Call("layer_script_end", 2)),
        // View 0's camera destroyed and a new one given, which runs this on its begin script.
        Int(0) + Call("view_get_camera", 1, true) + Call("camera_destroy", 1) + Int(480) + Int(640) + Int(0) + Int(0) +
            Call("camera_create_view", 4, true) + "pop.v.v 3\npush.v 3\n" + Int(0) + Call("view_set_camera", 2) +
            Int(chaos) + "push.v 3\n" + Call("camera_set_begin_script", 2),
        PickLayer(g) + IfPicked("p7", Int(-1) + "push.v 2\n" + Call("layer_background_create", 2, true) + SetGlobal(3)),
        Global(3) + Call("layer_background_destroy", 1),
        PickLayer(g) + IfPicked("p9", Int(4) + Call("irandom", 1, true) + Int(25) + "mul.v.v\n" + "push.v 2\n" +
                                          Call("layer_depth", 2)),
    };
    std::string code = Global(2) + Int(1) + "add.v.v\n" + SetGlobal(2) + Int(int(ops.size()) - 1) +
                       Call("irandom", 1, true) + "pop.v.v 0\n";
    for (size_t k = 0; k < ops.size(); ++k) {
        const std::string next = "n" + std::to_string(k);
        code += "push.v 0\n" + Int(int(k)) + "set.v.v eq\nbf " + next + "\n" + ops[k] + "b chosen\n" + next + ":\n";
    }
    return code + "chosen:\n";
}

// Instances drawn on layers L0 to L3 and those layers' scripts do ChaosBody at random (a given seed)
// every frame; a witness on a layer of its own, drawn last, counts its draws.
gamedata::GameData ChaosGame(int seed) {
    GameBuilder g("e2elayerchaos");
    const int32_t chaos = int32_t(g.data.scripts.size());
    g.Script("scr_chaos", ChaosBody(g, chaos));
    // Globals: 1 the witness's layer, 2 the count of things done, 3 the last background made.
    std::string create = Int(seed) + Call("random_set_seed", 1) + Int(0) + SetGlobal(2) + Int(-1) + SetGlobal(3) +
                         LayerCreate(g, -100, "witness") + SetGlobal(1);
    for (int k = 0; k < 4; ++k) create += LayerCreate(g, 60 - 40 * k, "L" + std::to_string(k)) + "popz.v\n";
    create += Int(chaos) + g.Text("L1") + Call("layer_get_id", 1, true) + Call("layer_script_begin", 2);
    const int32_t control = g.Code("gml_Object_obj_control_Create_0", create);
    const int32_t clock = g.Code("gml_Object_obj_control_Step_0",
                                 Own("x") + Int(59) + "set.v.v ge\nbf counted\n" +
                                     Say({g.Text("things done "), AsText(Global(2))}) + "counted:\n" + EndAfter(60));
    g.Object("obj_control", 0, {{kCreate, 0, control}, {kStep, 0, clock}});
    CountedObject(g, "obj_witness", CountedOnLayer(g, "obj_witness", "witness ", 1));
    // The chaos instances go back onto a named layer from their Step when they are on none of them.
    const std::string back = PickLayer(g) + "push.v 2\n" + SetOwn("layer");
    const int32_t chaosCreate = g.Code("gml_Object_obj_chaos_Create_0", back);
    const int32_t chaosStep = g.Code("gml_Object_obj_chaos_Step_0",
                                     Own("layer") + Int(-1) + "set.v.v eq\nbf placed\n" + back + "placed:\n");
    const int32_t chaosDraw = g.Code("gml_Object_obj_chaos_Draw_0", Call("scr_chaos", 0));
    g.Object("obj_chaos", 0, {{kCreate, 0, chaosCreate}, {kStep, 0, chaosStep}, {kDraw, 0, chaosDraw}});
    gamedata::Room room;
    room.name = "rm_chaos";
    room.flags = 1;
    room.views[0].visible = true;
    room.instances = {{0, 0, 0, 100001, -1}, {0, 0, 1, 100002, -1}};
    for (int32_t k = 0; k < 6; ++k) room.instances.push_back({16 * k, 16 * k, 2, 100003 + k, -1});
    g.data.rooms.push_back(room);
    return g.Finish();
}

TEST(DrawPassLifetimeE2E, DestructiveCallsAtRandomFromDrawEventsAndLayerAndCameraScriptsLeaveNothingFreedBehind) {
    for (int seed : {7, 1234}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Played p = Play(ChaosGame(seed));
        ExpectCleanEnd(p);
        const std::vector<std::string> done = Tagged(p.lines, "things done ");
        ASSERT_EQ(done.size(), 1u) << p.all;
        EXPECT_GE(std::stoi(done[0]), 200) << p.all;
        ExpectDrawnOnceAFrame(p, "witness ", 1, 55);
    }
}

}  // namespace dplife
