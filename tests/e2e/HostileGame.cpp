#include "HostileGame.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "E2EBytecode.h"
#include "gamedata/writer/SampleGame.h"
#include "input/IO_Main.h"
#include "input/IO_Record.h"
#include "support/Skeleton_Fixture.h"

namespace hostile {

namespace {

// ---- assembler text --------------------------------------------------------------------------

std::string Int(int64_t v) { return "push.i " + std::to_string(v) + "\nconv.i.v\n"; }

std::string Call(const std::string& name, const std::vector<std::string>& arguments) {
    std::string out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out += *it;
    return out + "call " + name + " " + std::to_string(arguments.size()) + "\n";
}

// A call whose answer is dropped.
std::string Do(const std::string& name, const std::vector<std::string>& arguments) {
    return Call(name, arguments) + "popz.v\n";
}

std::string Random(int64_t n) { return Call("irandom", {Int(n)}); }

std::string Choose(const std::vector<int>& values) {
    std::vector<std::string> pushed;
    for (int v : values) pushed.push_back(Int(v));
    return Call("choose", pushed);
}

std::string Self(const std::string& variable) { return "push.v self b:" + variable + "\n"; }
std::string SetSelf(const std::string& variable, const std::string& value) {
    return value + "pop.v.v self b:" + variable + "\n";
}
std::string Global(int slot) { return "push.v global " + std::to_string(slot) + "\n"; }
std::string SetGlobal(int slot, const std::string& value) { return value + "pop.v.v global " + std::to_string(slot) + "\n"; }
std::string Local(int n) { return "push.v " + std::to_string(n) + "\n"; }
std::string SetLocal(int n, const std::string& value) { return value + "pop.v.v " + std::to_string(n) + "\n"; }
std::string Argument(int n) { return "pushb b:argument" + std::to_string(n) + "\n"; }

int g_Label = 0;
std::string NewLabel() { return "L" + std::to_string(++g_Label); }

// Runs `body` when the comparison of a and b (lt, le, eq, ne, ge, gt) holds.
std::string IfCompare(const std::string& a, const char* comparison, const std::string& b, const std::string& body) {
    const std::string skip = NewLabel();
    return a + b + "set.v.v " + comparison + "\nbf " + skip + "\n" + body + skip + ":\n";
}

// Runs `body` when the value is true.
std::string IfTrue(const std::string& value, const std::string& body) {
    const std::string skip = NewLabel();
    return value + "conv.v.b\nbf " + skip + "\n" + body + skip + ":\n";
}

// with (target) { body }
std::string With(const std::string& target, const std::string& body) {
    const std::string top = NewLabel(), end = NewLabel();
    return target + "conv.v.i\npushenv " + end + "\n" + top + ":\n" + body + end + ":\npopenv " + top + "\n";
}

// One of `bodies`, picked by irandom (kept in local `slot`).
std::string OneOf(int slot, const std::vector<std::string>& bodies) {
    std::string out = SetLocal(slot, Random(static_cast<int64_t>(bodies.size()) - 1));
    const std::string done = NewLabel();
    std::vector<std::string> labels;
    for (size_t i = 0; i < bodies.size(); ++i) {
        labels.push_back(NewLabel());
        out += Local(slot) + Int(static_cast<int64_t>(i)) + "set.v.v eq\nbt " + labels.back() + "\n";
    }
    out += "b " + done + "\n";
    for (size_t i = 0; i < bodies.size(); ++i) out += labels[i] + ":\n" + bodies[i] + "b " + done + "\n";
    return out + done + ":\n";
}

constexpr const char* kReturn = "pushi 0\nconv.i.v\nret.v\n";

// ---- the game's tables ------------------------------------------------------------------------

// Objects.
enum : int { kWarden, kBase, kObjA, kObjB, kObjC, kObjSkeleton, kObjPhysics, kObjectCount };
// Rooms: the warden's own, two rooms of the hostile objects (the second persistent) and a physics room.
// In script-object mode the game ends in a room of its own whose creation code acts (a headless run
// ends once a creation code has run).
enum : int { kRoomBoot, kRoomA, kRoomB, kRoomPhysics, kRoomEnd };
// Sprites.
enum : int { kSpriteA, kSpriteB, kSpriteSkeleton, kSpriteBack, kSpriteCount };
// Scripts, by index.
// In script-object mode the scripts acting on self and the callbacks follow.
enum : int { kScriptAct, kScriptLayer, kScriptCamera, kScriptMoment, kScriptSelfAct, kScriptCallbackFirst };
// Script-object mode: the callbacks the object model calls, one script each (from kScriptCallbackFirst on).
const std::vector<std::string> kCallbacks = {"sort", "forEach", "map", "filter", "reduce", "getter",
                                             "setter", "toString", "call", "apply", "method"};
int CallbackScript(const std::string& kind) {
    return kScriptCallbackFirst + static_cast<int>(std::find(kCallbacks.begin(), kCallbacks.end(), kind) - kCallbacks.begin());
}
// Globals.
// Saves: the step a save was taken in, and 1 in a save (set as it is taken), so that a game just
// loaded knows it. Kept values: an array of structs and arrays of them, the numbers they hold, the
// next number.
enum : int { kGlobalFrames, kGlobalLimit, kGlobalActions, kGlobalSwitchAsked, kGlobalInCallback, kGlobalSavedAt,
             kGlobalLoaded, kGlobalKept, kGlobalKeptIds, kGlobalKeptNext, kGlobalHooked, kGlobalCount };
constexpr int kKeptSlots = 8;
constexpr uint32_t kScriptObjectMode = 0x8000;  // a flag of the header's information word
constexpr int kTimelines = 2;
constexpr int kPaths = 2;

const std::vector<int> kHostileObjects = {kObjA, kObjB, kObjC, kObjSkeleton};

class Strings {
public:
    explicit Strings(std::vector<std::string>& table) : table_(table) {}
    std::string operator()(const std::string& text) {
        for (size_t i = 0; i < table_.size(); ++i)
            if (table_[i] == text) return Push(i);
        table_.push_back(text);
        return Push(table_.size() - 1);
    }

private:
    static std::string Push(size_t i) { return "push.s " + std::to_string(i) + "\nconv.s.v\n"; }
    std::vector<std::string>& table_;
};

// An instance of the hostile objects, picked at random (noone now and then).
std::string RandomInstance() { return Call("instance_find", {Int(kBase), Random(12)}); }

// An instance's id for a with-statement: in script-object mode instance_find answers the instance as
// an object value (a with-statement takes an id there, as the game's code is written), so the id of
// the instance nearest a random place stands in; noone when there is none.
std::string RandomInstanceId(const Settings& settings) {
    if (!settings.scriptObjects) return RandomInstance();
    return Call("instance_nearest", {Random(320), Random(240), Int(kBase)});
}

std::string RandomLayer(Strings& text) {
    return Call("layer_get_id", {Call("choose", {text("Instances"), text("Backgrounds"), text("Assets"), text("h0"), text("h1")})});
}

std::string HostileObject() { return Choose(kHostileObjects); }

void ScriptObjectActionBodies(Strings& text, std::map<std::string, std::string>& a);
std::string Key(const std::string& object, const std::string& name, Strings& text);

// The bodies of the actions, by name. Locals 1 and 2 are theirs; argument0 is the nesting depth,
// argument1 whether self is a hostile instance (else actions on self are skipped).
std::map<std::string, std::string> ActionBodies(const Settings& settings, Strings& text) {
    std::map<std::string, std::string> a;
    auto onSelf = [](const std::string& body) { return IfTrue(Argument(1), body); };
    auto nested = [](const std::string& body) { return IfCompare(Argument(0), "lt", Int(2), body); };
    const std::string again = Do("hostile_act", {Argument(0) + Int(1) + "add.v.v\n", Int(1)});

    // Instances.
    a["destroy_self"] = onSelf(Do("instance_destroy", {}));
    a["destroy_other"] = With(RandomInstanceId(settings), Do("instance_destroy", {}));
    a["destroy_object"] = With(HostileObject(), Do("instance_destroy", {}));
    a["change_self"] = onSelf(Do("instance_change", {HostileObject(), Random(1)}));
    a["change_other"] = With(RandomInstanceId(settings), Do("instance_change", {HostileObject(), Random(1)}));
    // New instances while the rooms hold fewer than 40: a step's events create more than they destroy
    // when creating is most of what the game does.
    const auto fewer = [](const std::string& body) { return IfCompare(Call("instance_number", {Int(kBase)}), "lt", Int(40), body); };
    a["create"] = fewer(Do("instance_create_depth", {Random(320), Random(240), Random(200), HostileObject()}));
    a["copy_self"] = onSelf(fewer(Do("instance_copy", {Random(1)})));
    a["deactivate"] = Do("instance_deactivate_object", {HostileObject()});
    // Object types and their handlers given up while they run.
    a["object_delete"] = SetLocal(1, HostileObject()) +
                         IfTrue(Call("object_exists", {Local(1)}), Do("object_delete", {Local(1)}));
    a["object_event_clear"] = Do("object_event_clear", {Choose({kBase, kObjA}), Int(3), Random(2)});
    a["activate"] = Do("instance_activate_all", {});
    a["sprite_index"] = onSelf(SetSelf("sprite_index", Call("choose", {Int(-1), Int(kSpriteA), Int(kSpriteB),
                                                                        Int(kSpriteSkeleton), Random(7)})));
    a["skeleton"] = onSelf(SetSelf("sprite_index", Int(kSpriteSkeleton)) +
                           Do("skeleton_animation_set", {Call("choose", {text("bend"), text("wave")})}));
    a["depth"] = onSelf(SetSelf("depth", Random(200)));
    a["move"] = onSelf(SetSelf("x", Random(400) + Int(40) + "sub.v.v\n") + SetSelf("y", Random(320) + Int(40) + "sub.v.v\n") +
                       SetSelf("hspeed", Random(6) + Int(3) + "sub.v.v\n") + SetSelf("vspeed", Random(6) + Int(3) + "sub.v.v\n"));
    a["alarm"] = onSelf(Do("alarm_set", {Random(11), Random(3) + Int(1) + "add.v.v\n"}));
    a["lives"] = SetSelf("lives", Choose({0, 1, 3})) + SetSelf("health", Choose({0, 50, 100}));
    // Events performed from inside events, and with-statements whose bodies act again.
    a["event_user"] = onSelf(nested(Do("event_user", {Random(15)})));
    a["event_perform"] = onSelf(nested(OneOf(2, {Do("event_perform", {Int(3), Random(2)}),
                                                 Do("event_perform", {Int(7), Random(25)}),
                                                 Do("event_perform", {Int(8), Choose({0, 64, 72, 73})}),
                                                 Do("event_perform", {Int(2), Random(11)}),
                                                 Do("event_perform", {Int(1), Int(0)})})));
    a["with_object"] = nested(With(Choose({kBase, kObjA, kObjB, kObjC, kObjSkeleton}), again));
    a["with_other"] = onSelf(nested(With("pushi -2\nconv.i.v\n", again)));
    a["with_instance"] = nested(With(RandomInstanceId(settings), again));
    // Layers and cameras.
    a["layer"] = onSelf(SetSelf("layer", RandomLayer(text)));
    a["layer_create"] = Do("layer_create", {Random(200), Call("choose", {text("h0"), text("h1")})});
    a["layer_destroy"] = Do("layer_destroy", {RandomLayer(text)});
    a["layer_add_instance"] = Do("layer_add_instance", {RandomLayer(text), RandomInstance()});
    a["layer_script"] = Do("layer_script_begin", {RandomLayer(text), Int(kScriptLayer)}) +
                        Do("layer_script_end", {RandomLayer(text), Int(kScriptLayer)});
    a["camera_create"] = SetLocal(1, Call("camera_create", {})) + Do("view_set_camera", {Random(1), Local(1)}) +
                         Do("camera_set_begin_script", {Local(1), Int(kScriptCamera)}) +
                         Do("camera_set_update_script", {Local(1), Int(kScriptCamera)});
    a["camera_destroy"] = Do("camera_destroy", {Random(5)});
    // Sprites.
    // Plain sprites (those of the container and duplicates), and the skeleton sprite on its own.
    a["sprite_delete"] = SetLocal(1, Call("choose", {Int(kSpriteA), Int(kSpriteB), Int(kSpriteBack), Random(7)})) +
                         IfCompare(Local(1), "ne", Int(kSpriteSkeleton),
                                   IfTrue(Call("sprite_exists", {Local(1)}), Do("sprite_delete", {Local(1)})));
    a["sprite_delete_skeleton"] = IfTrue(Call("sprite_exists", {Int(kSpriteSkeleton)}), Do("sprite_delete", {Int(kSpriteSkeleton)}));
    a["sprite_duplicate"] = SetLocal(1, Random(3)) +
                            IfTrue(Call("sprite_exists", {Local(1)}), Do("sprite_duplicate", {Local(1)}));
    // Streams and sync groups.
    if (!settings.streamFile.empty()) {
        a["stream_create"] = SetLocal(1, Call("audio_create_stream", {text(settings.streamFile)})) +
                             Do("audio_play_sound", {Local(1), Int(1), Random(1)});
        a["stream_destroy"] = Do("audio_destroy_stream", {Random(3) + Int(300000) + "add.v.v\n"});
        a["sync_group_create"] = SetLocal(1, Call("audio_create_sync_group", {Random(1)})) +
                                 Do("audio_play_in_sync_group", {Local(1), Random(3) + Int(300000) + "add.v.v\n", Int(0), Int(0)}) +
                                 Do("audio_start_sync_group", {Local(1)});
        a["sync_group_destroy"] = Do("audio_destroy_sync_group", {Random(3)});
    }
    // Timelines.
    a["timeline_run"] = onSelf(SetLocal(1, Random(kTimelines + 2)) +
                               IfTrue(Call("timeline_exists", {Local(1)}),
                                      SetSelf("timeline_index", Local(1)) + SetSelf("timeline_position", Random(2)) +
                                          SetSelf("timeline_running", Int(1)) + SetSelf("timeline_loop", Random(1))));
    a["timeline_add"] = SetLocal(1, Call("timeline_add", {})) +
                        Do("timeline_moment_add_script", {Local(1), Random(3), Int(kScriptMoment)}) +
                        Do("timeline_moment_add_script", {Local(1), Random(3), Int(kScriptMoment)});
    a["timeline_delete"] = SetLocal(1, Random(kTimelines + 2)) +
                           IfTrue(Call("timeline_exists", {Local(1)}), Do("timeline_delete", {Local(1)}));
    // Paths.
    a["path_start"] = onSelf(SetLocal(1, Random(kPaths + 2)) +
                             IfTrue(Call("path_exists", {Local(1)}),
                                    Do("path_start", {Local(1), Random(30) + Int(4) + "add.v.v\n", Random(3), Random(1)})));
    a["path_duplicate"] = SetLocal(1, Random(kPaths + 1)) +
                          IfTrue(Call("path_exists", {Local(1)}), Do("path_duplicate", {Local(1)}));
    a["path_delete"] = SetLocal(1, Random(kPaths + 2)) +
                       IfTrue(Call("path_exists", {Local(1)}), Do("path_delete", {Local(1)}));
    // Particle systems.
    a["particles_create"] =
        SetLocal(1, Call("part_system_create", {})) + SetLocal(2, Call("part_type_create", {})) +
        Do("part_particles_create", {Local(1), Random(320), Random(240), Local(2), Random(8)}) +
        SetLocal(3, Call("part_emitter_create", {Local(1)})) +
        Do("part_emitter_region", {Local(1), Local(3), Int(0), Int(100), Int(0), Int(100), Int(0), Int(0)}) +
        Do("part_emitter_stream", {Local(1), Local(3), Local(2), Random(3)});
    a["particles_destroy"] =
        SetLocal(1, Random(5)) +
        IfTrue(Call("part_system_exists", {Local(1)}),
               Do("part_emitter_destroy", {Local(1), Random(2)}) + IfTrue(Random(1), Do("part_system_destroy", {Local(1)}))) +
        SetLocal(1, Random(5)) + IfTrue(Call("part_type_exists", {Local(1)}), Do("part_type_destroy", {Local(1)}));
    // Data structures, among them the map an asynchronous event is given.
    a["ds_create"] = OneOf(1, {Do("ds_list_create", {}), Do("ds_map_create", {}), Do("ds_grid_create", {Int(4), Int(4)}),
                               Do("ds_priority_create", {}), Do("ds_stack_create", {}), Do("ds_queue_create", {})});
    {
        const char* destroy[] = {"ds_map_destroy", "ds_list_destroy", "ds_stack_destroy",
                                 "ds_queue_destroy", "ds_grid_destroy", "ds_priority_destroy"};
        std::vector<std::string> bodies;
        for (int kind = 1; kind <= 6; ++kind)
            bodies.push_back(IfTrue(Call("ds_exists", {Local(1), Int(kind)}), Do(destroy[kind - 1], {Local(1)})));
        a["ds_destroy"] = SetLocal(1, Random(7)) + OneOf(2, bodies);
    }
    a["async_load_destroy"] = SetLocal(1, Self("async_load")) +
                              IfTrue(Call("ds_exists", {Local(1), Int(1)}), Do("ds_map_destroy", {Local(1)}));
    // Buffers and asynchronous work.
    a["buffer_async"] = SetLocal(1, Call("buffer_create", {Int(64), Int(1), Int(1)})) +
                        Do("buffer_save_async", {Local(1), text("hostile.bin"), Int(0), Int(64)}) +
                        Do("buffer_load_async", {Local(1), text("hostile.bin"), Int(0), Int(64)});
    a["buffer_delete"] = SetLocal(1, Random(9)) + IfTrue(Call("buffer_exists", {Local(1)}), Do("buffer_delete", {Local(1)}));
    a["http"] = Do("http_get", {text("http://127.0.0.1:" + std::to_string(settings.httpPort) + "/hostile")});
    // Sockets on loopback: a server, a client that connects to it and sends a packet.
    a["network_create"] =
        Do("network_create_server", {Int(0), Int(settings.netPort), Int(4)}) +
        SetLocal(1, Call("network_create_socket", {Int(0)})) +
        Do("network_connect", {Local(1), text("127.0.0.1"), Int(settings.netPort)}) +
        SetLocal(2, Call("buffer_create", {Int(16), Int(1), Int(1)})) +
        Do("network_send_packet", {Local(1), Local(2), Int(16)}) + Do("buffer_delete", {Local(2)});
    a["network_destroy"] = Do("network_destroy", {Random(7)});
    a["dialog"] = Do("show_question_async", {text("hostile?")});
    // Saves and loads taken in the middle of a step, among activations and deactivations in the same
    // step. A load goes back at most two steps, so that the game still reaches its end.
    {
        const std::string file = text("hostile_" + settings.label + ".sav");
        const std::string listsChanged = OneOf(2, {"", Do("instance_deactivate_object", {HostileObject()}),
                                                   Do("instance_activate_all", {}),
                                                   Do("instance_deactivate_all", {Int(1)}) +
                                                       Do("instance_activate_object", {Int(kWarden)})});
        // (A room that uses physics is no room to save in: the save is a runtime error there.)
        const std::string save = IfCompare(Self("room"), "ne", Int(kRoomPhysics),
                                           SetGlobal(kGlobalSavedAt, Global(kGlobalFrames)) +
                                               SetGlobal(kGlobalLoaded, Int(1)) + Do("game_save", {file}) +
                                               SetGlobal(kGlobalLoaded, Int(0)));
        const std::string load =
            IfTrue(Call("file_exists", {file}),
                   SetLocal(1, Global(kGlobalFrames) + Global(kGlobalSavedAt) + "sub.v.v\n") +
                       IfCompare(Local(1), "ge", Int(0), IfCompare(Local(1), "le", Int(2), Do("game_load", {file}))));
        a["save"] = listsChanged + save + OneOf(2, {"", Do("instance_deactivate_object", {HostileObject()}),
                                                    Do("instance_activate_all", {})});
        a["load"] = listsChanged + load;
        a["save_load"] = save + listsChanged + load;
    }
    // Structs kept only in an array (or in an array of arrays), each with a number of its own that a
    // second array keeps too, read back in later steps: a struct lost or taken by another says so.
    {
        const std::string next = SetGlobal(kGlobalKeptNext, Global(kGlobalKeptNext) + Int(1) + "add.v.v\n");
        const std::string made = Call("@@NewObject@@", {text("v"), Global(kGlobalKeptNext)});
        a["keep_struct"] = next + SetLocal(1, Random(kKeptSlots - 1)) +
                           OneOf(2, {Do("array_set", {Global(kGlobalKept), Local(1), made}),
                                     Do("array_set", {Global(kGlobalKept), Local(1),
                                                      Call("@@NewKSLArray@@", {made, Call("@@NewKSLArray@@", {made})})})}) +
                           Do("array_set", {Global(kGlobalKeptIds), Local(1), Global(kGlobalKeptNext)});
        auto check = [&](const std::string& object) {
            return IfCompare(Key(object, "v", text), "ne", Call("array_get", {Global(kGlobalKeptIds), Local(1)}),
                             Do("show_debug_message", {text("hostile: a kept struct was lost")}));
        };
        const std::string element = Call("array_get", {Local(2), Int(0)});
        const std::string inner = Call("array_get", {Call("array_get", {Local(2), Int(1)}), Int(0)});
        // Not in the step a load ends: the values a save held are not the game's to read back.
        a["read_kept"] = IfCompare(Global(kGlobalLoaded), "eq", Int(0),
                                   SetLocal(1, Random(kKeptSlots - 1)) +
                                       SetLocal(2, Call("array_get", {Global(kGlobalKept), Local(1)})) +
                                       IfTrue(Call("is_array", {Local(2)}), check(element) + check(inner)) +
                                       IfCompare(Call("@@typeof@@", {Local(2)}), "eq", text("object"), check(Local(2))));
    }
    // Rooms and the game.
    a["room_restart"] = Do("room_restart", {});
    a["room_goto"] = Do("room_goto", {Choose({kRoomA, kRoomB, kRoomPhysics})});
    if (!settings.switchTo.empty())
        // Late in the first run (the one that plays the input recording), at most once, and not in the
        // step that ends the game (a switch asked for then wins over the end). The game is switched only
        // after the step, so "at most once" is the game's own flag, set as it asks: the run's restart
        // count changes too late to stop a second ask in the same step. The step count is raised by
        // the warden's begin-step event, which may run after the event asking: two steps short of the
        // limit is the last count at which the game cannot end in the same step.
        a["game_switch"] = IfCompare(Call("qbg_player_restarted", {}), "eq", Int(0),
                                     IfCompare(Global(kGlobalSwitchAsked), "eq", Int(0),
                                     IfCompare(Global(kGlobalFrames) + Int(3) + "mul.v.v\n", "gt",
                                               Global(kGlobalLimit) + Int(2) + "mul.v.v\n",
                                               IfCompare(Global(kGlobalFrames) + Int(2) + "add.v.v\n", "le", Global(kGlobalLimit),
                                                         SetGlobal(kGlobalSwitchAsked, Int(1)) +
                                                         Do("hostile_report", {text("-switch")}) +
                                                             Do("qbg_player_run", {text(settings.switchTo), text("child"),
                                                                                   Int(0), Int(0)})))));
    if (settings.scriptObjects) ScriptObjectActionBodies(text, a);
    return a;
}

// ---- script-object mode -------------------------------------------------------------------------

// object[name], the object and the name on the stack as the key scope takes them.
std::string Key(const std::string& object, const std::string& name, Strings& text) {
    return text(name) + object + "push.v key 0\n";
}

// A function object of script `script`.
std::string FunctionOf(int script) { return Call("@@script_ref@@", {Int(100000 + script)}); }

// local.method(arguments...), its answer dropped. An array's own properties are all the key scope
// reads of it: its methods are taken from its prototype (Object.getPrototypeOf).
std::string CallMethod(int local, const std::string& method, const std::vector<std::string>& arguments, Strings& text,
                       bool array = false) {
    std::string out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out += *it;
    const std::string object = Key(Call("@@GlobalScope@@", {}), "Object", text);
    const std::string prototype = Local(local) + object + Key(object, "getPrototypeOf", text) + "callv 1\n";
    const std::string function = array ? text(method) + prototype + "push.v key 0\n" : Key(Local(local), method, text);
    return out + Local(local) + function + "callv " + std::to_string(arguments.size()) + "\npopz.v\n";
}

std::string SmallArray() { return Call("@@NewArray@@", {Random(9), Random(9), Random(9)}); }

// try { body } catch { }: what the body throws is dropped and the game goes on.
std::string Try(const std::string& body) {
    const std::string caught = NewLabel(), done = NewLabel();
    return "pushi -1\nconv.i.v\npushi @" + caught + "\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\n" + body +
           "call @@try_unhook@@ 0\npopz.v\nb " + done + "\n" + caught +
           ":\npopz.v\ncall @@try_unhook@@ 0\npopz.v\ncall @@finish_catch@@ 0\npopz.v\n" + done + ":\n";
}

// Actions that hand a callback to the object model: the model calls it with a self that is no
// instance (a plain object, an array's caller's `this`, the global object). Each takes its turn only
// outside another callback, so that a callback's own actions never nest without end.
void ScriptObjectActionBodies(Strings& text, std::map<std::string, std::string>& a) {
    auto once = [](const std::string& body) {
        return IfCompare(Global(kGlobalInCallback), "eq", Int(0),
                         SetGlobal(kGlobalInCallback, Int(1)) + body + SetGlobal(kGlobalInCallback, Int(0)));
    };
    a["js_sort"] = once(SetLocal(1, Call("@@NewArray@@", {Random(9), Random(9), Random(9), Random(9)})) +
                        CallMethod(1, "sort", {FunctionOf(CallbackScript("sort"))}, text, true));
    a["js_each"] = once(SetLocal(1, SmallArray()) +
                        OneOf(2, {CallMethod(1, "forEach", {FunctionOf(CallbackScript("forEach"))}, text, true),
                                  CallMethod(1, "map", {FunctionOf(CallbackScript("map"))}, text, true),
                                  CallMethod(1, "filter", {FunctionOf(CallbackScript("filter"))}, text, true),
                                  CallMethod(1, "reduce", {FunctionOf(CallbackScript("reduce")), Int(0)}, text, true)}));
    // A property with a getter and a setter, read and then written.
    a["js_accessor"] = once(SetLocal(1, Call("@@NewObject@@", {text("p"), Call("@@NewProperty@@", {FunctionOf(CallbackScript("setter")),
                                                                                              FunctionOf(CallbackScript("getter"))})})) +
                            Key(Local(1), "p", text) + "popz.v\n" + Random(9) + text("p") + Local(1) + "pop.v.v key 0\n");
    // An object with a toString of its own met by a string concatenation.
    a["js_to_string"] = once(SetLocal(1, Call("@@NewObject@@", {text("toString"), FunctionOf(CallbackScript("toString"))})) +
                             text("hostile ") + Local(1) + "add.v.v m1\npopz.v\n");
    // A function called through call and apply with a plain object for this.
    a["js_call"] = once(OneOf(2, {SetLocal(1, FunctionOf(CallbackScript("call"))) +
                                      CallMethod(1, "call", {Call("@@NewObject@@", {}), Random(9)}, text),
                                  SetLocal(1, FunctionOf(CallbackScript("apply"))) +
                                      CallMethod(1, "apply", {Call("@@NewObject@@", {}), SmallArray()}, text)}));
    // Properties by key of every kind on plain objects and Arrays (a number past an Array's end
    // grows it): written, read, asked for with `in` and deleted. Local 3 holds the key.
    const std::string key = OneOf(2, {SetLocal(3, Random(5)), SetLocal(3, "push.d 1.5\nconv.d.v\n"),
                                      SetLocal(3, Call("int64", {Random(5)})), SetLocal(3, "push.b 1\nconv.b.v\n"),
                                      SetLocal(3, text("1")), SetLocal(3, text("k")),
                                      SetLocal(3, Call("@@NewObject@@", {text("toString"), FunctionOf(CallbackScript("toString"))}))});
    a["js_keys"] = once(OneOf(2, {SetLocal(1, Call("@@NewObject@@", {text("k"), Random(9)})), SetLocal(1, SmallArray())}) + key +
                        Random(9) + Local(3) + Local(1) + "pop.v.v key 0\n" + Local(3) + Local(1) + "push.v key 0\npopz.v\n" +
                        Local(3) + Local(1) + "set.v.v m11\nconv.b.v\npopz.v\n" +
                        OneOf(2, {"", Local(3) + Local(1) + "pop.v.del key 0\npopz.v\n"}) +
                        Local(3) + Local(1) + "set.v.v m11\nconv.b.v\npopz.v\n");
    // The runner's own hook names written by key with pointers the game makes, on a plain object, an
    // Array and a function; the object is then read, called (a TypeError caught, or the function
    // itself) and kept in a global that saves take along.
    std::vector<std::string> hookWrites;
    for (const char* name : {"[[Call_Cpp]]", "[[Call_Script]]", "[[Code]]", "[[GetOwnProperty]]", "[[DefineOwnProperty]]",
                             "[[Delete]]", "[[Construct]]", "[[HasInstance]]", "[[Call_Cpp_Builtin]]", "[[Prototype]]"})
        hookWrites.push_back(OneOf(3, {SetLocal(3, Call("ptr", {text("4141")})), SetLocal(3, Call("ptr", {text("1")}))}) +
                             Local(3) + text(name) + Local(1) + "pop.v.v key 0\n" + Key(Local(1), name, text) + "popz.v\n");
    a["js_hooks"] = once(OneOf(2, {SetLocal(1, Call("@@NewObject@@", {})), SetLocal(1, SmallArray()),
                                   SetLocal(1, FunctionOf(CallbackScript("method")))}) +
                         OneOf(2, hookWrites) + OneOf(2, hookWrites) + OneOf(2, hookWrites) +
                         Key(Local(1), "k", text) + "popz.v\n" + Random(9) + text("k") + Local(1) + "pop.v.v key 0\n" +
                         Try(Local(1) + Local(1) + "callv 0\npopz.v\n") + SetGlobal(kGlobalHooked, Local(1)));
    // JSON texts whose members are named like an object's own state, parsed; the object is then
    // read, written, asked for with `in`, met by a concatenation and kept in a global that saves take
    // along.
    std::vector<std::string> texts;
    for (const char* json : {R"({"[[Class]]":"Array","a":1})", R"({"[[Prototype]]":{"inherited":5},"a":1})",
                             R"({"[[Prototype]]":7})", R"({"[[Extensible]]":0,"a":{"[[Extensible]]":0}})",
                             R"({"[[Call_Cpp]]":1,"[[GetOwnProperty]]":"x","[[Sym]]":2})"})
        texts.push_back(SetLocal(3, text(json)));
    std::string reads;
    for (const char* name : {"a", "[[Class]]", "[[Prototype]]", "[[Sym]]", "inherited", "later"})
        reads += Key(Local(1), name, text) + "popz.v\n";
    a["js_json"] = once(SetLocal(1, Key(Call("@@GlobalScope@@", {}), "JSON", text)) + OneOf(2, texts) +
                        SetLocal(1, Local(3) + Local(1) + Key(Local(1), "parse", text) + "callv 1\n") +
                        Random(9) + text("later") + Local(1) + "pop.v.v key 0\n" + reads +
                        text("inherited") + Local(1) + "set.v.v m11\nconv.b.v\npopz.v\n" +
                        text("json ") + Local(1) + "add.v.v m1\npopz.v\n" + SetGlobal(kGlobalHooked, Local(1)));
    a["js_method"] = once(SetLocal(1, Call("@@NewObject@@", {text("m"), FunctionOf(CallbackScript("method")), text("n"), Random(9)})) +
                          CallMethod(1, "m", {Random(9)}, text));
}

// hostile_self_act(): with whatever self the code runs on, one of the built-ins that act on self, a
// room change now and then, or one of the other actions that take no self.
std::string SelfActScript() {
    const std::string rooms = IfCompare(Random(7), "eq", Int(0),
                                        OneOf(2, {Do("room_goto", {Choose({kRoomA, kRoomB, kRoomPhysics})}),
                                                  Do("room_restart", {})}));
    return OneOf(1, {Do("instance_destroy", {}),
                     Do("instance_change", {HostileObject(), Random(1)}),
                     IfCompare(Call("instance_number", {Int(kBase)}), "lt", Int(40), Do("instance_copy", {Random(1)})),
                     // The warden, which ends the game, comes back at once when self was an instance.
                     Do("instance_deactivate_all", {Int(1)}) + Do("instance_activate_object", {Int(kWarden)}),
                     Do("event_user", {Random(15)}),
                     SetSelf("depth", Random(200)),
                     Do("place_meeting", {Random(320), Random(240), Int(kBase)}),
                     Do("motion_set", {Random(359), Random(4)}),
                     rooms,
                     Do("hostile_act", {Int(2), Int(0)})}) +
           kReturn;
}

// hostile_act(depth, selfIsHostile): draws a number and takes the action it names, or nothing.
std::string ActScript(const Settings& settings, Strings& text) {
    const std::map<std::string, std::string> bodies = ActionBodies(settings, text);
    std::vector<std::pair<std::string, int>> taken;  // body, weight
    int total = 0;
    for (const ActionInfo& info : Actions()) {
        bool wanted = false;
        for (const std::string& name : settings.actions) wanted = wanted || name == info.name;
        auto body = bodies.find(info.name);
        if (!wanted || body == bodies.end()) continue;
        taken.push_back({body->second, info.weight});
        total += info.weight;
    }
    // About one call in twelve acts; most events of a step do nothing but draw.
    const int drawn = total * 12;
    std::string out = SetLocal(0, Random(drawn - 1));
    const std::string done = NewLabel();
    out += IfCompare(Local(0), "ge", Int(total), "b " + done + "\n");
    out += SetGlobal(kGlobalActions, Global(kGlobalActions) + Int(1) + "add.v.v\n");
    std::vector<std::string> labels;
    int upTo = 0;
    for (const auto& [body, weight] : taken) {
        upTo += weight;
        labels.push_back(NewLabel());
        out += Local(0) + Int(upTo) + "set.v.v lt\nbt " + labels.back() + "\n";
    }
    out += "b " + done + "\n";
    for (size_t i = 0; i < taken.size(); ++i) out += labels[i] + ":\n" + taken[i].first + "b " + done + "\n";
    return out + done + ":\n" + kReturn;
}

// Each kind of event (and each script the runner is handed) marks a global of its own as it runs, so
// that the game can say as it ends which of them ran.
class Marks {
public:
    std::string Mark(const std::string& name) {
        names_.push_back(name);
        return SetGlobal(Slot(names_.size() - 1), Int(1));
    }
    static int Slot(size_t k) { return kGlobalCount + static_cast<int>(k); }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::vector<std::string> names_;
};

std::string EventName(int type, int number) {
    static const char* const kTypes[] = {"create", "destroy", "alarm", "step", "collision", "keyboard",
                                         "mouse", "other", "draw", "keypress", "keyrelease"};
    return std::string(kTypes[type]) + "_" + std::to_string(number);
}

// The code of a hostile object's event: the action, and what keeps that kind of event coming.
std::string EventCode(Marks& marks, const std::string& name, int type) {
    std::string out = marks.Mark(name);
    if (type == 8) out += Do("draw_self", {});  // a skeleton drawn is posed, with its event
    if (type == 0) {  // create: an alarm, some motion, an animated image
        out += Do("alarm_set", {Int(0), Random(4) + Int(1) + "add.v.v\n"});
        out += SetSelf("hspeed", Random(4) + Int(2) + "sub.v.v\n") + SetSelf("vspeed", Random(4) + Int(2) + "sub.v.v\n");
        out += SetSelf("image_speed", Int(1));
    }
    if (type == 2) out += Do("alarm_set", {Random(11), Random(5) + Int(1) + "add.v.v\n"});
    return out + Do("hostile_act", {Int(0), Int(1)}) + kReturn;
}

gamedata::Sprite PlainSprite(const std::string& name, int size, int frames, uint32_t colour) {
    gamedata::Sprite s;
    s.name = name;
    s.width = s.height = size;
    s.bboxRight = s.bboxBottom = size - 1;
    s.bboxMode = 1;
    s.originX = s.originY = size / 2;
    for (int f = 0; f < frames; ++f) s.frames.push_back(gamedata::MakeTestImage(size, size, colour + 0x10u * uint32_t(f)));
    s.masks.push_back(std::vector<uint8_t>(static_cast<size_t>(size * size), 1));
    return s;
}

// The events every hostile object has (through the base object): type and number.
std::vector<std::pair<int, int>> HostileEvents() {
    std::vector<std::pair<int, int>> e = {{0, 0}, {1, 0}, {3, 0}, {3, 1}, {3, 2}, {4, kBase}};
    for (int i = 0; i < 12; ++i) e.push_back({2, i});
    for (int key : {0, 1, 32, 37, 65}) {
        e.push_back({5, key});
        e.push_back({9, key});
        e.push_back({10, key});
    }
    for (int n = 0; n <= 11; ++n) e.push_back({6, n});
    for (int n : {50, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61}) e.push_back({6, n});
    for (int n = 0; n <= 25; ++n) e.push_back({7, n});
    for (int n : {40, 41, 50, 51, 58, 60, 62, 63, 68, 72, 74, 75}) e.push_back({7, n});
    for (int n : {0, 64, 72, 73, 74, 75, 76, 77}) e.push_back({8, n});
    return e;
}

}  // namespace

const std::vector<ActionInfo>& Actions() {
    static const std::vector<ActionInfo> actions = {
        // Instances, their events and with-statements.
        {"destroy_self", 20}, {"destroy_other", 20}, {"destroy_object", 4},
        {"change_self", 20}, {"change_other", 20}, {"create", 30},
        {"copy_self", 10}, {"deactivate", 5}, {"object_delete", 1}, {"object_event_clear", 2}, {"activate", 10},
        {"sprite_index", 10}, {"skeleton", 10}, {"move", 40},
        {"alarm", 20}, {"lives", 5}, {"event_user", 20},
        {"event_perform", 20}, {"with_object", 10}, {"with_other", 10},
        {"with_instance", 10}, {"pose_act", 0},
        // Depth, layers and cameras, which the drawing pass walks.
        {"depth", 10}, {"layer", 10}, {"layer_create", 10},
        {"layer_destroy", 5}, {"layer_add_instance", 10}, {"layer_script", 5},
        {"camera_create", 5}, {"camera_destroy", 5},
        // Sprites.
        {"sprite_delete", 5}, {"sprite_delete_skeleton", 2}, {"sprite_duplicate", 5},
        // Streams and sync groups.
        {"stream_create", 3}, {"stream_destroy", 3}, {"sync_group_create", 3},
        {"sync_group_destroy", 3},
        // Timelines, paths, particle systems.
        {"timeline_run", 10}, {"timeline_add", 5}, {"timeline_delete", 5},
        {"path_start", 10}, {"path_duplicate", 3}, {"path_delete", 5},
        {"particles_create", 5}, {"particles_destroy", 5},
        // Data structures, buffers, asynchronous work and sockets.
        {"ds_create", 10}, {"ds_destroy", 10}, {"async_load_destroy", 10},
        {"buffer_async", 3}, {"buffer_delete", 3}, {"http", 2}, {"dialog", 2},
        {"network_create", 2}, {"network_destroy", 3},
        // Rooms and the game.
        {"room_restart", 1}, {"room_goto", 1}, {"game_switch", 1},
        // Saves and loads in the middle of a step; structs kept in arrays and read back.
        {"save", 3}, {"load", 3}, {"save_load", 1}, {"keep_struct", 10}, {"read_kept", 10},
        // Callbacks of the object model (script-object mode only).
        {"js_sort", 10}, {"js_each", 20}, {"js_accessor", 10}, {"js_to_string", 10}, {"js_call", 10}, {"js_method", 10},
        {"js_keys", 20}, {"js_hooks", 10}, {"js_json", 10},
    };
    return actions;
}

gamedata::GameData Game(const Settings& settings, std::vector<std::string>* marked) {
    gamedata::GameData game;
    Marks marks;
    game.header.gameName = "hostile";
    game.header.displayName = "Hostile";
    game.header.majorVersion = 2;  // layers and cameras
    // Steps as fast as they come (a step takes longer than this); the physics world steps at this rate.
    game.header.gameSpeed = 2000.0f;
    game.header.roomOrder = {kRoomBoot, kRoomA, kRoomB, kRoomPhysics, kRoomEnd};
    Strings text(game.strings);
    std::map<std::string, gamedata::Function> functions;
    auto& code = game.bytecode.code;
    auto add = [&](const std::string& name, const std::string& body, uint16_t arguments = 0) {
        const uint32_t index = static_cast<uint32_t>(code.size());
        gamedata::CodeEntry entry = e2e::BytecodeEntry(name.c_str(), body, index, functions);
        entry.locals = 4;
        entry.arguments = arguments;
        code.push_back(entry);
        return static_cast<int32_t>(index);
    };

    // Scripts: the action, and the two that layers, cameras and timelines are handed by index.
    const int32_t actCode = add("gml_Script_hostile_act", ActScript(settings, text), 2);
    const int32_t layerCode =
        add("gml_Script_hostile_layer", marks.Mark("layer_script") + Do("hostile_act", {Int(1), Int(0)}) + kReturn);
    const int32_t cameraCode =
        add("gml_Script_hostile_camera", marks.Mark("camera_script") + Do("hostile_act", {Int(1), Int(0)}) + kReturn);
    const int32_t momentCode =
        add("gml_Script_hostile_moment", marks.Mark("moment_script") + Do("hostile_act", {Int(1), Int(1)}) + kReturn);
    game.scripts = {gamedata::Script{"hostile_act", uint32_t(actCode)}, gamedata::Script{"hostile_layer", uint32_t(layerCode)},
                    gamedata::Script{"hostile_camera", uint32_t(cameraCode)},
                    gamedata::Script{"hostile_moment", uint32_t(momentCode)}};
    int32_t roomCreation = -1;
    if (settings.scriptObjects) {
        game.header.infoFlags |= kScriptObjectMode;
        // The last room acts as it starts, with the self creation code has, and says the game ended.
        roomCreation = add("gml_RoomCC_hostile", marks.Mark("room_creation") + Do("hostile_self_act", {}) +
                                                     Do("hostile_report", {text("")}) + kReturn);
        game.scripts.push_back(gamedata::Script{"hostile_self_act", uint32_t(add("gml_Script_hostile_self_act", SelfActScript()))});
        for (const std::string& kind : kCallbacks) {
            const std::string name = "hostile_callback_" + kind;
            const std::string body = marks.Mark("callback_" + kind) + Do("hostile_self_act", {}) + kReturn;
            game.scripts.push_back(gamedata::Script{name, uint32_t(add("gml_Script_" + name, body, 2))});
        }
    }

    // The hostile objects: the base holds every event, its children a few of their own.
    gamedata::Object base;
    base.name = "obj_base";
    base.sprite = kSpriteA;
    for (const auto& [type, number] : HostileEvents()) {
        const std::string name = "gml_Object_obj_base_" + std::to_string(type) + "_" + std::to_string(number);
        base.events[static_cast<size_t>(type)].push_back({number, add(name, EventCode(marks, EventName(type, number), type))});
    }
    auto child = [&](const std::string& name, int sprite) {
        gamedata::Object o;
        o.name = name;
        o.sprite = sprite;
        o.parent = kBase;
        return o;
    };
    gamedata::Object a = child("obj_a", kSpriteA), b = child("obj_b", kSpriteB), c = child("obj_c", kSpriteA),
                     skeleton = child("obj_skeleton", kSpriteSkeleton), physics = child("obj_physics", kSpriteB);
    // The skeleton object draws itself (a drawn skeleton is posed, and its pose event runs): it is no
    // child of the base, whose draw events would stand in for its drawing, and has a few events of its own.
    skeleton.parent = -100;
    for (const auto& [type, number] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {7, 7}, {7, 10}}) {
        const std::string name = "gml_Object_obj_skeleton_" + std::to_string(type) + "_" + std::to_string(number);
        skeleton.events[static_cast<size_t>(type)].push_back(
            {number, add(name, EventCode(marks, "skeleton_" + EventName(type, number), type))});
    }
    b.solid = true;
    c.persistent = true;
    a.events[4].push_back({kObjB, add("gml_Object_obj_a_Collision_obj_b", EventCode(marks, "collision_a_b", 4))});
    a.events[3].push_back({0, add("gml_Object_obj_a_Step_0", Do("event_inherited", {}) + EventCode(marks, "step_inherited", 3))});
    // The pose event acts only with "pose_act" taken: a skeleton's state freed by its own pose event
    // (its sprite or object changed there) is the instance side's to mend.
    {
        const bool act = std::find(settings.actions.begin(), settings.actions.end(), "pose_act") != settings.actions.end();
        const std::string pose = marks.Mark("pose") + (act ? Do("hostile_act", {Int(0), Int(1)}) : "") + kReturn;
        skeleton.events[7].push_back({58, add("gml_Object_obj_skeleton_Other_58", pose)});
    }
    physics.usesPhysics = true;
    physics.collisionShape = 0;
    physics.points = {{12, 12}, {12, 12}};
    physics.density = 0.5f;
    physics.events[4].push_back({kObjPhysics, add("gml_Object_obj_physics_Collision", EventCode(marks, "physics_contact", 4))});

    // Sprites, paths and timelines.
    game.sprites.push_back(PlainSprite("spr_a", 16, 3, 0xFF2020FFu));
    game.sprites.push_back(PlainSprite("spr_b", 24, 1, 0x20FF20FFu));
    game.sprites.push_back(skeleton_fixture::Sprite("spr_skeleton", settings.scratchPng));
    game.sprites.push_back(PlainSprite("spr_back", 8, 1, 0x2020FFFFu));
    for (int p = 0; p < kPaths; ++p) {
        gamedata::Path path;
        path.name = "path_" + std::to_string(p);
        path.kind = static_cast<uint32_t>(p);
        path.closed = p == 1;
        path.points = {{0, 0, 100}, {60, 20, 100}, {30, 80, 50}};
        game.paths.push_back(path);
    }
    for (int t = 0; t < kTimelines; ++t) {
        gamedata::Timeline timeline;
        timeline.name = "tl_" + std::to_string(t);
        for (int moment : {0, 1, 3}) {
            const std::string name = "gml_Timeline_tl_" + std::to_string(t) + "_" + std::to_string(moment);
            timeline.moments.push_back(
                {moment, add(name, marks.Mark("moment_" + std::to_string(t) + "_" + std::to_string(moment)) + Do("hostile_act", {Int(0), Int(1)}) + kReturn)});
        }
        game.timelines.push_back(timeline);
    }

    // The warden (made last, when every mark is known): reads the seed, counts the steps and ends the
    // game saying which marks were set, keeps the rooms peopled.
    std::string clearMarks, seen;
    for (size_t k = 0; k < marks.Names().size(); ++k) {
        clearMarks += SetGlobal(Marks::Slot(k), Int(0));
        seen += Call("string", {Global(Marks::Slot(k))}) + "add.v.v\n";
    }
    const std::vector<std::string> zeros(kKeptSlots, Int(0));
    const std::string keptAnew = SetGlobal(kGlobalKept, Call("@@NewKSLArray@@", zeros)) +
                                 SetGlobal(kGlobalKeptIds, Call("@@NewKSLArray@@", zeros));
    const std::string wardenCreate =
        SetLocal(0, Call("file_text_open_read", {text("hostile_seed.txt")})) +
        SetLocal(1, Call("file_text_read_real", {Local(0)})) + Do("file_text_close", {Local(0)}) +
        Do("random_set_seed", {Local(1) + Call("qbg_player_restarted", {}) + Int(7) + "mul.v.v\nadd.v.v\n" +
                                   Int(settings.switchTo.empty() ? 1000 : 0) + "add.v.v\n"}) +
        SetGlobal(kGlobalFrames, Int(0)) + SetGlobal(kGlobalLimit, Int(settings.frames)) + SetGlobal(kGlobalActions, Int(0)) +
        SetGlobal(kGlobalSwitchAsked, Int(0)) + SetGlobal(kGlobalInCallback, Int(0)) +
        SetGlobal(kGlobalSavedAt, Int(-100)) + SetGlobal(kGlobalLoaded, Int(0)) + keptAnew + SetGlobal(kGlobalKeptNext, Int(0)) +
        Do("file_delete", {text("hostile_" + settings.label + ".sav")}) +
        clearMarks +
        // Connections to the game's own server do not wait for it: it answers only between steps.
        Do("network_set_config", {Int(1), Int(1)}) +
        kReturn;
    // The boot room's hostile instances see the game start before the warden leaves it; every 40
    // steps the warden takes the game to a room of its choice, so that every room is played.
    const std::string wardenStep =
        // A game just loaded: no callback runs now, and the kept values start again.
        IfCompare(Global(kGlobalLoaded), "eq", Int(1),
                  SetGlobal(kGlobalLoaded, Int(0)) + SetGlobal(kGlobalInCallback, Int(0)) + keptAnew) +
        SetGlobal(kGlobalFrames, Global(kGlobalFrames) + Int(1) + "add.v.v\n") +
        IfCompare(Self("room"), "eq", Int(kRoomBoot), Do("room_goto", {Int(kRoomA)}) + kReturn) +
        IfCompare(Global(kGlobalFrames) + Int(40) + "mod.v.v\n", "eq", Int(0),
                  Do("room_goto", {Choose({kRoomA, kRoomB, kRoomPhysics})})) +
        IfCompare(Global(kGlobalFrames), "ge", Global(kGlobalLimit),
                  (settings.scriptObjects ? Do("room_goto", {Int(kRoomEnd)})
                                          : Do("hostile_report", {text("")}) + Do("game_end", {})) + kReturn) +
        IfCompare(Call("instance_number", {Int(kBase)}), "lt", Int(10),
                  Do("instance_create_depth", {Random(320), Random(240), Random(100), HostileObject()})) +
        IfCompare(Self("room"), "eq", Int(kRoomPhysics),
                  IfCompare(Call("instance_number", {Int(kObjPhysics)}), "lt", Int(4),
                            Do("instance_create_depth", {Random(200) + Int(60) + "add.v.v\n", Random(120), Int(0),
                                                         Int(kObjPhysics)}))) +
        kReturn;
    // hostile_report(suffix): "hostile LABEL[suffix]: steps=N actions=M seen=DIGITS".
    const std::string report =
        Do("show_debug_message", {text("hostile " + settings.label) + Argument(0) + "add.v.v\n" + text(": steps=") +
                                      "add.v.v\n" + Call("string", {Global(kGlobalFrames)}) + "add.v.v\n" +
                                      text(" actions=") + "add.v.v\n" + Call("string", {Global(kGlobalActions)}) +
                                      "add.v.v\n" + text(" seen=") + "add.v.v\n" + seen}) +
        kReturn;
    game.scripts.push_back(gamedata::Script{"hostile_report", uint32_t(add("gml_Script_hostile_report", report, 1))});
    gamedata::Object warden;
    warden.name = "obj_warden";
    warden.persistent = true;
    warden.visible = false;
    warden.events[0].push_back({0, add("gml_Object_obj_warden_Create_0", wardenCreate)});
    warden.events[3].push_back({1, add("gml_Object_obj_warden_Step_1", wardenStep)});

    game.objects = {warden, base, a, b, c, skeleton, physics};

    // Rooms.
    int32_t nextId = 100001;
    auto room = [&](const std::string& name, bool views) {
        gamedata::Room r;
        r.name = name;
        r.width = 320;
        r.height = 240;
        r.speed = 60;
        r.formatNumber = 2;
        if (views) {
            r.flags = 1;
            r.views[0].visible = true;
            r.views[0].viewWidth = r.views[0].portWidth = 320;
            r.views[0].viewHeight = r.views[0].portHeight = 240;
            r.views[1].visible = true;
            r.views[1].viewX = 100;
            r.views[1].viewWidth = r.views[1].portWidth = 160;
            r.views[1].viewHeight = r.views[1].portHeight = 120;
        }
        gamedata::RoomLayer background;
        background.name = "Backgrounds";
        background.id = 1;
        background.type = 1;
        background.depth = 200;
        background.sprite = kSpriteBack;
        background.tileH = background.tileV = true;
        gamedata::RoomLayer assets;
        assets.name = "Assets";
        assets.id = 2;
        assets.type = 3;
        assets.depth = 100;
        assets.sprites.push_back({"spr_asset", kSpriteA, 40, 40});
        gamedata::RoomLayer instances;
        instances.name = "Instances";
        instances.id = 3;
        instances.type = 2;
        r.layers = {background, assets, instances};
        return r;
    };
    auto place = [&](gamedata::Room& r, int object, int32_t x, int32_t y) {
        r.instances.push_back({x, y, object, nextId, -1});
        r.layers[2].instances.push_back(nextId++);
    };
    gamedata::Room boot = room("rm_boot", false);
    place(boot, kWarden, 0, 0);
    place(boot, kObjA, 100, 100);
    place(boot, kObjB, 200, 100);
    gamedata::Room roomA = room("rm_a", true), roomB = room("rm_b", true), roomPhysics = room("rm_physics", false);
    const int placed[] = {kObjA, kObjB, kObjC, kObjSkeleton, kObjA, kObjB};
    for (int i = 0; i < 6; ++i) {
        place(roomA, placed[i], 40 + 40 * i, 60 + 20 * (i % 3));
        place(roomB, placed[5 - i], 300 - 40 * i, 100);
    }
    gamedata::Room roomEnd = room("rm_end", false);
    roomEnd.creationCode = roomCreation;
    roomB.persistent = true;
    roomPhysics.physics = true;
    // Bodies that overlap from the start touch at the first step.
    for (int i = 0; i < 6; ++i) place(roomPhysics, kObjPhysics, 100 + 14 * (i % 3), 80 + 14 * (i / 3));
    place(roomPhysics, kObjA, 100, 100);
    game.rooms = {boot, roomA, roomB, roomPhysics, roomEnd};
    game.header.lastInstanceId = nextId;

    for (auto& [name, f] : functions) game.bytecode.functions.push_back(f);
    const int32_t globals = Marks::Slot(marks.Names().size());
    for (int32_t slot = 0; slot < globals; ++slot)
        game.bytecode.variables.push_back({"g" + std::to_string(slot), -5, slot, {}});
    game.bytecode.globalCount = static_cast<uint32_t>(globals);
    if (marked != nullptr) *marked = marks.Names();
    return game;
}

std::vector<uint8_t> Recording(uint32_t seed, int frames) {
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    const int keys[] = {32, 37, 65, 13};
    bool keyDown[4] = {}, buttonDown[3] = {};
    int mouseX = 160, mouseY = 120;
    std::vector<uint8_t> out;
    std::vector<uint8_t> record(IO_RECORD_SIZE);
    for (int f = 0; f < frames; ++f) {
        std::memset(g_IOKeyHeld, 0, sizeof g_IOKeyHeld);
        std::memset(g_IOKeyPressed, 0, sizeof g_IOKeyPressed);
        std::memset(g_IOKeyReleased, 0, sizeof g_IOKeyReleased);
        std::memset(g_IOMouseHeld, 0, sizeof g_IOMouseHeld);
        std::memset(g_IOMousePressed, 0, sizeof g_IOMousePressed);
        std::memset(g_IOMouseReleased, 0, sizeof g_IOMouseReleased);
        std::memset(g_IOWheelUp, 0, sizeof g_IOWheelUp);
        std::memset(g_IOWheelDown, 0, sizeof g_IOWheelDown);
        std::memset(g_IOTypedText, 0, sizeof g_IOTypedText);
        g_IOLastChar = 0;
        for (int k = 0; k < 4; ++k) {
            if (!chance(25)) {
                g_IOKeyHeld[keys[k]] = keyDown[k] ? 1 : 0;
                continue;
            }
            keyDown[k] = !keyDown[k];
            g_IOKeyHeld[keys[k]] = keyDown[k] ? 1 : 0;
            (keyDown[k] ? g_IOKeyPressed : g_IOKeyReleased)[keys[k]] = 1;
            g_IOLastKey = g_IOCurrentKey = keys[k];
        }
        g_IOLastMouseButton[0] = g_IOCurrentMouseButton[0] = 0;
        for (int b = 0; b < 3; ++b) {
            if (chance(20)) {
                buttonDown[b] = !buttonDown[b];
                (buttonDown[b] ? g_IOMousePressed : g_IOMouseReleased)[b] = 1;
                g_IOLastMouseButton[0] = g_IOCurrentMouseButton[0] = b + 1;
            }
            g_IOMouseHeld[b] = buttonDown[b] ? 1 : 0;
        }
        g_IOWheelUp[0] = chance(10) ? 1 : 0;
        g_IOWheelDown[0] = !g_IOWheelUp[0] && chance(10) ? 1 : 0;
        mouseX = std::max(0, std::min(319, mouseX + static_cast<int>(random() % 81) - 40));
        mouseY = std::max(0, std::min(239, mouseY + static_cast<int>(random() % 61) - 30));
        g_IOCursorScreenX = g_IORecordedMouseX = mouseX;
        g_IOCursorScreenY = g_IORecordedMouseY = mouseY;
        IO_RecordEncode(record.data());
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

}  // namespace hostile
