// Every registered built-in called, played by `runner`, from places where self is an instance and
// where it is none: an ordinary instance's event in plain mode; in script-object mode a script
// object's method, the built-in's own function object (its row of the "ks" object, taken as a value
// and called), an Array callback, a toString met by a concatenation, a room's creation code, and a
// with-statement entered from a method (self an instance there, other the script object).
//
// Each place gives every kind of value where the arguments go: no arguments, every argument alike,
// and each argument in turn of a kind that is no small number, the others 0; and each other count a
// built-in takes (tests/app/RegistryCounts.txt; one that judges its own count, each from none to two
// past its registered one), every argument alike, of each kind of old. The kinds
// of old (0, 1, -1, -2, a text with letters beyond ASCII, a struct, an array, undefined, an instance
// value, a method) go to every place; the plain instance event and the method (self an instance, and
// none) take the kinds at the edges too: +-2^31, 2^53, +-2^63, 1e308, +-inf, NaN, -0, 0.5, an int64, a
// boolean, a pointer, a 1 MB and an empty text, the ids of a destroyed instance and of a destroyed
// data structure, the id of a structure of another kind, resource ids past the last, nested arrays
// and an array nested 100,000 deep, and the designators all (-3) and noone (-4).
//
// The game runs as a child game (switched to by a parent game, to which it returns): a runtime error
// of a getter then reports once and returns, the built-in goes on with the getter's answer (no text,
// 0), and the code goes on with the next call; the game ends at the end of the step, and the parent
// ends the run. A fault is a sanitizer report, an exit status other than 0 or a missing last line.
//
// Every run sweeps every call: the built-ins are dealt to slices, each slice of each layout and mode
// a test of its own (a process of its own under ctest), so that a run plays them side by side. For
// local runs, SWAPEM_SWEEP_ONLY=a,b sweeps those built-ins alone (in each slice's test) and
// SWAPEM_SWEEP_DEPTH=N makes the deep array N deep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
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
    std::vector<int> otherCounts;  // the other counts it takes, beyond those its registered count is swept with
};

// The counts a built-in takes beside its registered one, from the table of them that the registry is
// checked against (RegistryCounts.txt). One that takes any number while registered with a fixed count
// judges its count itself: it is given every count from none to two past the registered one, so that
// a body reading an argument it was not given shows under the sanitizer. One registered for any
// number is also given 0 and 3.
std::map<std::string, std::vector<int>> OtherCounts(const std::map<std::string, int>& registered) {
    std::map<std::string, std::vector<int>> other;
    std::ifstream in(std::string(SWAPEM_SOURCE_DIR) + "/tests/app/RegistryCounts.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        const auto found = registered.find(name);
        if (found == registered.end()) continue;
        std::set<int> counts;
        while (words >> word) {
            if (word == "any") {
                counts.insert({0, 3});
                for (int n = 0; n <= found->second + 2; ++n) counts.insert(n);
            } else {
                counts.insert(std::stoi(word));
            }
        }
        // Shapes() gives the registered count, and no arguments and three to one registered for any.
        if (found->second < 0) counts.erase(3);
        if (found->second <= 0) counts.erase(0);
        counts.erase(found->second);
        other[name].assign(counts.begin(), counts.end());
    }
    return other;
}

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
    std::map<std::string, int> registered;
    for (const Builtin& b : all) registered[b.name] = b.count;
    const std::map<std::string, std::vector<int>> other = OtherCounts(registered);
    for (Builtin& b : all)
        if (const auto found = other.find(b.name); found != other.end()) b.otherCounts = found->second;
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
        // A child game runs with external calls turned off, which withholds every external built-in from
        // the registry (a game naming one fails its load); the edge-number test calls them in a parent game.
        {"external_call", "not registered in a child game"},
        {"external_define", "not registered in a child game"},
        {"external_free", "not registered in a child game"},
        {"external_define0", "not registered in a child game"},
        {"external_define1", "not registered in a child game"},
        {"external_define2", "not registered in a child game"},
        {"external_define3", "not registered in a child game"},
        {"external_define4", "not registered in a child game"},
        {"external_define5", "not registered in a child game"},
        {"external_define6", "not registered in a child game"},
        {"external_define7", "not registered in a child game"},
        {"external_define8", "not registered in a child game"},
        {"external_call0", "not registered in a child game"},
        {"external_call1", "not registered in a child game"},
        {"external_call2", "not registered in a child game"},
        {"external_call3", "not registered in a child game"},
        {"external_call4", "not registered in a child game"},
        {"external_call5", "not registered in a child game"},
        {"external_call6", "not registered in a child game"},
        {"external_call7", "not registered in a child game"},
        {"external_call8", "not registered in a child game"},
        // The interpreter's own try-statement operators: the sweep's calls stand in try-statements made
        // of them, whose records these would pop or point elsewhere (a game's code cannot name them).
        {"@@try_hook@@", "makes the try records the sweep stands in"},
        {"@@try_unhook@@", "makes the try records the sweep stands in"},
        {"@@finish_catch@@", "makes the try records the sweep stands in"},
        {"@@finish_finally@@", "makes the try records the sweep stands in"},
    };
    return table;
}

// Called after every other built-in.
const std::set<std::string>& RunLast() {
    static const std::set<std::string> names = {"room_goto", "room_goto_next", "room_goto_previous", "room_restart",
                                                "game_restart", "game_load", "game_load_buffer",
                                                "game_end"};
    return names;
}

// The values an argument takes: the kinds of old, then the kinds at the edges.
enum Value {
    kZero, kOne, kMinusOne, kMinusTwo, kText, kStruct, kArray, kUndefined, kInstance, kMethod, kOldKinds,
    kTwo31 = kOldKinds, kMinusTwo31, kTwo53, kTwo63, kMinusTwo63, kHuge, kInfinity, kMinusInfinity, kNaN, kMinusZero,
    kHalf, kInt64, kTrue, kPointer, kLongText, kEmptyText, kDeadInstance, kDeadStructure, kOtherKind, kPastObjects,
    kPastScripts, kNested, kDeep, kAll, kNoone, kValueCount
};

// Globals of the sweep game.
enum Slot {
    gText, gStruct, gArray, gUndefined, gInstance, gMethod, gSelf, gList, gProto, gInfinity,
    gMinusInfinity, gNaN, gTrue, gPointer, gLongText, gDeadStructure, gOtherKind, gPastScripts, gNested, gDeep,
    gCount, gKs, gShown, gGlobalCount
};

std::string Global(Slot g) { return "push.v global " + std::to_string(g) + "\n"; }
std::string SetGlobal(Slot g) { return "pop.v.v global " + std::to_string(g) + "\n"; }
std::string Real(const char* literal) { return std::string("push.d ") + literal + "\nconv.d.v\n"; }

constexpr int32_t kTargetId = 100001;  // the instance the with-statement enters
constexpr int32_t kDeadId = 100002;    // an instance the game destroys before the sweep
constexpr int32_t kSweeperId = 100003; // the instance whose create event sweeps, made after the others

std::string Push(Value v) {
    switch (v) {
        case kZero: return Real("0");
        case kOne: return Real("1");
        case kMinusOne: return "pushi -1\nconv.i.v\n";
        case kMinusTwo: return "pushi -2\nconv.i.v\n";
        case kText: return Global(gText);
        case kStruct: return Global(gStruct);
        case kArray: return Global(gArray);
        case kUndefined: return Global(gUndefined);
        case kInstance: return Global(gInstance);
        case kMethod: return Global(gMethod);
        case kTwo31: return Real("2147483648");
        case kMinusTwo31: return Real("-2147483648");
        case kTwo53: return Real("9007199254740992");
        case kTwo63: return Real("9223372036854775808");
        case kMinusTwo63: return Real("-9223372036854775808");
        case kHuge: return Real("1e308");
        case kInfinity: return Global(gInfinity);
        case kMinusInfinity: return Global(gMinusInfinity);
        case kNaN: return Global(gNaN);
        case kMinusZero: return Real("-0");
        case kHalf: return Real("0.5");
        case kInt64: return "push.l 9223372036854775807\nconv.l.v\n";
        case kTrue: return Global(gTrue);
        case kPointer: return Global(gPointer);
        case kLongText: return Global(gLongText);
        case kEmptyText: return "push.s 0\nconv.s.v\n";  // string 0 is the empty text (SweepGameData)
        case kDeadInstance: return "push.i " + std::to_string(kDeadId) + "\nconv.i.v\n";
        case kDeadStructure: return Global(gDeadStructure);
        case kOtherKind: return Global(gOtherKind);
        case kPastObjects: return "pushi 3\nconv.i.v\n";  // the game has three objects, a room and a path
        case kPastScripts: return Global(gPastScripts);
        case kNested: return Global(gNested);
        case kDeep: return Global(gDeep);
        case kAll: return "pushi -3\nconv.i.v\n";
        default: return "pushi -4\nconv.i.v\n";
    }
}

// One call's arguments.
using Shape = std::vector<Value>;

// Built-ins whose work grows with a number they are given (a distance moved a pixel at a time): given
// 2^31 and beyond they run for hours, as asked. They take the other kinds.
const std::set<std::string>& Paced() {
    static const std::set<std::string> names = {"action_move_contact", "move_contact", "move_contact_solid",
                                                "move_contact_all", "move_outside_solid", "move_outside_all"};
    return names;
}
// Built-ins that add their second argument to their first: called over and over with one sprite in both
// places (and many kinds read as the same sprite), a sprite merged into itself doubles its frames at each
// call, a million frames within a few dozen calls. The sweep deletes what the first argument names after
// each call, so the next call starts from no such sprite.
const std::set<std::string>& GrowsItsFirst() {
    static const std::set<std::string> names = {"sprite_merge"};
    return names;
}
bool Huge(Value v) {
    return v == kTwo31 || v == kTwo53 || v == kTwo63 || v == kHuge || v == kInfinity || v == kInt64;
}

// The values a place gives: the kinds of old, or every kind.
enum class Kinds { kOld, kEvery };

// The shapes a built-in is called with: no arguments where it takes any number (or none); every
// argument the same value; and each argument in turn a kind that is no small number, the others 0.
std::vector<Shape> Shapes(int count, Kinds kinds, bool alike = false) {
    std::vector<Shape> shapes;
    const int n = count < 0 ? 3 : count;
    const int last = kinds == Kinds::kOld ? kOldKinds : kValueCount;
    if (count <= 0) shapes.push_back({});
    if (n == 0) return shapes;
    for (int v = 0; v < last; ++v) shapes.push_back(Shape(static_cast<size_t>(n), static_cast<Value>(v)));
    if (n > 1 && !alike)
        for (int at = 0; at < n; ++at)
            for (int v = kText; v < last; ++v) {
                Shape s(static_cast<size_t>(n), kZero);
                s[static_cast<size_t>(at)] = static_cast<Value>(v);
                shapes.push_back(s);
            }
    return shapes;
}

// The shapes of the other counts a built-in takes: every argument alike, of each kind of old (a row
// that refuses one of them ends the place's code, so the built-ins after it are not reached).
std::vector<Shape> OtherCountShapes(const Builtin& b) {
    std::vector<Shape> shapes;
    for (const int n : b.otherCounts) {
        if (n == 0) shapes.push_back({});
        for (int v = 0; n > 0 && v < kOldKinds; ++v)
            shapes.push_back(Shape(static_cast<size_t>(n), static_cast<Value>(v)));
    }
    return shapes;
}

std::string Arguments(const Shape& shape) {
    std::string out;
    for (auto it = shape.rbegin(); it != shape.rend(); ++it) out += Push(*it);
    return out;
}

// name(arguments), or the built-in's function object called with the script object for this.
std::string CallWith(const std::string& name, const Shape& shape, const std::string& function = "") {
    if (!function.empty())
        return Arguments(shape) + Global(gSelf) + function + "callv " + std::to_string(shape.size()) + "\npopz.v\n";
    return Arguments(shape) + "call " + name + " " + std::to_string(shape.size()) + "\npopz.v\n";
}

struct SweepGame : e2e::BytecodeGame {
    size_t calls = 0;     // calls made by the game, every place counted
    size_t builtins = 0;  // scripts made

    std::string Say(const std::string& text) { return PushText(text) + "call show_debug_message 1\npopz.v\n"; }
    int32_t Script(const std::string& name, const std::string& text) {
        const int32_t code = Code("gml_Script_" + name, text);
        game.scripts.push_back(gamedata::Script{name, static_cast<uint32_t>(code)});
        return static_cast<int32_t>(game.scripts.size() - 1);
    }
    // Each call in a try-statement of its own, so that a built-in that throws leaves the next to run.
    std::string Tried(const std::string& call) {
        const std::string caught = "c" + std::to_string(labels), next = "n" + std::to_string(labels);
        ++labels;
        return "pushi -1\nconv.i.v\npushi @" + caught + "\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n" + call +
               "call @@try_unhook@@ 0\npopz.v\nb " + next + "\n" + caught +
               ":\npopz.v\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n" + next + ":\n";
    }
    // A script per built-in, saying its name, then its calls; and the script calling them all, named.
    int32_t Body(const std::string& name, const std::vector<const Builtin*>& ordered, Kinds kinds, bool rows,
                 size_t places) {
        std::string body;
        for (const Builtin* b : ordered) {
            std::string made;
            const std::string function = rows ? PushText(b->name) + Global(gKs) + "push.v key 0\n" : "";
            std::vector<Shape> shapes = Shapes(b->count, kinds, rows);
            for (Shape& shape : OtherCountShapes(*b)) shapes.push_back(std::move(shape));
            for (const Shape& shape : shapes) {
                if (Paced().count(b->name) != 0 && std::any_of(shape.begin(), shape.end(), Huge)) continue;
                made += Tried(CallWith(b->name, shape, function));
                if (GrowsItsFirst().count(b->name) != 0 && !shape.empty())
                    made += Tried(CallWith("sprite_delete", Shape{shape[0]}));
                calls += places;
            }
            const std::string script = "scr_b" + std::to_string(builtins++);
            labels = 0;
            // What the calls put in the data structures and the path numbered 0 and the high-score
            // table is emptied after each built-in: a 1 MB text or the deep array kept many times
            // over would be written again by every later writer of them, and a path appended to
            // itself at each call doubles.
            for (const char* clear : {"ds_list_clear", "ds_map_clear", "ds_stack_clear", "ds_queue_clear",
                                      "ds_priority_clear", "path_clear_points"})
                made += Tried("pushi 0\nconv.i.v\ncall " + std::string(clear) + " 1\npopz.v\n");
            made += Tried("call highscore_clear 0\npopz.v\n");
            Script(script, Say(b->name) + made);
            body += "call " + script + " 0\npopz.v\n";
        }
        return Script(name, body);
    }
    int labels = 0;
};

std::string ScriptRef(int32_t script) {
    return "push.i " + std::to_string(FUNCTION_ID_SCRIPT_BASE + script) + "\nconv.i.v\ncall @@script_ref@@ 1\n";
}

// for (count = n; count > 0; --count) body
std::string Repeat(int n, const std::string& body, const std::string& label) {
    return "push.i " + std::to_string(n) + "\nconv.i.v\n" + SetGlobal(gCount) + label + ":\n" + Global(gCount) +
           "pushi 0\nconv.i.v\nset.v.v gt\nbf " + label + "_end\n" + body + Global(gCount) +
           "pushi 1\nconv.i.v\nsub.v.v\n" + SetGlobal(gCount) + "b " + label + "\n" + label + "_end:\n";
}

int DeepLevels() {
    const char* asked = std::getenv("SWAPEM_SWEEP_DEPTH");
    return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 100000;
}

// The sweep game of `names`: in script-object mode from every place where self is no instance and
// the with-statement, or in plain mode from an ordinary instance's create event.
gamedata::GameData SweepGameData(const std::vector<Builtin>& names, bool layers, bool plain, size_t* calls,
                                 size_t* places) {
    if (BuiltinVariable_Find("depth") < 0) BuiltInVariables_Init();
    SweepGame g;
    g.game = e2e::NamedGame("e2esweep", "Every built-in");
    g.Text("");  // string 0, the empty text
    if (!plain) g.game.header.infoFlags = kScriptObjectMode;
    g.game.header.majorVersion = layers ? 2 : 1;
    g.game.header.lastInstanceId = kSweeperId;

    // Those that change where the run goes next (another room, a restart, a loaded game, another game)
    // are called last; the game's own last call, game_end, then ends the game again.
    std::vector<const Builtin*> ordered;
    for (const Builtin& b : names) ordered.push_back(&b);
    std::stable_partition(ordered.begin(), ordered.end(), [](const Builtin* b) { return !RunLast().count(b->name); });

    *places = plain ? 1 : 6;
    g.Body("scr_every", ordered, Kinds::kEvery, false, 1);
    const int32_t old = plain ? -1 : g.Body("scr_old", ordered, Kinds::kOld, false, 4);
    if (!plain) g.Body("scr_rows", ordered, Kinds::kOld, true, 1);
    const int32_t nothing = g.Script("scr_nothing", "");
    // with (target) old(), from a method: self the target instance, other the script object.
    const int32_t with = plain ? -1
                               : g.Script("scr_with", "push.i " + std::to_string(kTargetId) +
                                                          "\nconv.i.v\nconv.v.i\npushenv wend\nwtop:\n" +
                                                          "call scr_old 0\npopz.v\nwend:\npopenv wtop\n");
    // A method running every kind, then the built-ins' function objects, with self the script object.
    const int32_t method = plain ? -1
                                 : g.Script("scr_method", "call scr_every 0\npopz.v\n" + g.Say("context row function") +
                                                              "call scr_rows 0\npopz.v\n");

    // The values, the places, then what each value was, and the end.
    const std::string values =
        g.PushText("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 text") + SetGlobal(gText) +
        "call @@NewObject@@ 0\n" + SetGlobal(gStruct) + "call @@NewObject@@ 0\n" + SetGlobal(gSelf) +
        // an array value (not the object model's Array, which is an object)
        "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewKSLArray@@ 2\n" + SetGlobal(gArray) +
        "call ds_map_create 0\n" + g.PushText("missing") + "call ds_map_find_value 2\n" + SetGlobal(gUndefined) +
        // script-object mode: instance_find answers the instance itself
        "push.d 0\nconv.d.v\npush.d 1\nconv.d.v\ncall instance_find 2\n" + SetGlobal(gInstance) +
        ScriptRef(nothing) + SetGlobal(gMethod) +
        // handles to work on: number 0 names one of each
        "call ds_list_create 0\npopz.v\npush.d 2\nconv.d.v\npush.d 2\nconv.d.v\ncall ds_grid_create 2\npopz.v\n"
        "call ds_stack_create 0\npopz.v\ncall ds_queue_create 0\npopz.v\ncall ds_priority_create 0\npopz.v\n"
        "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\npush.d 16\nconv.d.v\ncall buffer_create 3\npopz.v\n"
        "push.d 8\nconv.d.v\npush.d 8\nconv.d.v\ncall surface_create 2\npopz.v\ncall path_add 0\npopz.v\n"
        "call part_system_create 0\npopz.v\ncall part_type_create 0\npopz.v\n"
        "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall @@NewArray@@ 2\n" + SetGlobal(gList) +
        // the kinds at the edges: infinities and NaN made by arithmetic, a boolean by a comparison
        Real("1e308") + Real("10") + "mul.v.v\n" + SetGlobal(gInfinity) + Real("-1e308") + Real("10") + "mul.v.v\n" +
        SetGlobal(gMinusInfinity) + Global(gInfinity) + Global(gMinusInfinity) + "add.v.v\n" + SetGlobal(gNaN) +
        "pushi 1\nconv.i.v\npushi 1\nconv.i.v\nset.v.v eq\nconv.b.v\n" + SetGlobal(gTrue) +
        "push.d 4096\nconv.d.v\ncall ptr 1\n" + SetGlobal(gPointer) +
        "push.d 1048576\nconv.d.v\n" + g.PushText("x") + "call string_repeat 2\n" + SetGlobal(gLongText) +
        // list 1 destroyed; map 3 names a map and no list
        "call ds_list_create 0\n" + SetGlobal(gDeadStructure) + Global(gDeadStructure) + "call ds_list_destroy 1\npopz.v\n" +
        "call ds_map_create 0\npopz.v\ncall ds_map_create 0\npopz.v\ncall ds_map_create 0\n" + SetGlobal(gOtherKind) +
        // [[1, [2, [3]]], "x", {}], and [1, [1, ... [1, 0]]] nested DeepLevels() deep
        "call @@NewObject@@ 0\n" + g.PushText("x") + Real("3") + "call @@NewKSLArray@@ 1\n" + Real("2") +
        "call @@NewKSLArray@@ 2\n" + Real("1") + "call @@NewKSLArray@@ 2\ncall @@NewKSLArray@@ 3\n" + SetGlobal(gNested) +
        Real("0") + SetGlobal(gDeep) +
        Repeat(DeepLevels(), Global(gDeep) + Real("1") + "call @@NewKSLArray@@ 2\n" + SetGlobal(gDeep), "deep") +
        // an instance destroyed; a script number past the last; the built-ins' function objects
        "push.i " + std::to_string(kDeadId) + "\nconv.i.v\nconv.v.i\npushenv dend\ndtop:\ncall instance_destroy 0\n"
        "popz.v\ndend:\npopenv dtop\n" +
        Real(std::to_string(g.game.scripts.size()).c_str()) + SetGlobal(gPastScripts) + g.PushText("ks") +
        "call @@GlobalScope@@ 0\npush.v key 0\n" + SetGlobal(gKs);
    // " <label>" + string(<test>(value)), added to the text below it
    auto kind = [&](const char* label, const char* test, Slot v) {
        return g.PushText(label) + Global(v) + "call " + test + " 1\ncall string 1\nadd.v.v\nadd.v.v\n";
    };
    auto as = [&](const char* label, Slot v) { return g.PushText(label) + Global(v) + "call string 1\nadd.v.v\nadd.v.v\n"; };
    const std::string kinds =
        g.PushText("kinds") + kind(" text=", "@@typeof@@", gText) + kind(" struct=", "@@typeof@@", gStruct) +
        kind(" array=", "is_array", gArray) + kind(" undefined=", "@@typeof@@", gUndefined) +
        kind(" instance=", "instance_exists", gInstance) + kind(" method=", "@@typeof@@", gMethod) +
        as(" inf=", gInfinity) + as(" -inf=", gMinusInfinity) + as(" nan=", gNaN) +
        kind(" bool=", "is_bool", gTrue) + kind(" pointer=", "is_ptr", gPointer) +
        kind(" long=", "string_length", gLongText) + kind(" nested=", "array_length_1d", gNested) +
        kind(" deep=", "array_length_1d", gDeep) + "call show_debug_message 1\npopz.v\n" + g.PushText("handles") +
        g.PushText(" list destroyed=") + "pushi 2\nconv.i.v\n" + Global(gDeadStructure) +
        "call ds_exists 2\ncall string 1\nadd.v.v\nadd.v.v\n" + g.PushText(" map=") + "pushi 1\nconv.i.v\n" +
        Global(gOtherKind) + "call ds_exists 2\ncall string 1\nadd.v.v\nadd.v.v\n" + g.PushText(" list=") +
        "pushi 2\nconv.i.v\n" + Global(gOtherKind) + "call ds_exists 2\ncall string 1\nadd.v.v\nadd.v.v\n" +
        "call show_debug_message 1\npopz.v\n";
    gamedata::Room room;
    room.name = "rm_sweep";
    room.speed = 60;
    room.instances = {{0, 0, 1, kTargetId, -1}, {0, 0, 2, kDeadId, -1}, {0, 0, 0, kSweeperId, -1}};
    g.game.rooms.push_back(room);
    std::string create = values + kinds;
    if (plain) {
        create += g.Say("context instance event") + "call scr_every 0\npopz.v\n" + g.Say("sweep done") +
                  "call game_end 0\npopz.v\n";
    } else {
        // Object.getPrototypeOf(list).forEach.call(list, old)
        const std::string callback = Global(gList) + g.PushText("Object") + "call @@GlobalScope@@ 0\npush.v key 0\n" +
                                     g.PushText("getPrototypeOf") + g.PushText("Object") +
                                     "call @@GlobalScope@@ 0\npush.v key 0\npush.v key 0\ncallv 1\n" +
                                     SetGlobal(gProto) + ScriptRef(old) + Global(gList) + g.PushText("forEach") +
                                     Global(gProto) + "push.v key 0\ncallv 1\npopz.v\n";
        // "" + {toString: old}
        const std::string shown = g.PushText("toString") + ScriptRef(old) + "call @@NewObject@@ 2\n" +
                                  SetGlobal(gShown) + "push.s 0\nconv.s.v\n" + Global(gShown) + "add.v.v m1\npopz.v\n";
        // The with-statement first, while its instance is there: the sweep's own calls destroy and
        // deactivate instances (numbers 0 and 1 name the game's objects).
        create += g.Say("context with") + Global(gSelf) + ScriptRef(with) + "callv 0\npopz.v\n" +
                  g.Say("context method") + Global(gSelf) + ScriptRef(method) + "callv 0\npopz.v\n" +
                  g.Say("context callback") + callback + g.Say("context toString") + shown;
        const int32_t roomCode = g.Code("gml_Room_rm_sweep_Create", g.Say("context creation code") +
                                                                        "call scr_old 0\npopz.v\n" + g.Say("sweep done") +
                                                                        "call game_end 0\npopz.v\n");
        g.game.rooms[0]->creationCode = roomCode;
    }
    const int32_t createCode = g.Code("gml_Object_obj_sweep_Create_0", create);
    g.game.bytecode.variables.clear();
    for (int i = 0; i < gGlobalCount; ++i) g.game.bytecode.variables.push_back({"v" + std::to_string(i), -5, i, {}});
    g.game.bytecode.globalCount = gGlobalCount;
    gamedata::Object sweeper;
    sweeper.name = "obj_sweep";
    sweeper.events[0].push_back({0, createCode});
    gamedata::Object target;
    target.name = "obj_target";
    gamedata::Object gone;
    gone.name = "obj_gone";
    g.game.objects = {sweeper, target, gone};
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

// The built-ins of one layout: those registered for both and those only for this one (or those
// SWAPEM_SWEEP_ONLY names).
std::vector<Builtin> BuiltinsOf(bool layers) {
    std::set<std::string> only;
    if (const char* asked = std::getenv("SWAPEM_SWEEP_ONLY")) {
        std::stringstream in(asked);
        for (std::string name; std::getline(in, name, ',');) only.insert(name);
    }
    std::vector<Builtin> kept;
    for (const Builtin& b : RegisteredBuiltins()) {
        if ((layers && b.older) || (!layers && b.layers)) continue;
        if (LeftOut().count(b.name)) continue;
        if (!only.empty() && only.count(b.name) == 0) continue;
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

// The slices of the sweep: each a test of its own, so that a CI run plays them side by side.
constexpr size_t kSlices = 8;

// Slice `slice` of the built-ins: dealt in turn, so that each slice takes its share of the families
// (which sit together in the registry) and of the calls. The run-last ones go to every slice's end.
std::vector<Builtin> SliceOf(const std::vector<Builtin>& all, size_t slice) {
    if (std::getenv("SWAPEM_SWEEP_ONLY") != nullptr) return all;
    std::vector<Builtin> kept;
    size_t dealt = 0;
    for (const Builtin& b : all)
        if (RunLast().count(b.name) != 0 || dealt++ % kSlices == slice) kept.push_back(b);
    return kept;
}

void Sweep(bool layers, bool plain, size_t slice) {
    const std::vector<Builtin> names = SliceOf(BuiltinsOf(layers), slice);
    size_t calls = 0, places = 0;
    const gamedata::GameData game = SweepGameData(names, layers, plain, &calls, &places);
    std::printf("sweep (%s, %s mode, slice %zu of %zu): %zu built-ins, %zu calls\n",
                layers ? "data with layers" : "data without layers", plain ? "plain" : "script-object",
                slice + 1, kSlices, names.size(), calls);
    std::fflush(stdout);
    const Played p = PlaySweep(game);
    const std::string last = p.lines.empty() ? "(no line)" : p.lines.back();
    EXPECT_EQ(p.run.status, 0) << Excerpt(p.all) << "\nlast line of the game: " << last;
    EXPECT_EQ(p.all.find("AddressSanitizer"), std::string::npos) << Excerpt(p.all);
    EXPECT_EQ(p.all.find("LeakSanitizer"), std::string::npos) << Excerpt(p.all);
    EXPECT_EQ(p.all.find("runtime error:"), std::string::npos) << Excerpt(p.all);
    const std::vector<std::string> said =
        plain ? std::vector<std::string>{"context instance event", "sweep done"}
              : std::vector<std::string>{"context with", "context method", "context row function", "context callback",
                                         "context toString", "context creation code", "sweep done"};
    std::vector<std::string> expected = {"kinds text=string struct=object array=1 undefined=undefined instance=1 method=function inf=inf -inf=-inf "
                                          "nan=NaN bool=1 pointer=1 long=1048576 nested=3 deep=2", "handles list destroyed=0 map=1 list=0"};
    expected.insert(expected.end(), said.begin(), said.end());
    std::string first;
    for (size_t i = 0; i < p.lines.size() && i < 3; ++i) first += p.lines[i] + "\n";
    EXPECT_TRUE(e2e::InOrder(p.lines, expected)) << Excerpt(p.all) << "\nfirst lines of the game:\n" << first
                                                 << "last line of the game: " << last;
    // Every built-in was reached in every place: none ended a place's code early.
    std::map<std::string, size_t> times;
    for (const std::string& line : p.lines) ++times[line];
    std::string missing;
    for (const Builtin& b : names)
        if (times[b.name] < places) missing += " " + b.name + "(" + std::to_string(times[b.name]) + ")";
    std::string contexts;
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].rfind("context ", 0) == 0 || p.lines[i] == "sweep done")
            contexts += (i > 0 ? "(after " + p.lines[i - 1] + ") " : std::string()) + p.lines[i] + "; ";
    EXPECT_EQ(missing, "") << "reached in fewer than the " << places << " places; the game said: " << contexts;
}

}  // namespace

// One test per layout, mode and slice (each a process of its own under ctest).
TEST(BuiltinSweepE2EOlderPlain1, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 0); }
TEST(BuiltinSweepE2EOlderPlain2, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 1); }
TEST(BuiltinSweepE2EOlderPlain3, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 2); }
TEST(BuiltinSweepE2EOlderPlain4, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 3); }
TEST(BuiltinSweepE2EOlderPlain5, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 4); }
TEST(BuiltinSweepE2EOlderPlain6, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 5); }
TEST(BuiltinSweepE2EOlderPlain7, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 6); }
TEST(BuiltinSweepE2EOlderPlain8, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, true, 7); }
TEST(BuiltinSweepE2EOlderScriptObject1, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 0); }
TEST(BuiltinSweepE2EOlderScriptObject2, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 1); }
TEST(BuiltinSweepE2EOlderScriptObject3, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 2); }
TEST(BuiltinSweepE2EOlderScriptObject4, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 3); }
TEST(BuiltinSweepE2EOlderScriptObject5, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 4); }
TEST(BuiltinSweepE2EOlderScriptObject6, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 5); }
TEST(BuiltinSweepE2EOlderScriptObject7, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 6); }
TEST(BuiltinSweepE2EOlderScriptObject8, EveryBuiltinTakesEveryKindOfValue) { Sweep(false, false, 7); }
TEST(BuiltinSweepE2ELayersPlain1, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 0); }
TEST(BuiltinSweepE2ELayersPlain2, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 1); }
TEST(BuiltinSweepE2ELayersPlain3, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 2); }
TEST(BuiltinSweepE2ELayersPlain4, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 3); }
TEST(BuiltinSweepE2ELayersPlain5, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 4); }
TEST(BuiltinSweepE2ELayersPlain6, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 5); }
TEST(BuiltinSweepE2ELayersPlain7, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 6); }
TEST(BuiltinSweepE2ELayersPlain8, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, true, 7); }
TEST(BuiltinSweepE2ELayersScriptObject1, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 0); }
TEST(BuiltinSweepE2ELayersScriptObject2, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 1); }
TEST(BuiltinSweepE2ELayersScriptObject3, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 2); }
TEST(BuiltinSweepE2ELayersScriptObject4, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 3); }
TEST(BuiltinSweepE2ELayersScriptObject5, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 4); }
TEST(BuiltinSweepE2ELayersScriptObject6, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 5); }
TEST(BuiltinSweepE2ELayersScriptObject7, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 6); }
TEST(BuiltinSweepE2ELayersScriptObject8, EveryBuiltinTakesEveryKindOfValue) { Sweep(true, false, 7); }
