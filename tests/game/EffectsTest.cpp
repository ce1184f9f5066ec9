// The game's effects through the harness: the particle families (where their particles are born,
// how many, and how the effect objects burst, circle and drain), and the music and sound scripts
// with OpenAL's null device (the audio calls read back from the call log).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/Code_Variable.h"
#include "world/Particle_Main.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"
#include "world/Run_Commands.h"

namespace {

using game_test::GameHarness;
using game_test::Game;
using game_test::Make;
using game_test::Options;

// Compares whole entries, so the arguments must match to the last character. Find below matches on
// the beginning of an entry only, which suits calls whose later arguments are not known
// beforehand.
int32_t Count(const std::vector<std::string>& log, const std::string& call) {
    return int32_t(std::count(log.begin(), log.end(), call));
}
// Position of the first entry starting with the text, or -1.
int32_t Find(const std::vector<std::string>& log, const std::string& start, size_t from = 0) {
    // Asking rfind to search at position 0 makes this a plain prefix test, with no scan through
    // the rest of the entry. A `from` at or past the end skips the loop and gives -1.
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].rfind(start, 0) == 0) return int32_t(i);
    return -1;
}

// The menu music needs a game of its own: it starts six seconds after the start room.
TEST(MenuMusic, StartsAtStep360LoopedWithAFifteenSecondFade) {
    Options options;
    options.loggedBuiltins = {"audio_play_sound", "audio_sound_gain"};
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.SetGlobal("music_fx", 1);
    int32_t step = 0;
    // The short prefix stops the loop at the first start of sound 5, whatever its other arguments.
    // At 60 steps a second, six seconds are 360 steps; the limit of 400 turns music that never
    // starts into a failed assertion instead of an endless loop.
    while (step < 400 && Find(game.CallLog(), "audio_play_sound(5,") < 0) {
        game.Step();
        ++step;
    }
    ASSERT_EQ(step, 360) << game.Log();
    const std::vector<std::string>& log = game.CallLog();
    // The full text now checks the priority of 10 and the loop flag of 1, which the loop above
    // left open.
    const int32_t start = Find(log, "audio_play_sound(5, 10, 1)");
    ASSERT_GE(start, 0);
    // The two gain calls are read at start + 1 and start + 2, so the log needs at least start + 3
    // entries. Only their tails are compared, because the voice number in front is not known here:
    // first gain 0 at once, then a rise to 0.45 over 15000 ms.
    ASSERT_GE(log.size(), size_t(start) + 3);
    EXPECT_NE(log[size_t(start) + 1].find(", 0, 0)"), std::string::npos) << log[size_t(start) + 1];
    EXPECT_NE(log[size_t(start) + 2].find(", 0.45, 15000)"), std::string::npos) << log[size_t(start) + 2];
}

// One game serves the rest (each test enters room_game afresh, on an empty board).
class Effects : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() {
        Options options;
        // part_emitter_burst is logged for BurstsOf, which recognises an explosion's bursts by
        // that call. The audio names serve the music and sound tests, some of which compare the
        // complete log, so another name here could change what they see.
        options.loggedBuiltins = {"audio_play_sound", "audio_sound_gain", "audio_stop_sound", "part_emitter_burst"};
        options.music = true;
        StartSuiteGame(options);
    }
    // The game is shared, so globals, particles and voices left by one test would reach the next.
    // The log is emptied last, which drops whatever entering the room and this preparation wrote
    // to it.
    void SetUp() override {
        GameHarness& game = Game();
        ASSERT_NO_FATAL_FAILURE(game_test::EnterEmptyMatchRoom(game));
        game.SetGlobal("sound_fx", 1);
        game.SetGlobal("music_fx", 1);
        game.SetGlobal("game_status", "PLAY");
        game.SetGlobal("music_gameover_off", 0);
        game.SetGlobal("music_off_switch", 0);
        // These four systems are held in globals and can outlive a test's instances. Particles
        // left in them would upset the exact counts below, such as 5 or 9.
        for (const char* system : {"ps_mega", "particle_sys_powerball", "particle_sys_teleport", "particle_sys_running"})
            game.Call("part_particles_clear", {game.Global(system)});
        game.Call("audio_stop_all");
        game.ClearCallLog();
    }
};

// An instance that does nothing of its own, to run scripts as.
CInstance* Holder(double x, double y) { return Make("obj_shadows_control", x, y); }

// Gives the system's own list, not a copy, so a later call shows particles added or cleared since.
// The global must hold the id of an existing system, as the result of the lookup is used directly.
const std::vector<SParticle>& Particles(const char* global) {
    return ParticleSystem_Get(int32_t(Game().Global(global).Real()))->particles;
}

TEST_F(Effects, SquareStreamsAndTheCollectorBurstPlaceTheirParticlesInTheirShapes) {
    GameHarness& game = Game();
    CInstance* self = Holder(300, 200);
    game.CallScript("script_part_megapower_square_stream", self);
    ASSERT_EQ(Particles("ps_mega").size(), 5u);
    for (const SParticle& p : Particles("ps_mega")) {
        // Measured from the holder at (300, 200), births lie from 4 up to but not including 52
        // pixels along each axis. In a 56-pixel cell that leaves a margin of 4 on both sides.
        EXPECT_GE(p.x, 304);
        EXPECT_LT(p.x, 352);
        EXPECT_GE(p.y, 204);
        EXPECT_LT(p.y, 252);
        EXPECT_EQ(p.type, int32_t(game.Global("pt_mega4").Real()));
    }
    // Without this the five stream particles would still be in the system and the burst would
    // count 205.
    game.Call("part_particles_clear", {game.Global("ps_mega")});
    game.CallScript("script_part_megapower_collector_burst", self);
    ASSERT_EQ(Particles("ps_mega").size(), 200u);
    double widest = 0;
    for (const SParticle& p : Particles("ps_mega")) {
        // The burst is centred 28 pixels right of and below the holder, at (328, 228), and reaches
        // 27 pixels each way. The extra 0.001 leaves room for rounding.
        EXPECT_LE(std::fabs(p.x - 328), 27.001);
        EXPECT_LE(std::fabs(p.y - 228), 27.001);
        widest = std::max(widest, double(std::fabs(p.x - 328)));
    }
    EXPECT_GT(widest, 10);  // a cloud, not a point
    game.Call("part_particles_clear", {game.Global("ps_mega")});
    // A large stream takes its count as a whole number.
    game.CallScript("script_part_megapower_large_stream_xy", self, {500, 400, 180, 2.9});
    // 2.9 is cut down to 2; rounding to the nearest would give 3.
    ASSERT_EQ(Particles("ps_mega").size(), 2u);
    // The third argument is the full width of the region, so 180 allows 90 pixels on either side
    // of x = 500.
    for (const SParticle& p : Particles("ps_mega")) EXPECT_LE(std::fabs(p.x - 500), 90);
    // The system is deliberately not cleared first: a count of 0 must add nothing, so the two
    // particles from the previous call are still the whole content.
    game.CallScript("script_part_megapower_large_stream_xy", self, {500, 400, 180, 0});
    EXPECT_EQ(Particles("ps_mega").size(), 2u);
}

TEST_F(Effects, PowerballAndPowerBarStreamsMakeThreeGroupsInTheirBoxes) {
    GameHarness& game = Game();
    CInstance* self = Holder(400, 300);
    game.CallScript("script_part_powerball_stream_green", self, {3});
    ASSERT_EQ(Particles("particle_sys_powerball").size(), 9u);
    // Relies on the list keeping birth order: with 3 particles to a group, indices 0 to 2, 3 to 5
    // and 6 to 8 belong together. The first of each group gives the x the others must share.
    for (size_t group = 0; group < 3; ++group)
        for (size_t k = 0; k < 3; ++k) {
            const SParticle& p = Particles("particle_sys_powerball")[group * 3 + k];
            EXPECT_EQ(p.x, Particles("particle_sys_powerball")[group * 3].x);  // born at the group's point
            EXPECT_LE(std::fabs(p.x - 400), 28);
            EXPECT_LE(std::fabs(p.y - 300), 28);
            EXPECT_EQ(p.type, int32_t(game.Global("particle_pwb_green").Real()));
        }
    game.Call("part_particles_clear", {game.Global("particle_sys_powerball")});
    game.CallScript("script_part_power_bar_stream_red_xy", self, {100, 50, 10});
    // The argument 10 is the size of one group, and three groups make 30. The box around (100, 50)
    // is narrow and tall: 5 pixels to each side and 18 up and down.
    ASSERT_EQ(Particles("particle_sys_powerball").size(), 30u);
    for (const SParticle& p : Particles("particle_sys_powerball")) {
        EXPECT_GE(p.x, 95);
        EXPECT_LE(p.x, 105);
        EXPECT_GE(p.y, 32);
        EXPECT_LE(p.y, 68);
        EXPECT_EQ(p.type, int32_t(game.Global("particle_pwb_red").Real()));
    }
    // The running stream has its own system, so the 30 power bar particles need no clearing before
    // this count.
    game.CallScript("script_part_running_stream", self, {3});
    ASSERT_EQ(Particles("particle_sys_running").size(), 3u);
    for (const SParticle& p : Particles("particle_sys_running")) {
        EXPECT_LE(std::fabs(p.x - 400), 10);
        EXPECT_LE(std::fabs(p.y - 300), 30);
    }
}

TEST_F(Effects, TypesAreScaledByTheFrameFactorWhenTheyEmit) {
    GameHarness& game = Game();
    CInstance* self = Holder(100, 100);
    game.SetGlobal("delta", 2);
    game.CallScript("script_part_teleport_stream", self);
    // The pointer is kept and read again after the later configuration, so the same type object
    // must be changed in place, not replaced.
    const CParticleType* haze = ParticleType_Get(int32_t(game.Global("particle_teleport").Real()));
    ASSERT_NE(haze, nullptr);
    // Speeds grow and lifetimes shrink with the factor: at 2 the minimum speed is 0.075 x 2 = 0.15
    // and the maximum life 40 / 2 = 20, so a particle covers a similar distance in fewer steps.
    EXPECT_FLOAT_EQ(haze->speedMin, 0.15f);
    EXPECT_EQ(haze->lifeMin, 7);
    EXPECT_EQ(haze->lifeMax, 20);
    game.CallScript("script_part_megapower_collector_config_delta", self);
    const CParticleType* collector = ParticleType_Get(int32_t(game.Global("pt_mega3").Real()));
    EXPECT_FLOAT_EQ(collector->speedMin, 6);
    EXPECT_FLOAT_EQ(collector->speedMax, 12);
    EXPECT_FLOAT_EQ(collector->speedIncrease, -0.1f);
    EXPECT_EQ(collector->lifeMin, 5);
    EXPECT_EQ(collector->lifeMax, 40);
    game.SetGlobal("delta", 1);
    game.CallScript("script_part_teleport_config_delta", self);
    // Going back to factor 1 restores 0.075 and 40, which shows that scaling starts from fixed
    // base values each time. If it built on the current values, the 0.15 would remain.
    EXPECT_FLOAT_EQ(haze->speedMin, 0.075f);
    EXPECT_EQ(haze->lifeMax, 40);
}

// Steps until the explosion has gone, counting the bursts its emitter still made.
int32_t BurstsOf(CInstance* burst) {
    GameHarness& game = Game();
    // Both ids are read while the instance exists; once it is destroyed they are the only way left
    // to ask about its system.
    const int32_t system = int32_t(game.Get(burst, "particle_sys_explode").Real());
    const int32_t emitter = int32_t(game.Get(burst, "emitter1").Real());
    int32_t bursts = 0;
    for (int32_t step = 0; step < 200 && game.InstanceCount("obj_particle_explode") > 0; ++step) {
        // Emptying the log before each step ties a burst found afterwards to that step, so one
        // step adds at most one to the count.
        game.ClearCallLog();
        game.Step();
        const CParticleSystem* ps = ParticleSystem_Get(system);
        // The order matters: the system may have been freed during the step, and the emitter's
        // index must be in range before its entry is read. A burst logged in a step that also
        // removed the emitter is not counted.
        const bool live = ps != nullptr && size_t(emitter) < ps->emitters.size() && ps->emitters[size_t(emitter)].exists;
        if (live && Find(game.CallLog(), "part_emitter_burst(") >= 0) ++bursts;
    }
    EXPECT_EQ(game.InstanceCount("obj_particle_explode"), 0);
    EXPECT_EQ(ParticleSystem_Get(system), nullptr);  // its Destroy freed the system
    return bursts;
}

TEST_F(Effects, AnExplosionBurstsNineTimesAtFrameFactorOneAndFourAtTwo) {
    GameHarness& game = Game();
    for (auto [delta, bursts] : {std::pair{1.0, 9}, std::pair{2.0, 4}}) {
        game.SetGlobal("delta", delta);
        CInstance* ball = Holder(500, 500);
        game.Set(ball, "color_mode", "ball_red");
        game.CallScript("script_ball_creates_particle_win", ball);
        // Finding the right explosion in the second pass depends on the first being gone, which
        // BurstsOf checks before it returns.
        CInstance* burst = game.Instance("obj_particle_explode");
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(game.Get(burst, "part_quantity").Real(), 200);
        EXPECT_EQ(game.Get(burst, "part_shape").Real(), ksl::spr_pt_shape_sphere);
        game.Step();  // Alarm 1: the kind's colours
        EXPECT_EQ(game.Get(burst, "color3").Real(), game.Global("col_particle_ball_red_3").Real());
        EXPECT_EQ(game.Get(burst, "particle_enabled").Real(), 1);
        EXPECT_EQ(BurstsOf(burst) + 1, bursts) << "delta " << delta;  // the first burst was in that step
    }
}

TEST_F(Effects, ColourKindsAreMatchedExactly) {
    GameHarness& game = Game();
    CInstance* self = Holder(0, 0);
    for (const char* mode : {"Stone_block", "stone block", ""}) {
        // -7 is a marker. If a near miss such as a capital S, or a space in place of the
        // underscore, were accepted, the script would overwrite it with a colour.
        game.Set(self, "color1", -7);
        game.Set(self, "color_mode", mode);
        game.CallScript("script_particle_explode_config_colors", self);
        EXPECT_EQ(game.Get(self, "color1").Real(), -7) << mode;
    }
    game.Set(self, "color_mode", "arrow_pink");
    game.CallScript("script_particle_explode_config_colors", self);
    EXPECT_EQ(game.Get(self, "color2").Real(), game.Global("col_particle_arrow_pink_2").Real());
}

TEST_F(Effects, AWinningBallGetsEighteenEmittersThatCircleStopAndDrain) {
    GameHarness& game = Game();
    CInstance* ball = Holder(0, 0);
    game.Set(ball, "color_mode", "ball_green");
    game.CallScript("script_part_ball_winner_create_object", ball, {364, 476});
    ASSERT_EQ(game.InstanceCount("obj_win_rotating_particle_emitter"), 18);
    std::vector<double> places;
    // The order in which instances are found is not assumed: the places are gathered here and
    // sorted before they are compared.
    for (int32_t i = 0; i < 18; ++i) {
        CInstance* e = game.Instance("obj_win_rotating_particle_emitter", i);
        places.push_back(game.Get(e, "rot_place").Real());
        EXPECT_EQ(game.Get(e, "rot_center_x").Real(), 364);
        // The numbering shifts by one: the emitter's first colour is the kind's second, and its
        // second colour the kind's third.
        EXPECT_EQ(game.Get(e, "part_color1").Real(), game.Global("col_particle_ball_green_2").Real());
        EXPECT_EQ(game.Get(e, "part_color2").Real(), game.Global("col_particle_ball_green_3").Real());
    }
    std::sort(places.begin(), places.end());
    // Eighteen places 20 degrees apart close the circle: 0, 20 and so on up to 340, with none
    // missing or doubled.
    for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(places[size_t(i)], i * 20);
    // It sprays from the next step until alarm 2 (20 steps): 19 times 5 sparks, on its 15-pixel circle.
    CInstance* first = game.Instance("obj_win_rotating_particle_emitter", 0);
    const int32_t system = int32_t(game.Get(first, "particle_sys_ball_winner").Real());
    // Step 25 lies past alarm 2 at step 20 but well before the emitters go, so spraying has
    // stopped while the system still exists to be examined.
    game.Step(25);
    const CParticleSystem* ps = ParticleSystem_Get(system);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(game.Get(first, "active").Real(), 0);
    EXPECT_FALSE(ps->automaticDraw);  // its Draw End draws it
    EXPECT_NEAR(std::hypot(game.Get(first, "x").Real() - 364, game.Get(first, "y").Real() - 476), 15, 1e-3);
    int32_t steps = 25;
    while (steps < 600 && game.InstanceCount("obj_win_rotating_particle_emitter") > 0) {
        game.Step();
        ++steps;
    }
    EXPECT_EQ(game.InstanceCount("obj_win_rotating_particle_emitter"), 0);
    // 20 steps to alarm 2 plus 3 x 60 steps of waiting give the lower bound of 200. The count
    // started at 25 to include the steps already taken.
    EXPECT_GE(steps, 200);  // waits three seconds after alarm 2
    EXPECT_EQ(ParticleSystem_Get(system), nullptr);
}

TEST_F(Effects, APowerSpinnerSpiralsInFromFiftyToTwentyFiveInFortySteps) {
    GameHarness& game = Game();
    CInstance* ball = Holder(0, 0);
    game.Set(ball, "part_color1", 255);
    game.Set(ball, "part_color2", 65280);
    game.CallScript("script_part_power_spinner_place", ball, {300, 300});
    ASSERT_EQ(game.InstanceCount("obj_powerspinner_rotating_particle_emitter"), 2);
    CInstance* a = game.Instance("obj_powerspinner_rotating_particle_emitter", 0);
    CInstance* b = game.Instance("obj_powerspinner_rotating_particle_emitter", 1);
    // The sum is the same whichever of the two is found first, so the check does not depend on
    // instance order.
    EXPECT_EQ(game.Get(a, "rot_place").Real() + game.Get(b, "rot_place").Real(), 180);
    game.Step();  // Alarm 1: its system, and the first turn
    EXPECT_NE(game.Get(a, "particle_sys_powerspinner").Real(), game.Get(b, "particle_sys_powerspinner").Real());
    int32_t active = 1;
    // The count starts at 1 for the turn already made, and it includes the step in which the
    // emitter switches itself off.
    while (active < 100 && game.Get(a, "active").Real() == 1) {
        game.Step();
        ++active;
    }
    EXPECT_EQ(active, 40);  // the 40th turn brings the radius to 25
    EXPECT_NEAR(game.Get(a, "rot_length").Real(), 25, 1e-9);
    EXPECT_NEAR(game.Get(a, "rot_speed").Real(), 30, 1e-9);
}

TEST_F(Effects, CleaningTheScreenEmptiesGlobalAndExplosionSystemsButNotTheEmitters) {
    GameHarness& game = Game();
    CInstance* self = Holder(200, 200);
    game.Set(self, "color_mode", "stone_block");
    game.CallScript("script_part_megapower_square_stream", self);
    game.CallScript("script_part_teleport_stream", self);
    game.CallScript("script_ball_creates_particle", self);
    game.CallScript("script_part_ball_winner_create_object", self, {200, 200});
    game.Step(3);
    CInstance* burst = game.Instance("obj_particle_explode");
    CInstance* winner = game.Instance("obj_win_rotating_particle_emitter");
    ASSERT_NE(burst, nullptr);
    const int32_t burstSystem = int32_t(game.Get(burst, "particle_sys_explode").Real());
    const int32_t winnerSystem = int32_t(game.Get(winner, "particle_sys_ball_winner").Real());
    // Both systems must hold particles before the cleaning, or the checks after it would prove
    // nothing. The three steps above give them time to emit.
    ASSERT_GT(Particle_Count(burstSystem), 0);
    ASSERT_GT(Particle_Count(winnerSystem), 0);
    game.CallScript("script_particles_clean_screen", self);
    EXPECT_EQ(Particles("ps_mega").size(), 0u);
    EXPECT_EQ(Particles("particle_sys_teleport").size(), 0u);
    // Read straight after the script with no step between, so the explosion's emitter has had no
    // chance to fill its system again.
    EXPECT_EQ(Particle_Count(burstSystem), 0);
    EXPECT_GT(Particle_Count(winnerSystem), 0);
}

TEST_F(Effects, TheMatchMusicCyclesFromThePickAndFadesOutAtGameOverForTheMenuMusic) {
    GameHarness& game = Game();
    // The seed makes the pick repeatable, but the checks accept any of the five tracks and work
    // from the one picked.
    game.Seed(777);
    CInstance* control = Make("obj_audio_control", 0, 0);
    const int32_t pick = int32_t(game.Get(control, "music_select").Real());
    ASSERT_GE(pick, 0);
    ASSERT_LE(pick, 4);
    for (int32_t k = 1; k <= 6; ++k) {
        game.ClearCallLog();
        game.Step();
        // The first track played is the one after the pick, and the list wraps at 5. With a pick
        // of 3 the six starts are 4, 0, 1, 2, 3, 4.
        const int32_t track = (pick + k) % 5;
        const std::vector<std::string>& log = game.CallLog();
        const int32_t play = Find(log, "audio_play_sound(" + std::to_string(track) + ", 10, 0)");
        ASSERT_GE(play, 0) << "start " << k << ": " << testing::PrintToString(log);
        ASSERT_GE(log.size(), size_t(play) + 3);
        const std::string voice = game_test::ValueText(game.Global("snd_music_index"));
        EXPECT_EQ(log[size_t(play) + 1], "audio_sound_gain(" + voice + ", 0, 0)");
        EXPECT_EQ(log[size_t(play) + 2], "audio_sound_gain(" + voice + ", 0.45, 2000)");
        EXPECT_EQ(game.Global("current_music_track").Real(), track);
        game.Step();  // still playing: nothing new
        // The log still holds this track's start, so the search begins just behind it; a hit would
        // mean a second start while the voice sounds.
        EXPECT_EQ(Find(game.CallLog(), "audio_play_sound(", size_t(play) + 1), -1);
        // Ending the voice by hand stands for the track running out and lets the next step start
        // the following one.
        game.Call("audio_stop_sound", {game.Global("snd_music_index")});
    }
    // Game over: one two-second fade-out, then the menu music fades in over ten seconds.
    game.Step();
    CInstance* menuMusic = Make("obj_menu_music_control", 0, 0);  // the start-up's own stays put aside
    game.Set(menuMusic, "play_allowed", 1);
    game.SetGlobal("music_gameover_off", 1);
    game.ClearCallLog();
    int32_t steps = 0;
    while (steps < 400 && Find(game.CallLog(), "audio_play_sound(5, 10, 1)") < 0) {
        game.Step();
        ++steps;
    }
    const std::vector<std::string>& log = game.CallLog();
    int32_t fades = 0;
    // Only a fade to silence over 2000 ms matches. A track's own fade-in ends in ", 0.45, 2000)"
    // and its initial silence in ", 0, 0)", so neither is counted.
    for (const std::string& call : log) fades += call.find(", 0, 2000)") != std::string::npos;
    EXPECT_EQ(fades, 1) << testing::PrintToString(log);
    const int32_t menu = Find(log, "audio_play_sound(5, 10, 1)");
    ASSERT_GE(menu, 0) << "no menu music after " << steps << " steps";
    EXPECT_GE(steps, 100);  // after the fade
    EXPECT_EQ(Count(log, "audio_play_sound(0, 10, 0)") + Count(log, "audio_play_sound(1, 10, 0)"), 0);
    ASSERT_GE(log.size(), size_t(menu) + 3);
    EXPECT_NE(log[size_t(menu) + 2].find(", 0.45, 10000)"), std::string::npos) << log[size_t(menu) + 2];
    EXPECT_EQ(game.Global("music_off_switch").Real(), 0);
    // The menu music plays on: the match's control does not fade it out in its turn.
    game.ClearCallLog();
    // 200 steps are longer than the 120 of a two-second fade, so a fade-out begun by the match's
    // control would show in the log.
    game.Step(200);
    EXPECT_EQ(game.CallLog(), std::vector<std::string>{});
    game.Call("audio_stop_all");
}

TEST_F(Effects, FootstepsStartAndStopOnRequestOnlyWithSoundOn) {
    GameHarness& game = Game();
    game.SetGlobal("music_fx", 0);
    Make("obj_audio_control", 0, 0);
    // The global carries both request and state: 1 asks for footsteps and becomes 2 once they
    // play, 3 asks for them to stop and becomes 0.
    game.SetGlobal("snd_walking_play", 1);
    game.Step();
    EXPECT_EQ(game.Global("snd_walking_play").Real(), 2);
    EXPECT_GE(Find(game.CallLog(), "audio_play_sound(13, 10, 1)"), 0);
    EXPECT_EQ(Find(game.CallLog(), "audio_play_sound(0,"), -1);  // music off
    game.SetGlobal("snd_walking_play", 3);
    game.Step();
    EXPECT_EQ(game.Global("snd_walking_play").Real(), 0);
    game.SetGlobal("sound_fx", 0);
    game.SetGlobal("snd_walking_play", 1);
    game.Step(2);
    // With sound off the request is neither carried out nor dropped; it stays at 1.
    EXPECT_EQ(game.Global("snd_walking_play").Real(), 1);
}

TEST_F(Effects, StopAllSoundsStopsTheEffectsInOrderThenTheMusicVoice) {
    GameHarness& game = Game();
    game.SetGlobal("snd_music_index", 4242);
    game.CallScript("script_stop_all_sounds", Holder(0, 0));
    // The whole log is compared, so an added, missing or reordered stop fails. Sound 16 is not
    // among those stopped, and the last entry comes from the global set above.
    const std::vector<std::string> expected = {
        "audio_stop_sound(6)",  "audio_stop_sound(7)",  "audio_stop_sound(8)",  "audio_stop_sound(9)",
        "audio_stop_sound(10)", "audio_stop_sound(11)", "audio_stop_sound(12)", "audio_stop_sound(13)",
        "audio_stop_sound(14)", "audio_stop_sound(15)", "audio_stop_sound(17)", "audio_stop_sound(18)",
        "audio_stop_sound(19)", "audio_stop_sound(4242)"};
    EXPECT_EQ(game.CallLog(), expected);
}

TEST_F(Effects, TheImpactSoundPlaysOnlyWithSoundOnAndNotOverItself) {
    GameHarness& game = Game();
    CInstance* ball = Holder(0, 0);
    // The game is shared, so requests are measured against this starting count and not against
    // zero.
    const int32_t before = game.SoundRequests(ksl::snd_impact);
    game.SetGlobal("sound_fx", 0);
    game.CallScript("script_snd_play_impact", ball);
    EXPECT_EQ(game.SoundRequests(ksl::snd_impact), before);
    game.SetGlobal("sound_fx", 1);
    game.CallScript("script_snd_play_impact", ball);
    game.CallScript("script_snd_play_impact", ball);  // the first still sounds
    EXPECT_EQ(game.SoundRequests(ksl::snd_impact), before + 1);
}

TEST_F(Effects, ShakesJoltViewZeroAndTheLastToEndLeavesItAtTheOrigin) {
    GameHarness& game = Game();
    Make("obj_shake", 500, 500);
    game.Step(10);
    Make("obj_shake", 600, 500);  // a second explosion while the first shakes
    bool moved = false;
    int32_t steps = 0;
    while (steps < 100 && game.InstanceCount("obj_shake") > 0) {
        game.Step();
        ++steps;
        const RoomView& view = g_RunRoom->views[0];
        EXPECT_LE(std::fabs(view.x), 4);
        EXPECT_LE(std::fabs(view.y), 4);
        // Remembers any displacement seen, since a single step may happen to leave the view at the
        // origin.
        moved = moved || view.x != 0 || view.y != 0;
        // The first shake had a lead of 10 steps, so here it is 30 steps old and gone, while the
        // second is 20 steps old and has 10 left.
        if (steps == 20) {  // the first has ended, the second shakes on
            EXPECT_EQ(game.InstanceCount("obj_shake"), 1);
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(steps, 30);  // half a second after the second one's creation
    EXPECT_EQ(g_RunRoom->views[0].x, 0);
    EXPECT_EQ(g_RunRoom->views[0].y, 0);
}

}  // namespace
