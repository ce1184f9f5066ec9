// Every way a run of `runner` ends, after the game made one thing of each kind at run time
// (a background, a surface, a sprite from it, a font from the sprite, a buffer, a buffer sound and a
// stream both playing, a vertex format and buffer, every data structure, a particle system with a
// type, an emitter and particles, a path, a timeline, a camera, a layer, a motion grid, a socket, a
// shader used, a text file and an ini file left open): the process ends with the status of its end
// and nothing is read after it was given back (under the sanitizers a read of freed memory, or a
// leak, would end the run with a report).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "E2EBytecode.h"
#include "E2ESupport.h"
#include "gamedata/swapem/Sound_Synth.h"
#include "support/TestShaders.h"

namespace {

constexpr uint64_t kAudioEngineOption = 0x4;  // options flag: the newer audio engine plays the sounds

constexpr const char* kPlainFragment =
    "#version 330 core\n"
    "in vec4 v_Colour;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = v_Colour; }\n";

// Instance variables of the maker, one per thing made.
enum : int { kBackground, kSurface, kSprite, kBuffer, kSound, kStream, kFormat, kVertex, kSystem, kType, kSlots };

using EndGame = e2e::BytecodeGame;

using e2e::Num;
std::string Get(int slot) { return "push.v self " + std::to_string(slot) + "\n"; }
using e2e::Call;
std::string Do(const std::string& name, const std::vector<std::string>& arguments) {
    return Call(name, arguments) + "popz.v\n";
}
std::string Keep(int slot, const std::string& name, const std::vector<std::string>& arguments) {
    return Call(name, arguments) + "pop.v.v self " + std::to_string(slot) + "\n";
}

// One thing of each kind, then "made" on the debug console.
std::string MakeOneOfEach(EndGame& g) {
    return Keep(kBackground, "background_create_color", {Num(8), Num(8), Num(255)}) +
           Keep(kSurface, "surface_create", {Num(16), Num(16)}) +
           Keep(kSprite, "sprite_create_from_surface",
                {Get(kSurface), Num(0), Num(0), Num(16), Num(16), Num(0), Num(0), Num(0), Num(0)}) +
           Do("font_add_sprite", {Get(kSprite), Num(32), Num(1), Num(1)}) +
           Keep(kBuffer, "buffer_create", {Num(4000), Num(0), Num(1)}) +
           Keep(kSound, "audio_create_buffer_sound", {Get(kBuffer), Num(1), Num(44100), Num(0), Num(4000), Num(0)}) +
           Do("audio_play_sound", {Get(kSound), Num(1), Num(1)}) +
           Keep(kStream, "audio_create_stream", {g.PushText("end.ogg")}) +
           Do("audio_play_sound", {Get(kStream), Num(1), Num(1)}) +
           Do("vertex_format_begin", {}) + Do("vertex_format_add_position", {}) +
           Do("vertex_format_add_colour", {}) + Keep(kFormat, "vertex_format_end", {}) +
           Keep(kVertex, "vertex_create_buffer", {}) + Do("vertex_begin", {Get(kVertex), Get(kFormat)}) +
           Do("vertex_position", {Get(kVertex), Num(1), Num(2)}) +
           Do("vertex_colour", {Get(kVertex), Num(255), Num(1)}) + Do("vertex_end", {Get(kVertex)}) +
           Do("ds_list_create", {}) + Do("ds_map_create", {}) + Do("ds_grid_create", {Num(4), Num(4)}) +
           Do("ds_stack_create", {}) + Do("ds_queue_create", {}) + Do("ds_priority_create", {}) +
           Keep(kSystem, "part_system_create", {}) + Keep(kType, "part_type_create", {}) +
           Do("part_emitter_create", {Get(kSystem)}) +
           Do("part_particles_create", {Get(kSystem), Num(10), Num(10), Get(kType), Num(20)}) +
           Do("path_add", {}) + Do("timeline_add", {}) + Do("camera_create", {}) +
           Do("layer_create", {Num(100), g.PushText("made_layer")}) +
           Do("mp_grid_create", {Num(0), Num(0), Num(4), Num(4), Num(8), Num(8)}) +
           Do("network_create_socket", {Num(0)}) + Do("shader_set", {Num(0)}) + Do("shader_reset", {}) +
           Do("file_text_write_string", {Call("file_text_open_write", {g.PushText("left.txt")}), g.PushText("open")}) +
           Do("ini_open", {g.PushText("left.ini")}) + Do("ini_write_real", {g.PushText("s"), g.PushText("k"), Num(1)}) +
           Do("show_debug_message", {g.PushText("made")});
}

// A 44.1 kHz mono Ogg Vorbis tone, long enough to be still playing when the run ends.
std::vector<uint8_t> Tone() {
    std::vector<float> samples(44100 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(6.2831853f * 330.0f * static_cast<float>(i) / 44100.0f);
    return swapem::EncodeVorbis(samples, 44100, 11);
}

// The maker makes everything in its create event and runs `step` at each step; the room has a
// creation code (an empty one: a headless run ends right after it). `extra` is code of the create
// event after the making (a load-time failure, for the damaged game).
gamedata::GameData MakerGame(const std::string& step, const std::string& extra = "") {
    EndGame g;
    g.game = e2e::NamedGame("e2eend", "Ends");
    g.game.options.flags |= kAudioEngineOption;
    g.Code("gml_Object_obj_maker_Create_0", MakeOneOfEach(g) + extra);
    g.Code("gml_Object_obj_maker_Step_0", step);
    g.Code("gml_Room_rm_end_Create", "");
    for (int32_t slot = 0; slot < kSlots; ++slot)
        g.game.bytecode.variables.push_back({"v" + std::to_string(slot), -1, slot, {}});
    g.game.bytecode.instanceCount = kSlots;
    gamedata::Shader shader;
    shader.name = "sh_plain";
    shader.sources[gamedata::Shader::GlslVertex] = std::string(test_shaders::kPassThroughVertex);
    shader.sources[gamedata::Shader::GlslFragment] = std::string(kPlainFragment);
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    g.game.shaders.push_back(shader);
    // A sprite and a background of the container itself: their pages are loaded with the game.
    gamedata::Image frame{8, 8, std::vector<uint8_t>(8 * 8 * 4, 200)};
    gamedata::Sprite sprite;
    sprite.name = "spr_loaded";
    sprite.width = 8;
    sprite.height = 8;
    sprite.frames.push_back(frame);
    g.game.sprites.push_back(sprite);
    gamedata::Object maker;
    maker.name = "obj_maker";
    maker.events[0].push_back({0, 0});
    maker.events[3].push_back({0, 1});
    g.game.objects = {maker};
    e2e::AddRoomWithOneInstance(g.game, "rm_end");
    g.game.rooms[0]->creationCode = 2;
    for (auto& [name, f] : g.functions) g.game.bytecode.functions.push_back(f);
    return g.game;
}

struct Ended {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string said;  // standard output and error, the log and the debug console
};

// Runs `runner` on the container with `arguments`; with `stopWhenMade`, sends SIGTERM once the game
// said "made" on its debug console.
Ended RunToEnd(const e2e::TempFolder& folder, const std::string& container, std::vector<std::string> arguments,
               bool stopWhenMade) {
    const std::string runner = std::string(SWAPEM_BIN_DIR) + "/runner";
    const std::string out = folder.File("out.txt"), log = folder.File("log.txt"), debug = folder.File("debug.txt");
    const std::string save = folder.File("save");
    std::vector<std::string> all = {runner, "-noerrors", "-game", container, "-output", log, "-debugoutput", debug};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t child = fork();
    if (child == 0) {
        FILE* f = std::freopen(out.c_str(), "w", stdout);
        if (f == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("XDG_DATA_HOME", save.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(runner.c_str(), argv.data());
        _exit(127);
    }
    Ended r;
    if (child < 0) return r;
    bool stopped = !stopWhenMade;
    int status = 0;
    // A bound far beyond any of these runs, so that a run that never ends shows as a failure.
    for (int k = 0; k < e2e::kRunLimitSeconds * 100; ++k) {
        if (waitpid(child, &status, WNOHANG) == child) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (!stopped && e2e::ReadFile(debug).find("made") != std::string::npos) {
            kill(child, SIGTERM);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r.status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    r.said = e2e::ReadFile(out) + "\n--- log\n" + e2e::ReadFile(log) + "\n--- debug\n" + e2e::ReadFile(debug);
    return r;
}

TEST(ProcessEndE2E, EveryEndAfterThingsWereMadeEndsWithItsStatusAndReadsNothingGivenBack) {
    const std::string fails = "push.s 0\nconv.s.v\npushi 99\nconv.i.v\nsub.v.v\npopz.v\n";  // "..." - 99
    const std::string ends = "call game_end 0\npopz.v\n";
    // show_error(text, true): the run stops at the end of the frame.
    const std::string fatal = "pushi 1\nconv.i.v\npush.s 0\nconv.s.v\ncall show_error 2\npopz.v\n";
    const struct {
        const char* name;
        gamedata::GameData game;
        std::vector<std::string> arguments;
        bool stopWhenMade;
        int status;
        const char* said;  // what the run said on the way (its debug console, log or output)
    } cases[] = {
        {"a runtime error", MakerGame(fails), {}, false, 1, "ERROR in"},
        {"game_end", MakerGame(ends), {}, false, 0, "made"},
        {"a fatal error", MakerGame(fatal), {}, false, 0, "FATAL ERROR"},
        {"SIGTERM while running", MakerGame(""), {}, true, 128 + SIGTERM, "made"},
        {"headless, after the room's creation code", MakerGame(""), {"-headless"}, false, 0, "made"},
        {"a runtime error in the create event", MakerGame("", fails), {}, false, 1, "ERROR in"},
        {"a load that names a missing function", MakerGame("", "call no_such_function 0\npopz.v\n"), {}, false, 1,
         "Unable to find function no_such_function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        ASSERT_TRUE(e2e::Write(folder.File("end.ogg"), Tone()));
        ASSERT_TRUE(e2e::Write(folder.File("end.win"), gamedata::WriteContainer(c.game)));
        const Ended r = RunToEnd(folder, folder.File("end.win"), c.arguments, c.stopWhenMade);
        EXPECT_EQ(r.status, c.status) << r.said;
        EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
        EXPECT_EQ(r.said.find("Sanitizer"), std::string::npos) << r.said;
        EXPECT_EQ(r.said.find("runtime error:"), std::string::npos) << r.said;
    }
}

// A game file that is not there, or not a game: nothing is loaded and the status is 1.
TEST(ProcessEndE2E, AFailedLoadEndsWithStatusOneAndNoReport) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
    } cases[] = {
        {"missing", {}},
        {"not a container", std::vector<uint8_t>(64, 'x')},
        {"cut short", [] {
             std::vector<uint8_t> bytes = gamedata::WriteContainer(MakerGame(""));
             bytes.resize(bytes.size() / 2);
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(e2e::Write(folder.File("end.win"), c.bytes));
        }
        const Ended r = RunToEnd(folder, folder.File("end.win"), {"-headless"}, false);
        EXPECT_EQ(r.status, 1) << r.said;
        EXPECT_EQ(r.said.find("Sanitizer"), std::string::npos) << r.said;
        EXPECT_EQ(r.said.find("runtime error:"), std::string::npos) << r.said;
    }
}

}  // namespace
