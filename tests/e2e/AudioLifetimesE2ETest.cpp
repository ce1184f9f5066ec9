// Containers played by `runner` with audio on (OpenAL's null device) whose
// code gives up what a sync group is playing: a stream destroyed while it is
// a member of a playing group whose position the game then keeps reading,
// the group then destroyed while it plays; and an audio group unloaded while
// a sync group plays one of its compressed sounds. The game sees the group go
// on without the member, and nothing reads a freed record or freed bytes
// (under the sanitizers a memory error would end the run with its report).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "gamedata/swapem/Sound_Synth.h"

namespace {

constexpr uint64_t kAudioEngineOption = 0x4;  // options flag: the newer audio engine plays the sounds

// audio_play_in_sync_group takes four arguments and reads the first two (the others are pushed as 0).

// Instance variables of the games below.
enum : int { kStep, kFirst, kGroup, kSecond, kPosition, kEarlier };

std::string Self(int slot) { return "push.v self " + std::to_string(slot) + "\n"; }
std::string SetSelf(int slot) { return "pop.v.v self " + std::to_string(slot) + "\n"; }
std::string Number(int n) { return "pushi " + std::to_string(n) + "\nconv.i.v\n"; }

// Shows strings[label] + string(the value the code leaves on the stack).
std::string Show(int label, const std::string& value) {
    return "push.s " + std::to_string(label) + "\nconv.s.v\n" + value +
           "call string 1\nadd.v.v\ncall show_debug_message 1\npopz.v\n";
}

// `body` runs in the step whose count is `step` (a label of its own per step).
std::string AtStep(int step, const std::string& body) {
    const std::string skip = "skip" + std::to_string(step);
    return Self(kStep) + Number(step) + "set.v.v eq\nbf " + skip + "\n" + body + skip + ":\n";
}

// A 44.1 kHz mono Ogg Vorbis tone over noise, long and rich enough that its decoder keeps reading its
// bytes, piece by piece, while it plays.
std::vector<uint8_t> Tone(float seconds, float hz) {
    std::vector<float> samples(static_cast<size_t>(seconds * 44100.0f));
    uint32_t noise = 2463534242u;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        samples[i] = 0.3f * std::sin(6.2831853f * hz * static_cast<float>(i) / 44100.0f) +
                     0.3f * (static_cast<float>(noise % 2001) / 1000.0f - 1.0f);
    }
    return swapem::EncodeVorbis(samples, 44100, 11);
}

// One object whose create and step events are `create` and `step` (each ending with `ret`).
gamedata::GameData AudioGame(const std::string& name, const std::vector<std::string>& strings,
                             const std::string& create, const std::string& step) {
    gamedata::GameData game = e2e::NamedGame(name, "Audio lifetimes");
    game.options.flags |= kAudioEngineOption;
    game.strings = strings;
    std::map<std::string, gamedata::Function> functions;
    const std::string end = "pushi 0\nconv.i.v\nret.v";
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_audio_Create_0", create + end, 0, functions));
    game.bytecode.code.push_back(e2e::BytecodeEntry("gml_Object_obj_audio_Step_0", step + end, 1, functions));
    for (auto& [fname, f] : functions) game.bytecode.functions.push_back(f);
    for (int32_t slot = 0; slot <= kEarlier; ++slot)
        game.bytecode.variables.push_back({"v" + std::to_string(slot), -1, slot, {}});
    game.bytecode.instanceCount = kEarlier + 1;
    gamedata::Object object;
    object.name = "obj_audio";
    object.events[0].push_back({0, 0});
    object.events[3].push_back({0, 1});
    game.objects = {object};
    e2e::AddRoomWithOneInstance(game, "rm_audio");
    return game;
}

std::string CountStep() { return Self(kStep) + Number(1) + "add.v.v\n" + SetSelf(kStep); }

// Two streams in a looping sync group; the first is destroyed at step 10, the position read every
// step after it; at step 40 the group is destroyed while it plays, and the second stream with it.
gamedata::GameData DestroyedMemberGame() {
    const std::string create =
        "push.s 0\nconv.s.v\ncall audio_create_stream 1\n" + SetSelf(kFirst) +
        "push.s 1\nconv.s.v\ncall audio_create_stream 1\n" + SetSelf(kSecond) + Number(1) +
        "call audio_create_sync_group 1\n" + SetSelf(kGroup) +
        Show(2, Number(0) + Number(0) + Self(kFirst) + Self(kGroup) + "call audio_play_in_sync_group 4\n") +
        Show(2, Number(0) + Number(0) + Self(kSecond) + Self(kGroup) + "call audio_play_in_sync_group 4\n") +
        Self(kGroup) + "call audio_start_sync_group 1\npopz.v\n" + Number(0) + SetSelf(kStep) + Number(0) + SetSelf(kEarlier);
    const std::string readPosition = Self(kGroup) + "call audio_sync_group_get_track_pos 1\n" + SetSelf(kPosition);
    const std::string step =
        CountStep() + AtStep(10, Show(3, Self(kFirst) + "call audio_destroy_stream 1\n")) +
        // Every step from the destruction on reads the group's position (member 0 was the stream).
        Self(kStep) + Number(10) + "set.v.v gt\nbf early\n" + readPosition + "early:\n" +
        AtStep(15, Self(kPosition) + SetSelf(kEarlier)) +
        AtStep(40, Show(4, Self(kGroup) + "call audio_sync_group_is_playing 1\n") +
                       Show(5, Self(kPosition) + Self(kEarlier) + "set.v.v gt\nconv.b.v\n") +
                       Show(6, Self(kFirst) + "call audio_destroy_stream 1\n") + Self(kGroup) +
                       "call audio_destroy_sync_group 1\npopz.v\n" +
                       Show(7, Self(kSecond) + "call audio_destroy_stream 1\n")) +
        AtStep(44, Show(8, readPosition + Self(kPosition))) + AtStep(46, "call game_end 0\npopz.v\n");
    return AudioGame("e2esyncstream",
                     {"first.ogg", "second.ogg", "member ", "destroyed ", "playing ", "moves ", "again ",
                      "second destroyed ", "after the group "},
                     create, step);
}

// A compressed sound of audio group 1 in a looping sync group: the group is loaded, the sync group
// started once it is, and the audio group unloaded 10 steps later while the sync group plays it.
gamedata::GameData UnloadedGroupGame() {
    const std::string create = Number(1) + "call audio_group_load 1\npopz.v\n" + Number(0) + SetSelf(kStep) +
                               Number(-1) + SetSelf(kFirst) + Number(0) + SetSelf(kEarlier);
    // kFirst: the step at which the load was seen (-1 before), kGroup the sync group.
    const std::string start =
        Self(kFirst) + Number(-1) + "set.v.v eq\nbf started\n" + Number(1) +
        "call audio_group_is_loaded 1\nconv.v.b\nbf started\n" + Self(kStep) + SetSelf(kFirst) + Number(1) +
        "call audio_create_sync_group 1\n" + SetSelf(kGroup) +
        Show(1, Number(0) + Number(0) + Number(0) + Self(kGroup) + "call audio_play_in_sync_group 4\n") + Self(kGroup) +
        "call audio_start_sync_group 1\npopz.v\nstarted:\n";
    // Steps since the start: 10 unloads the group; 60 reports; 62 ends.
    auto since = [](int n, const std::string& body, const std::string& label) {
        return Self(kFirst) + Number(-1) + "set.v.v ne\nbf " + label + "\n" + Self(kStep) + Self(kFirst) +
               "sub.v.v\n" + Number(n) + "set.v.v eq\nbf " + label + "\n" + body + label + ":\n";
    };
    const std::string step =
        CountStep() + start +
        since(10, Show(2, Number(1) + "call audio_group_unload 1\n"), "unload") +
        since(60, Show(3, Number(1) + "call audio_group_is_loaded 1\n") +
                      Show(4, Self(kGroup) + "call audio_sync_group_is_playing 1\n") +
                      Show(5, Self(kGroup) + "call audio_sync_group_get_track_pos 1\n" + Number(0) +
                                  "set.v.v gt\nconv.b.v\n"),
              "report") +
        since(62, "call game_end 0\npopz.v\n", "end") +
        // A load that never ends fails the test rather than hanging it.
        AtStep(600, "call game_end 0\npopz.v\n");
    gamedata::GameData game = AudioGame(
        "e2esyncgroup", {"unused", "member ", "unloading ", "loaded ", "playing ", "moves "}, create, step);
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    gamedata::Sound layer;
    layer.name = "snd_layer";
    layer.kind = 102;  // Ogg bytes in the group's file, decoded while it plays
    layer.extension = ".ogg";
    layer.fileName = "snd_layer.ogg";
    layer.group = 1;
    layer.audioIndex = 0;
    game.sounds.push_back(layer);
    return game;
}

struct AudioRun {
    e2e::Run run;
    std::string messages;
    std::string all;
};

AudioRun Play(const e2e::TempFolder& folder, const std::string& file, const gamedata::GameData& game) {
    AudioRun result;
    EXPECT_TRUE(e2e::Write(folder.File(file), gamedata::WriteContainer(game)));
    const std::string debug = folder.File("debug.txt");
    result.run = e2e::Execute("runner", "-headless -debugoutput \"" + debug + "\" -game \"" + folder.File(file) + "\"",
                              folder.File("log.txt"), "XDG_DATA_HOME=\"" + folder.File("save") + "\"");
    result.messages = e2e::ReadFile(debug);
    result.all = result.run.out + result.run.log + result.messages;
    return result;
}

void ExpectNoMemoryError(const AudioRun& r) {
    EXPECT_EQ(r.all.find("ERROR: AddressSanitizer"), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("runtime error:"), std::string::npos) << r.all;
}

TEST(AudioLifetimesE2E, ASyncGroupGoesOnWithoutADestroyedStreamAndIsDestroyedWhilePlaying) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("first.ogg"), Tone(3.0f, 220.0f)));
    ASSERT_TRUE(e2e::Write(folder.File("second.ogg"), Tone(3.0f, 330.0f)));
    const AudioRun r = Play(folder, "stream.win", DestroyedMemberGame());
    EXPECT_EQ(r.run.status, 0) << r.all;
    // Both join; the first goes (its id names nothing afterwards); the group plays on, its position
    // moving; destroyed while playing, the group answers -1 and the second stream goes as well.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.messages), {"member 0", "member 1", "destroyed 1", "playing 1", "moves 1",
                                                      "again -1", "second destroyed 1", "after the group -1"}))
        << r.all;
    ExpectNoMemoryError(r);
}

TEST(AudioLifetimesE2E, UnloadingAnAudioGroupDropsItsSoundFromAPlayingSyncGroup) {
    e2e::TempFolder folder;
    ASSERT_TRUE(e2e::Write(folder.File("audiogroup1.dat"), gamedata::WriteAudioGroupFile({Tone(8.0f, 262.0f)})));
    const AudioRun r = Play(folder, "group.win", UnloadedGroupGame());
    EXPECT_EQ(r.run.status, 0) << r.all;
    // The unload completes once the sync group has let the sound go; the group itself plays on,
    // silent, its position still moving.
    EXPECT_TRUE(e2e::InOrder(e2e::Lines(r.messages), {"member 0", "unloading 1", "loaded 0", "playing 1", "moves 1"}))
        << r.all;
    EXPECT_NE(r.all.find("Audio group 1 -> Unloaded"), std::string::npos) << r.all;
    ExpectNoMemoryError(r);
}

}  // namespace
