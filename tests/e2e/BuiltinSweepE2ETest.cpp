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
    };
    return table;
}

// Called after every other built-in, as they change where the run goes next (another room, a restart,
// a loaded game, another game); the game's own last call, game_end, then ends the game again.
const std::set<std::string>& RunLast() {
    static const std::set<std::string> names = {"room_goto", "room_goto_next", "room_goto_previous", "room_restart",
                                                "game_restart", "game_load", "game_load_buffer", "qbg_player_run",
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

struct SweepGame {
    gamedata::GameData game;
    std::map<std::string, gamedata::Function> functions;
    size_t calls = 0;  // calls of the body (once per context)
    size_t builtins = 0;

    int Text(const std::string& text) {
        for (size_t i = 0; i < game.strings.size(); ++i)
            if (game.strings[i] == text) return static_cast<int>(i);
        game.strings.push_back(text);
        return static_cast<int>(game.strings.size() - 1);
    }
    std::string PushText(const std::string& text) { return "push.s " + std::to_string(Text(text)) + "\nconv.s.v\n"; }
    std::string Say(const std::string& text) { return PushText(text) + "call show_debug_message 1\npopz.v\n"; }
    int32_t Code(const std::string& name, const std::string& text) {
        const auto index = static_cast<uint32_t>(game.bytecode.code.size());
        game.bytecode.code.push_back(e2e::BytecodeEntry(name.c_str(), text + "pushi 0\nconv.i.v\nret.v", index, functions));
        return static_cast<int32_t>(index);
    }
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
                                 size_t* builtins) {
    if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
    SweepGame g;
    g.game = e2e::NamedGame("e2esweep", "Every built-in");
    g.game.header.infoFlags = kScriptObjectMode;
    g.game.header.majorVersion = layers ? 2 : 1;
    g.game.header.lastInstanceId = kTargetId;

    // The body, in scripts of a bounded size: each built-in's calls after its name.
    std::vector<const Builtin*> ordered;
    for (const Builtin& b : names) ordered.push_back(&b);
    std::stable_partition(ordered.begin(), ordered.end(), [](const Builtin* b) { return !RunLast().count(b->name); });
    std::vector<int32_t> parts;
    std::string part;
    size_t inPart = 0;
    auto flush = [&] {
        if (part.empty()) return;
        parts.push_back(g.Script("scr_part" + std::to_string(parts.size()), part));
        part.clear();
        inPart = 0;
    };
    for (const Builtin* b : ordered) {
        const std::vector<Shape> shapes = Shapes(b->count);
        std::string made;
        for (size_t s = 0; s < shapes.size(); ++s)
            if (share.Keeps(b->name, s)) {
                made += CallWith(b->name, shapes[s]);
                ++g.calls;
                ++inPart;
            }
        if (made.empty()) continue;
        ++g.builtins;
        part += g.Say(b->name) + made;
        if (inPart > 1500) flush();
    }
    flush();
    std::string body;
    for (int32_t p : parts) body += "call scr_part" + std::to_string(p) + " 0\npopz.v\n";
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
        "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewArray@@ 2\n" + SetGlobal(gArray) +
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
    auto kind = [&](Slot v) { return g.PushText(" ") + Global(v) + "call @@typeof@@ 1\nadd.v.v\nadd.v.v\n"; };
    const std::string kinds = g.PushText("kinds") + kind(gText) + kind(gStruct) + kind(gArray) + kind(gUndefined) +
                              kind(gInstance) + kind(gMethod) + "call show_debug_message 1\npopz.v\n";
    // Object.getPrototypeOf(list).forEach.call(list, sweep)
    const std::string callback = Global(gList) + g.PushText("Object") + "call @@GlobalScope@@ 0\npush.v key 0\n" +
                                 g.PushText("getPrototypeOf") + g.PushText("Object") +
                                 "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv 1\n" + SetGlobal(gProto) +
                                 Global(gSweep) + Global(gList) + g.PushText("forEach") + Global(gProto) +
                                 "push.v key 0\ncallv 1\npopz.v\n";
    const std::string create = values + kinds + g.Say("context method") + Global(gSelf) + Global(gSweep) +
                               "callv 0\npopz.v\n" + g.Say("context callback") + callback +
                               g.Say("context with") + Global(gSelf) + Global(gWith) + "callv 0\npopz.v\n";
    const int32_t createCode = g.Code("gml_Object_obj_sweep_Create_0", create);
    const int32_t roomCode = g.Code("gml_Room_rm_sweep_Create", g.Say("context creation code") +
                                                                    "call scr_sweep 0\npopz.v\n" +
                                                                    g.Say("sweep done") + "call game_end 0\npopz.v\n");
    g.game.bytecode.variables.clear();
    for (int i = 0; i < gGlobalCount; ++i) g.game.bytecode.variables.push_back({"v" + std::to_string(i), -5, i, {}});
    g.game.bytecode.globalCount = gGlobalCount;
    gamedata::Object sweeper;
    sweeper.name = "obj_sweep";
    sweeper.events[0].push_back({0, static_cast<uint32_t>(createCode)});
    gamedata::Object target;
    target.name = "obj_target";
    g.game.objects = {sweeper, target};
    e2e::AddRoomWithOneInstance(g.game, "rm_sweep");
    g.game.rooms[0]->instances.push_back({0, 0, 1, kTargetId, -1});
    g.game.rooms[0]->creationCode = roomCode;
    for (auto& [name, f] : g.functions) g.game.bytecode.functions.push_back(f);
    *calls = g.calls;
    *builtins = g.builtins;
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
bool WholeSweep() {
    const char* all = std::getenv("SWAPEM_SWEEP_ALL");
    return all != nullptr && all[0] != '\0' && all[0] != '0';
}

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

void Sweep(bool layers, uint32_t share) {
    Share s;
    s.seed = SeedOfRun();
    s.share = WholeSweep() ? 1 : share;
    size_t calls = 0, builtins = 0;
    const gamedata::GameData game = SweepGameData(BuiltinsOf(layers), layers, s, &calls, &builtins);
    std::printf("sweep (%s): seed %u, 1 call in %u: %zu built-ins, %zu calls in each of 4 contexts\n",
                layers ? "data with layers" : "data without layers", s.seed, s.share, builtins, calls);
    std::fflush(stdout);
    const Played p = PlaySweep(game);
    SCOPED_TRACE("SWAPEM_SWEEP_SEED=" + std::to_string(s.seed));
    const std::string tail = p.lines.size() > 20 ? "..." : "";
    EXPECT_EQ(p.run.status, 0) << p.all << (p.lines.empty() ? "" : "last line: " + p.lines.back());
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("LeakSanitizer"), std::string::npos) << p.all;
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << p.all;
    EXPECT_TRUE(e2e::InOrder(p.lines, {"kinds string struct array undefined ref method", "context method",
                                       "context callback", "context with", "context creation code", "sweep done"}))
        << p.all << (p.lines.empty() ? "" : "last line: " + p.lines.back());
}

TEST(BuiltinSweepE2E, EveryBuiltinTakesEveryKindOfValueWithoutAnInstance) { Sweep(false, 12); }

TEST(BuiltinSweepE2E, EveryBuiltinOfDataWithLayersTakesEveryKindOfValueWithoutAnInstance) { Sweep(true, 12); }

}  // namespace
