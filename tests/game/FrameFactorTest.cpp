// The frame-time factor and the click service, run through the harness at chosen step times.
#include <gtest/gtest.h>

#include <vector>

#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"

namespace {

using game_test::GameHarness;
using game_test::Options;

std::vector<double> DeltaOver(GameHarness& game, int steps) {
    std::vector<double> seen;
    for (int i = 0; i < steps; ++i) {
        game.Step();
        seen.push_back(game.Global("delta").Real());
    }
    return seen;
}

TEST(FrameFactor, FollowsTheSlowestOfFourStepsWithinOneAndTwoAndStartsEveryRoomAtOne) {
    GameHarness game;
    ASSERT_TRUE(game.Start());
    EXPECT_EQ(DeltaOver(game, 6), std::vector<double>(6, 1.0));  // 60 steps a second

    game.SetStepMicros(25'000);  // 1.5 sixtieths
    game.GotoRoom(ksl::room_menu);
    EXPECT_EQ(game.Global("delta").Real(), 1);
    EXPECT_EQ(DeltaOver(game, 5), (std::vector<double>{1, 1, 1, 1.5, 1.5}));
    game.GotoRoom(ksl::room_rules);
    EXPECT_EQ(DeltaOver(game, 4), (std::vector<double>{1, 1, 1, 1.5}));

    CInstance* control = game.Instance("obj_delta_control");
    ASSERT_NE(control, nullptr);
    EXPECT_DOUBLE_EQ(game.Get(control, "delta_real").Real(), 1.5);
    EXPECT_DOUBLE_EQ(game.Get(control, "delta_prev3").Real(), 1.5);

    game.SetStepMicros(50'000);  // a factor of 3 is capped at 2
    EXPECT_EQ(DeltaOver(game, 4), (std::vector<double>{1.5, 1.5, 1.5, 2}));
    game.SetStepMicros(8'333);  // faster than 60 a second never goes below 1
    EXPECT_EQ(DeltaOver(game, 2), (std::vector<double>{1, 1}));

    // One slow step among fast ones changes nothing.
    game.SetStepMicros(16'666);
    DeltaOver(game, 4);
    game.SetStepMicros(100'000);
    EXPECT_EQ(DeltaOver(game, 1), std::vector<double>{1});
    game.SetStepMicros(16'666);
    EXPECT_EQ(DeltaOver(game, 3), std::vector<double>(3, 1.0));
}

TEST(ClickService, RequestsWaitWhileSoundIsOffUnlessTheSwitchLetsItsClickThrough) {
    Options options;
    options.settingsIni = "[audio]\nsound_fx=\"0\"\n";
    GameHarness game(options);
    ASSERT_TRUE(game.Start());
    game.Step();
    game.SetGlobal("click_sound_press", 1);
    game.SetGlobal("click_sound_release", 1);
    game.Step(3);
    EXPECT_EQ(game.Global("click_sound_press").Real(), 1);
    EXPECT_EQ(game.Global("click_sound_release").Real(), 1);

    // The sound switch's own click: the press sounds at once, the release once the press is over,
    // and then the permission is used up.
    game.SetGlobal("click_temp_allow_sound", 1);
    game.Step();
    EXPECT_EQ(game.Global("click_sound_press").Real(), 0);
    for (int i = 0; i < 600 && game.Global("click_sound_release").Real() != 0; ++i) game.Step();
    EXPECT_EQ(game.Global("click_sound_release").Real(), 0);
    EXPECT_EQ(game.Global("click_temp_allow_sound").Real(), 0);
    game.SetGlobal("click_sound_press", 1);
    game.Step(2);
    EXPECT_EQ(game.Global("click_sound_press").Real(), 1);
}

}  // namespace
