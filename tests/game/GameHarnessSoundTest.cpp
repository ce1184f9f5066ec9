// The harness's sound keeps the steps' time: a sound lasts the steps its length gives, however long
// the steps take in real time (the game asks whether its sounds still play, so a sound that ended by
// the wall clock would change what the game does on a slow or busy machine).
#include <unistd.h>

#include <cmath>

#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"

namespace {

using game_test::Game;
using game_test::GameHarness;
using game_test::Options;

class HarnessSound : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() {
        Options options;
        options.music = true;
        StartSuiteGame(options);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(game_test::EnterEmptyMatchRoom(Game()));
        Game().Call("audio_stop_all");
        Game().Step();
    }
    static bool Playing(double voice) { return Game().Call("audio_is_playing", {voice}).Real() != 0; }
    // Steps run until the voice no longer plays (at most `limit`), with a real-time pause before each.
    static int32_t StepsUntilSilent(double voice, int32_t limit, useconds_t pause = 0) {
        int32_t steps = 0;
        for (; steps < limit && Playing(voice); ++steps) {
            if (pause > 0) usleep(pause);
            Game().Step();
        }
        return steps;
    }
};

TEST_F(HarnessSound, AnEffectLastsTheStepsOfItsLengthHoweverLongTheStepsTake) {
    GameHarness& game = Game();
    // The longest of the effects (WAVE data in the container: 6 to 25).
    int32_t sound = -1;
    double length = 0;
    for (int32_t s = 6; s < 26; ++s)
        if (const double l = game.Call("audio_sound_length", {s}).Real(); l > length) sound = s, length = l;
    ASSERT_GT(length, 0.1);
    // The frames the steps have mixed reach the sound's own at this step.
    const int32_t steps = static_cast<int32_t>(std::ceil(length * 1e6 / 16666.0));

    const double first = game.Call("audio_play_sound", {sound, 10, 0}).Real();
    usleep(static_cast<useconds_t>(length * 1e6) + 200000);  // longer than the sound, and no step
    EXPECT_TRUE(Playing(first));
    const int32_t fast = StepsUntilSilent(first, 10 * steps);
    const double second = game.Call("audio_play_sound", {sound, 10, 0}).Real();
    const int32_t slow = StepsUntilSilent(second, 10 * steps, 20000);  // each step slower than its time
    EXPECT_EQ(fast, slow);
    EXPECT_GE(fast, steps);
    // The step after the one that mixed its end sees it stopped.
    EXPECT_LE(fast, steps + 1) << "sound " << sound << " of " << length << " s";
}

TEST_F(HarnessSound, AStreamedTrackEndsAfterTheStepsOfWhatIsLeftOfIt) {
    GameHarness& game = Game();
    const double voice = game.Call("audio_play_sound", {ksl::snd_music_track_01, 10, 0}).Real();
    game.Step();  // the stream opens
    const double length = game.Call("audio_sound_length", {voice}).Real();
    ASSERT_GT(length, 1.0);
    game.Call("audio_sound_set_track_position", {voice, length - 0.5});
    usleep(800000);  // longer than what is left of it, and no step
    EXPECT_TRUE(Playing(voice));
    // Half a second is 30 steps; the stream's end is seen by the step after the one that mixed it,
    // and the voice goes at the tick after that.
    const int32_t steps = StepsUntilSilent(voice, 600);
    EXPECT_GE(steps, 30);
    EXPECT_LE(steps, 33);
}

}  // namespace
