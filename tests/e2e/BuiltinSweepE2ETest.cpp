// Every registered built-in called, played by `runner`, from the places where self is no instance:
// a script object's method, an Array callback, a room's creation code in script-object mode, and a
// with-statement entered from a method (self an instance there, other the script object). Each is
// given every kind of value where its arguments go: none, the numbers 0, 1, -1 and -2, a text with
// letters beyond ASCII, a struct, an array, undefined, an instance value and a method.
//
// The game runs as a child game (switched to by a parent game, to which it returns): a runtime error
// of a getter then reports once and returns, the built-in goes on with the getter's answer (no text,
// 0), and the code goes on with the next call; the game ends at the end of the step, and the parent
// ends the run. A fault is a sanitizer report, an exit status other than 0 or a missing last line.
//
// The whole sweep takes minutes under the sanitizers: a CI run takes a share of the calls chosen by a
// seed it prints (SWAPEM_SWEEP_SEED=N repeats a share); SWAPEM_SWEEP_ALL=1 runs every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "core/Code_Variable.h"
#include "core/Function.h"
#include "world/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kScriptObjectMode = 0x8000;  // a flag of the header's information word

struct Builtin {
    std::string name;
    int count = 0;      // registered argument count, -1: any
    bool layers = false;  // registered only for data with room layers
    bool older = false;   // only for data without
};

// Every built-in the runner registers for a game, from the table the registry is checked against.
std::vector<Builtin> RegisteredBuiltins() {
    std::vector<Builtin> all;
    std::ifstream in(std::string(SWAPEM_SOURCE_DIR) + "/tests/app/RegistryNames.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, mode;
        Builtin b;
        if (!(words >> kind) || kind != "function") continue;
        words >> b.name >> b.count >> mode;
        b.layers = mode == "layers";
        b.older = mode == "older";
        all.push_back(b);
    }
    return all;
}

// Left out of the sweep, with why: what ends the process, blocks, or reaches outside the machine.
const std::map<std::string, std::string>& LeftOut() {
    static const std::map<std::string, std::string> table = {
        // Reach outside the machine: name look-ups, connections, requests.
        {"http_get", "sends a request"},
        {"http_get_file", "sends a request"},
        {"http_post_string", "sends a request"},
        {"http_request", "sends a request"},
        {"network_connect", "connects to a host"},
        {"network_connect_raw", "connects to a host"},
        {"network_resolve", "asks the name service"},
        {"network_send_broadcast", "sends on the network"},
        {"network_send_udp", "sends on the network"},
        {"network_send_udp_raw", "sends on the network"},
        // Start other programs (a browser, a shell).
        {"url_open", "starts the desktop's browser"},
        {"url_open_ext", "starts the desktop's browser"},
        {"url_open_full", "starts the desktop's browser"},
        {"Quib_OpenURL", "starts the desktop's browser"},
        {"Quib_OpenURL_ext", "starts the desktop's browser"},
        {"Quib_OpenURL_full", "starts the desktop's browser"},
        {"execute_program", "starts a program"},
        {"execute_shell", "starts a program"},
        // In a game of bytecode the name is the interpreter's own call of a script by number (no
        // registry row runs): a number that names no script ends the code as the interpreter's errors
        // do, and one that does would run a piece of the sweep again.
        {"script_execute", "the interpreter's own call; ends the code on a number that names no script"},
        // Switches the process to another game: the texts the sweep gives name files that its own file
        // built-ins made, which are no games.
        {"qbg_player_run", "switches the process to another game"},
        // A child game runs with external calls turned off, which withholds this one from the registry.
        {"external_call", "not registered in a child game"},
        // The interpreter's own try-statement operators: the sweep's calls stand in try-statements made
        // of them, whose records these would pop or point elsewhere (a game's code cannot name them).
        {"@@try_hook@@", "makes the try records the sweep stands in"},
        {"@@try_unhook@@", "makes the try records the sweep stands in"},
        {"@@finish_catch@@", "makes the try records the sweep stands in"},
        {"@@finish_finally@@", "makes the try records the sweep stands in"},
    };
    return table;
}

// Called after every other built-in, as they change where the run goes next (another room, a restart,
// a loaded game, another game); the game's own last call, game_end, then ends the game again.
const std::set<std::string>& RunLast() {
    static const std::set<std::string> names = {"room_goto", "room_goto_next", "room_goto_previous", "room_restart",
                                                "game_restart", "game_load", "game_load_buffer",
                                                "game_end"};
    return names;
}

// The values an argument takes.
enum Value { kZero, kOne, kMinusOne, kMinusTwo, kText, kStruct, kArray, kUndefined, kInstance, kMethod, kValueCount };
// The kinds that are no number, each put in one place with 0 in the others.
const Value kOddKinds[] = {kText, kStruct, kArray, kUndefined, kInstance, kMethod};

// Globals of the sweep game.
enum Slot { gText, gStruct, gArray, gUndefined, gInstance, gMethod, gSelf, gSweep, gWith, gList, gProto, gGlobalCount };

std::string Push(Value v) {
    switch (v) {
        case kZero: return "push.d 0\nconv.d.v\n";
        case kOne: return "push.d 1\nconv.d.v\n";
        case kMinusOne: return "pushi -1\nconv.i.v\n";
        case kMinusTwo: return "pushi -2\nconv.i.v\n";
        case kText: return "push.v global " + std::to_string(gText) + "\n";
        case kStruct: return "push.v global " + std::to_string(gStruct) + "\n";
        case kArray: return "push.v global " + std::to_string(gArray) + "\n";
        case kUndefined: return "push.v global " + std::to_string(gUndefined) + "\n";
        case kInstance: return "push.v global " + std::to_string(gInstance) + "\n";
        default: return "push.v global " + std::to_string(gMethod) + "\n";
    }
}

// One call's arguments.
using Shape = std::vector<Value>;

// The shapes a built-in is called with: no arguments where it takes any number (or none); every
// argument the same value; and each argument in turn a kind that is no number, the others 0.
std::vector<Shape> Shapes(int count) {
    std::vector<Shape> shapes;
    const int n = count < 0 ? 3 : count;
    if (count <= 0) shapes.push_back({});
    if (n == 0) return shapes;
    for (int v = 0; v < kValueCount; ++v) shapes.push_back(Shape(static_cast<size_t>(n), static_cast<Value>(v)));
    if (n > 1)
        for (int at = 0; at < n; ++at)
            for (Value odd : kOddKinds) {
                Shape s(static_cast<size_t>(n), kZero);
                s[static_cast<size_t>(at)] = odd;
                shapes.push_back(s);
            }
    return shapes;
}

std::string CallWith(const std::string& name, const Shape& shape) {
    std::string out;
    for (auto it = shape.rbegin(); it != shape.rend(); ++it) out += Push(*it);
    return out + "call " + name + " " + std::to_string(shape.size()) + "\npopz.v\n";
}

// What a run takes: the share of (built-in, shape) pairs kept, 1 in `share` by a hash of the seed.
struct Share {
    uint32_t seed = 0;
    uint32_t share = 1;
    bool Keeps(const std::string& name, size_t shape) const {
        if (share <= 1) return true;
        uint32_t h = 2166136261u ^ seed;
        for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        h = (h ^ static_cast<uint32_t>(shape)) * 16777619u;
        h ^= h >> 15;
        return h % share == 0;
    }
};

struct SweepGame : e2e::BytecodeGame {
    size_t calls = 0;  // calls of the body (once per context)
    size_t builtins = 0;  // scripts made, one a built-in

    std::string Say(const std::string& text) { return PushText(text) + "call show_debug_message 1\npopz.v\n"; }
    int32_t Script(const std::string& name, const std::string& text) {
        const int32_t code = Code("gml_Script_" + name, text);
        game.scripts.push_back(gamedata::Script{name, static_cast<uint32_t>(code)});
        return static_cast<int32_t>(game.scripts.size() - 1);
    }
};

std::string Global(Slot g) { return "push.v global " + std::to_string(g) + "\n"; }
std::string SetGlobal(Slot g) { return "pop.v.v global " + std::to_string(g) + "\n"; }
std::string ScriptRef(int32_t script) {
    return "push.i " + std::to_string(FUNCTION_ID_SCRIPT_BASE + script) + "\nconv.i.v\ncall @@script_ref@@ 1\n";
}

constexpr int32_t kTargetId = 100002;  // the instance the with-statement enters

// The sweep game: `names` are the built-ins it calls, each with its shapes kept by `share`.
gamedata::GameData SweepGameData(const std::vector<Builtin>& names, bool layers, const Share& share, size_t* calls,
                                 std::vector<std::string>* swept) {
    if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
    SweepGame g;
    g.game = e2e::NamedGame("e2esweep", "Every built-in");
    g.game.header.infoFlags = kScriptObjectMode;
    g.game.header.majorVersion = layers ? 2 : 1;
    g.game.header.lastInstanceId = kTargetId;

    // The body: a script for each built-in, saying its name, then its calls, each in a try-statement
    // of its own so that a built-in that throws leaves the next call to run.
    std::vector<const Builtin*> ordered;
    for (const Builtin& b : names) ordered.push_back(&b);
    std::stable_partition(ordered.begin(), ordered.end(), [](const Builtin* b) { return !RunLast().count(b->name); });
    std::string body;
    for (const Builtin* b : ordered) {
        const std::vector<Shape> shapes = Shapes(b->count);
        std::string made;
        for (size_t s = 0; s < shapes.size(); ++s) {
            if (!share.Keeps(b->name, s)) continue;
            const std::string caught = "c" + std::to_string(s), next = "n" + std::to_string(s);
            made += "pushi -1\nconv.i.v\npushi @" + caught + "\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n" +
                    CallWith(b->name, shapes[s]) + "call @@try_unhook@@ 0\npopz.v\nb " + next + "\n" + caught +
                    ":\npopz.v\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n" + next + ":\n";
            ++g.calls;
        }
        if (made.empty()) continue;
        swept->push_back(b->name);
        const std::string script = "scr_b" + std::to_string(g.builtins++);
        g.Script(script, g.Say(b->name) + made);
        body += "call " + script + " 0\npopz.v\n";
    }
    const int32_t sweep = g.Script("scr_sweep", body);
    const int32_t nothing = g.Script("scr_nothing", "");
    // with (target) sweep(), from a method: self the target instance, other the script object.
    const int32_t with = g.Script("scr_with", "push.i " + std::to_string(kTargetId) +
                                                  "\nconv.i.v\nconv.v.i\npushenv wend\nwtop:\n" +
                                                  "call scr_sweep 0\npopz.v\nwend:\npopenv wtop\n");
    (void)sweep;

    // The values, the contexts, then what each value was, and the end.
    const std::string values =
        g.PushText("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 text") + SetGlobal(gText) +
        "call @@NewObject@@ 0\n" + SetGlobal(gStruct) + "call @@NewObject@@ 0\n" + SetGlobal(gSelf) +
        // an array value (not the object model's Array, which is an object)
        "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewKSLArray@@ 2\n" + SetGlobal(gArray) +
        "call ds_map_create 0\n" + g.PushText("missing") + "call ds_map_find_value 2\n" + SetGlobal(gUndefined) +
        // script-object mode: instance_find answers the instance itself
        "push.d 0\nconv.d.v\npush.d 1\nconv.d.v\ncall instance_find 2\n" + SetGlobal(gInstance) +
        ScriptRef(nothing) + SetGlobal(gMethod) + ScriptRef(sweep) + SetGlobal(gSweep) + ScriptRef(with) +
        SetGlobal(gWith) +
        // handles to work on: number 0 names one of each
        "call ds_list_create 0\npopz.v\npush.d 2\nconv.d.v\npush.d 2\nconv.d.v\ncall ds_grid_create 2\npopz.v\n"
        "call ds_stack_create 0\npopz.v\ncall ds_queue_create 0\npopz.v\ncall ds_priority_create 0\npopz.v\n"
        "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\npush.d 16\nconv.d.v\ncall buffer_create 3\npopz.v\n"
        "push.d 8\nconv.d.v\npush.d 8\nconv.d.v\ncall surface_create 2\npopz.v\ncall path_add 0\npopz.v\n"
        "call part_system_create 0\npopz.v\ncall part_type_create 0\npopz.v\n"
        "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewArray@@ 2\n" + SetGlobal(gList);
    // " <label>" + string(<test>(value)), added to the text below it
    auto kind = [&](const char* label, const char* test, Slot v) {
        return g.PushText(label) + Global(v) + "call " + test + " 1\ncall string 1\nadd.v.v\nadd.v.v\n";
    };
    const std::string kinds = g.PushText("kinds") + kind(" text=", "@@typeof@@", gText) +
                              kind(" struct=", "@@typeof@@", gStruct) + kind(" array=", "is_array", gArray) +
                              kind(" undefined=", "@@typeof@@", gUndefined) +
                              kind(" instance=", "instance_exists", gInstance) +
                              kind(" method=", "@@typeof@@", gMethod) + "call show_debug_message 1\npopz.v\n";
    // Object.getPrototypeOf(list).forEach.call(list, sweep)
    const std::string callback = Global(gList) + g.PushText("Object") + "call @@GlobalScope@@ 0\npush.v key 0\n" +
                                 g.PushText("getPrototypeOf") + g.PushText("Object") +
                                 "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv 1\n" + SetGlobal(gProto) +
                                 Global(gSweep) + Global(gList) + g.PushText("forEach") + Global(gProto) +
                                 "push.v key 0\ncallv 1\npopz.v\n";
    // The with-statement first, while its instance is there: the sweep's own calls destroy and
    // deactivate instances (numbers 0 and 1 name the game's objects).
    const std::string create = values + kinds + g.Say("context with") + Global(gSelf) + Global(gWith) +
                               "callv 0\npopz.v\n" + g.Say("context method") + Global(gSelf) + Global(gSweep) +
                               "callv 0\npopz.v\n" + g.Say("context callback") + callback;
    const int32_t createCode = g.Code("gml_Object_obj_sweep_Create_0", create);
    const int32_t roomCode = g.Code("gml_Room_rm_sweep_Create", g.Say("context creation code") +
                                                                    "call scr_sweep 0\npopz.v\n" +
                                                                    g.Say("sweep done") + "call game_end 0\npopz.v\n");
    g.game.bytecode.variables.clear();
    for (int i = 0; i < gGlobalCount; ++i) g.game.bytecode.variables.push_back({"v" + std::to_string(i), -5, i, {}});
    g.game.bytecode.globalCount = gGlobalCount;
    gamedata::Object sweeper;
    sweeper.name = "obj_sweep";
    sweeper.events[0].push_back({0, createCode});
    gamedata::Object target;
    target.name = "obj_target";
    g.game.objects = {sweeper, target};
    e2e::AddRoomWithOneInstance(g.game, "rm_sweep");
    g.game.rooms[0]->instances.push_back({0, 0, 1, kTargetId, -1});
    g.game.rooms[0]->creationCode = roomCode;
    for (auto& [name, f] : g.functions) g.game.bytecode.functions.push_back(f);
    *calls = g.calls;
    return g.game;
}

// The parent: in the first run of the process it switches to the sweep game (which returns to it);
// it ends the game at its first step.
gamedata::GameData ParentGame(const std::string& child) {
    gamedata::GameData game = e2e::NamedGame("e2esweepparent", "Sweep parent");
    game.strings = {child, "child"};
    std::map<std::string, gamedata::Function> functions;
    const std::string create =
        "call qbg_player_restarted 0\npushi 0\nconv.i.v\nset.v.v eq\nbf said\n"
        "pushi 0\nconv.i.v\npushi 0\nconv.i.v\npush.s 1\nconv.s.v\npush.s 0\nconv.s.v\n"
        "call qbg_player_run 4\npopz.v\nsaid:\npushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_parent_Create_0", create, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_parent_Step_0",
                                                    "call game_end 0\npopz.v\npushi 0\nconv.i.v\nret.v", 1, functions));
    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    gamedata::Object parent;
    parent.name = "obj_parent";
    parent.events[0].push_back({0, 0});
    parent.events[3].push_back({0, 1});
    game.objects = {parent};
    e2e::AddRoomWithOneInstance(game, "rm_parent");
    return game;
}

struct Played {
    e2e::Run run;
    std::vector<std::string> lines;
    std::string all;
};

Played PlaySweep(const gamedata::GameData& sweep) {
    e2e::TempFolder folder;
    Played played;
    if (!e2e::Write(folder.File("sweep.win"), gamedata::WriteContainer(sweep)) ||
        !e2e::Write(folder.File("parent.win"), gamedata::WriteContainer(ParentGame(folder.File("sweep.win"))))) {
        played.all = "could not write the games";
        return played;
    }
    const std::string debug = folder.File("debug.txt");
    played.run = e2e::Execute("runner",
                              "-noaudio -debugoutput \"" + debug + "\" -game \"" + folder.File("parent.win") + "\"",
                              folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("data") + "\"");
    const std::string messages = e2e::ReadFile(debug);
    played.lines = e2e::Lines(messages);
    played.all = played.run.out + played.run.log;
    return played;
}

uint32_t SeedOfRun() {
    if (const char* fixed = std::getenv("SWAPEM_SWEEP_SEED")) return static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}
bool Switch(const char* name) {
    const char* on = std::getenv(name);
    return on != nullptr && on[0] != '\0' && on[0] != '0';
}
bool WholeSweep() { return Switch("SWAPEM_SWEEP_ALL"); }

// The built-ins of one layout: those registered for both and those only for this one.
std::vector<Builtin> BuiltinsOf(bool layers) {
    std::vector<Builtin> kept;
    for (const Builtin& b : RegisteredBuiltins()) {
        if ((layers && b.older) || (!layers && b.layers)) continue;
        if (LeftOut().count(b.name)) continue;
        kept.push_back(b);
    }
    return kept;
}

// What a failure shows of a long run: the first sanitizer report and the run's last lines.
std::string Excerpt(const std::string& all) {
    std::string out;
    size_t report = all.find("runtime error:");
    if (report == std::string::npos) report = all.find("==ERROR:");
    if (report != std::string::npos) out = all.substr(report > 200 ? report - 200 : 0, 6000) + "\n...\n";
    return out + (all.size() > 4000 ? all.substr(all.size() - 4000) : all);
}

// `only`, when given, names the built-ins swept, each with every shape.
void Sweep(bool layers, uint32_t share, const std::set<std::string>* only = nullptr) {
    Share s;
    s.seed = SeedOfRun();
    s.share = WholeSweep() || only != nullptr ? 1 : share;
    size_t calls = 0;
    std::vector<std::string> swept;
    std::vector<Builtin> names = BuiltinsOf(layers);
    if (only != nullptr) std::erase_if(names, [&](const Builtin& b) { return only->count(b.name) == 0; });
    const gamedata::GameData game = SweepGameData(names, layers, s, &calls, &swept);
    std::printf("sweep (%s): seed %u, 1 call in %u: %zu built-ins, %zu calls in each of 4 contexts\n",
                layers ? "data with layers" : "data without layers", s.seed, s.share, swept.size(), calls);
    std::fflush(stdout);
    const Played p = PlaySweep(game);
    SCOPED_TRACE("SWAPEM_SWEEP_SEED=" + std::to_string(s.seed) + (WholeSweep() ? " SWAPEM_SWEEP_ALL=1" : ""));
    const std::string last = p.lines.empty() ? "(no line)" : p.lines.back();
    EXPECT_EQ(p.run.status, 0) << Excerpt(p.all) << "\nlast line of the game: " << last;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << Excerpt(p.all);
    EXPECT_EQ(p.all.find("LeakSanitizer"), std::string::npos) << Excerpt(p.all);
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << Excerpt(p.all);
    EXPECT_TRUE(e2e::InOrder(p.lines, {"kinds text=string struct=object array=1 undefined=undefined instance=1 "
                                       "method=function",
                                       "context with", "context method", "context callback",
                                       "context creation code", "sweep done"}))
        << Excerpt(p.all) << "\nlast line of the game: " << last;
    // Every built-in was reached in every context: none ended a context's code early.
    std::map<std::string, int> said;
    for (const std::string& line : p.lines) ++said[line];
    std::string missing;
    for (const std::string& name : swept)
        if (said[name] < 4) missing += " " + name + "(" + std::to_string(said[name]) + ")";
    std::string contexts;
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].rfind("context ", 0) == 0 || p.lines[i] == "sweep done")
            contexts += (i > 0 ? "(after " + p.lines[i - 1] + ") " : std::string()) + p.lines[i] + "; ";
    EXPECT_EQ(missing, "") << "reached in fewer than the 4 contexts; the game said: " << contexts;
}

// The share of a CI run: about a quarter of each layout's calls.
constexpr uint32_t kCiShare = 4;

TEST(BuiltinSweepE2E, EveryBuiltinTakesEveryKindOfValueWithoutAnInstance) { Sweep(false, kCiShare); }

TEST(BuiltinSweepE2E, EveryBuiltinOfDataWithLayersTakesEveryKindOfValueWithoutAnInstance) { Sweep(true, kCiShare); }

}  // namespace

// The built-ins the sweep found faulty (an object where a text is read, NaN taken as an integer, other
// or an instance value taken for an instance, the effect system's types destroyed by the game), swept
// whole in every run whatever the share takes.
TEST(BuiltinSweepE2E, TheBuiltinsItFoundFaultyTakeEveryKindOfValueInEveryRun) {
    static const std::set<std::string> found = {
        "debug_event", "gpu_set_blendmode_ext", "gpu_set_blendmode_ext_sepalpha", "gpu_set_fog",
        "gpu_set_colorwriteenable", "vertex_colour", "d3d_set_fog", "layer_tile_blend", "highscore_show_ext",
        "part_type_destroy", "action_effect", "distance_to_object", "physics_joint_distance_create",
        "physics_joint_friction_create", "physics_joint_gear_create", "physics_joint_prismatic_create",
        "physics_joint_pulley_create", "physics_joint_revolute_create", "physics_joint_rope_create",
        "physics_joint_weld_create", "physics_joint_wheel_create"};
    for (bool layers : {false, true}) Sweep(layers, 1, &found);
}
