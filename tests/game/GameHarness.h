// The game, run headless inside a test: the real runner and the game's compiled code, started from
// a folder of the test's own (the container, lang.data, a save area with the test's settings.ini
// and stats.ini) under a clock that steps by a fixed frame time. The sound goes to a loopback device
// that each step mixes for its own time, so a sound lasts the same number of steps on any machine.
//
//   game_test::Options options;
//   options.settingsIni = "[audio]\nsound_fx=\"0\"\n";
//   game_test::GameHarness game(options);
//   ASSERT_TRUE(game.Start());          // runs room_init: obj_main_init's Create, the creation code
//   game.Step(2);
//   EXPECT_EQ(game.Room(), ksl::room_advertise_self);
//   EXPECT_EQ(game.Global("sound_fx").Real(), 0);
//
// One game runs at a time in a process. Fixture built-ins stand in front of the runner's own for the
// display (its size is the test's choice: the offscreen driver has one display of its own) and
// record what the game asks of the application surface and the GUI size; they hand the call on to
// the runner's built-in when it has one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ksl/Ksl_Frame.h"
#include "support/Test_Picture.h"
#include "support/TextFile.h"
#include "game/ksl/Ksl_Value.h"

class CInstance;

namespace game_test {

struct Options {
    // lang.data beside the game: the generated file of the build, the given text, or none.
    enum class Lang { Generated, Given, Missing };
    Lang lang = Lang::Generated;
    std::string langText;
    std::optional<std::string> settingsIni;  // written into the save area when given
    std::optional<std::string> statsIni;
    bool music = false;                       // the streamed music files beside the game (the build's own)
    std::string locale = "en_GB.UTF-8";       // LANG of the process (LC_ALL and LC_MESSAGES are cleared)
    int64_t stepMicros = 16666;               // time between the starts of two steps (the runner's 60 a second)
    uint32_t seed = 12345;                    // the random seed after start-up's randomize
    int32_t displayWidth = 1920, displayHeight = 1080;
    std::string failingBuiltin;               // a built-in that raises a runtime error when called
    // Built-ins whose calls are written into the call log (at most twelve; each is still performed).
    std::vector<std::string> loggedBuiltins;
};

// A picture read back from the device: words 0xAARRGGBB, rows from the top.
using test_picture::Picture;

class GameHarness {
public:
    explicit GameHarness(Options options = {});
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Starts the runner on the game: afterwards room_init is running (its instance's Create and the
    // room's creation code have run). False when the start-up failed.
    bool Start();
    // Runs frames at the fixed step time, each followed by that time's sound.
    void Step(int32_t frames = 1);
    void SetStepMicros(int64_t micros) { options_.stepMicros = micros; }
    // Goes to a room (as room_goto would) and runs the frame that enters it.
    void GotoRoom(int32_t room);

    int32_t Room() const;
    int32_t PendingRoom() const;

    // Variables by name: the game's globals; an instance's own variables or its built-in ones.
    ksl::Value Global(const std::string& name) const;
    void SetGlobal(const std::string& name, const ksl::Value& value);
    CInstance* Instance(const std::string& object, int32_t n = 0) const;
    int32_t InstanceCount(const std::string& object) const;
    ksl::Value Get(CInstance* instance, const std::string& name) const;
    void Set(CInstance* instance, const std::string& name, const ksl::Value& value);

    // Input, as the window hands it over (positions in window pixels; button 1 left, 2 right, 3 middle).
    void KeyDown(int32_t key);
    void KeyUp(int32_t key);
    void MouseMove(int32_t x, int32_t y);
    void MouseDown(int32_t button);
    void MouseUp(int32_t button);
    // One notch of the mouse wheel, up (away from the user) or down.
    void MouseWheel(bool up);
    // The mouse at the window pixel where the drawing pass shows a point of the room (found from the
    // views, the application surface and its bars, or the GUI transform when the game draws the
    // surface itself; never from the runner's mouse mapping).
    void PointAtRoom(double x, double y);
    // A touch: pointer 1 and up (pointer 0 is the mouse).
    void TouchDown(int32_t pointer, int32_t x, int32_t y);
    void TouchUp(int32_t pointer);
    // A left click at a point of the room: the mouse moved there (PointAtRoom), a step, the press, a
    // step, the release, a step. A button acts in the step after this.
    void ClickAtRoom(double x, double y);

    // Calls a built-in of the runner with the game's instance of room 0 as neither self nor other.
    ksl::Value Call(const std::string& builtin, std::initializer_list<ksl::Value> arguments = {});
    // Runs one of the game's scripts with an instance as self and other; its result.
    ksl::Value CallScript(const std::string& script, CInstance* self, std::initializer_list<ksl::Value> arguments = {});
    // Seeds the runner's random numbers again.
    void Seed(uint32_t seed);
    // The harness acting for another part of the game: `function` runs in place of the game's
    // script of that name while that script is still unwritten. False, and nothing changed, when
    // the game has its own. The game's rows are put back when the harness goes.
    bool ActFor(const std::string& script, ksl::ScriptFn function);
    // The same for an event handler, by its frame name ("ksl_Object_obj_block_Alarm_0").
    bool ActForEvent(const std::string& frameName, TCompiledCode function);
    // Acts for the effects' particle systems while their code is unwritten: the four systems that
    // start-up makes (made at once when the game has started) and the one of each burst
    // (obj_particle_explode's Create), which the pause and the end of a match stop and start.
    void ActForParticleSystems();

    // How many times the game asked audio_play_sound for this sound asset since the start (the
    // request is recorded, then handed on to the runner).
    int32_t SoundRequests(int32_t sound) const;

    // The calls of the logged built-ins so far, one "name(argument, ...)" each (texts in quotes, reals
    // as ValueText writes them); Clear empties it.
    const std::vector<std::string>& CallLog() const;
    void ClearCallLog();
    // The pixels of a surface as the device holds them (empty when there is no such surface).
    Picture ReadSurface(double surface) const;

    // Every global as "name = value" lines, in slot order.
    std::string DumpGlobals() const;
    // The board of room_game: 17 rows of 30 cells, one character a piece ('A' an arrow, 'a' a pink
    // arrow, 'K' a black arrow, 'B' a stone block, 'M' a top metal block, '1' to '5' bonus tiles,
    // 'T' a teleport, 'P' a power bonus, '#' a grill cell, balls and creators by colour); "no board"
    // elsewhere.
    std::string DumpBoard() const;

    // What the game asked of the application surface and the GUI (0 x 0 when it asked nothing).
    double SurfaceWidth() const;
    double SurfaceHeight() const;
    double GuiWidth() const;
    double GuiHeight() const;

    // The debug console so far, and the folders of this run.
    std::string Log() const;
    std::string ErrorLog() const;
    const std::string& Folder() const { return folder_; }
    std::string SaveFolder() const;

private:
    Options options_;
    std::string folder_;
    bool started_ = false;
    bool ownsDevice_ = false;  // the loopback device the steps mix
    std::vector<std::pair<int32_t, TCompiledCode>> actedFor_;  // rows and the game's functions
};

// Helpers the game's test files share.
//
// The harness of the suite running now: a suite makes it in SetUpTestSuite and deletes it in
// TearDownTestSuite (suites run one after another, so one pointer serves them all).
extern GameHarness* g_Game;
inline GameHarness& Game() { return *g_Game; }
// A suite that shares one game: its SetUpTestSuite calls StartSuiteGame, which starts the game and
// runs the start room's first step; the game is deleted when the suite ends.
class GameSuite : public ::testing::Test {
protected:
    static void StartSuiteGame(Options options = {});
    static void TearDownTestSuite();
};
// Enters room_game afresh with whatever it made put aside (every instance deactivated but the frame
// factor's control and the objects kept), so that a test stands alone on an empty board.
void EnterEmptyMatchRoom(GameHarness& game, std::initializer_list<int32_t> keep = {});
// A new instance of the object at the point, made directly (no Create event is run by the caller).
CInstance* Make(const char* object, double x, double y);
// A new instance at (0, 0) made the way the game's code makes one (instance_create, its Create event).
CInstance* MakeInstance(GameHarness& game, const char* object);
// A real-valued variable of the instance in the suite's game.
double Num(CInstance* instance, const char* name);
// Steps left on the instance's alarm n.
double Alarm(CInstance* instance, int32_t n);
// The whole file as bytes ("" when it cannot be read).
using test_text::ReadFile;

// Text of a value as the dump writes it: a real with up to 10 significant digits, a string in
// quotes, "undefined", or "unset" for a slot never written.
std::string ValueText(const ksl::Value& value);

}  // namespace game_test
