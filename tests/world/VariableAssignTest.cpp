// What an assignment to a built-in variable stores: rounding ties to even,
// single precision, the two flag rules, wrapping and clamping, refusals, and
// the side effects (events, debug lines, re-sorts).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VariableGame.h"
#include "world/Instance_Sets.h"
#include "core/FrameTimer.h"
#include "input/IO_Main.h"
#include "world/Run_Commands.h"
#include "world/Variable_Access.h"

namespace {

using VariableAssignTest = vargame::RunningGameTest;

TEST_F(VariableAssignTest, StoredValuesFollowEachRowsRule) {
    struct Case {
        const char* name;
        double assigned;
        double reads;
    };
    const Case cases[] = {
        // Rounded, ties to the even neighbour.
        {"score", 2.5, 2}, {"score", 3.5, 4}, {"score", -0.5, 0}, {"score", 1e12, -2147483648.0},
        {"cursor_sprite", 2.5, 2}, {"view_xport", 7.5, 8}, {"background_index", 1.5, 2},
        // Wrapped into [0, 360) through the instance; gravity's direction is stored as it is.
        {"direction", 370, 10}, {"direction", -90, 270}, {"gravity_direction", 370, 370},
        // solid, visible, persistent: the rounded single is not 0.
        {"visible", 0.5, 0}, {"visible", 0.6, 1}, {"visible", -1, 1}, {"solid", -0.5, 0},
        // The flag rule: above 0.5.
        {"timeline_running", 0.5, 0}, {"timeline_running", 0.6, 1}, {"timeline_running", -1, 0},
        {"room_persistent", 0.5, 0}, {"room_persistent", 0.51, 1}, {"room_persistent", -3, 0},
        {"view_visible", 2, 1}, {"show_lives", 0.7, 1},
        // Truncated, rounded or clamped by field.
        {"sprite_index", 2.9, 2}, {"mask_index", 2.9, 3}, {"path_position", 1.5, 1}, {"path_position", -0.2, 0},
        {"path_positionprevious", 3, 1}, {"image_blend", 255.5, 256}, {"timeline_index", 4.4, 4},
        {"room_speed", 30.7, 30}, {"room_speed", 0.6, 0},
        // Single precision.
        {"image_alpha", 0.1, static_cast<double>(0.1f)}, {"view_xview", 1.1, static_cast<double>(1.1f)},
        {"x", 3.3, static_cast<double>(3.3f)}, {"health", 0.1, 0.1},
        // Accepted and ignored.
        {"transition_steps", 9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(c.name, c.assigned, ball)) << c.name << " = " << c.assigned;
        EXPECT_EQ(Get(c.name, ball), c.reads) << c.name << " = " << c.assigned;
    }
}

TEST_F(VariableAssignTest, SpeedsAndDirectionStayConsistent) {
    CInstance* still = Instance_Lookup(100002);
    ASSERT_TRUE(Set("hspeed", 3, still));
    ASSERT_TRUE(Set("vspeed", 4, still));
    EXPECT_EQ(Get("speed", still), 5.0);
    ASSERT_TRUE(Set("direction", 90, still));
    EXPECT_NEAR(Get("hspeed", still), 0.0, 1e-6);
    EXPECT_NEAR(Get("vspeed", still), -5.0, 1e-6);
    // Moving the instance marks its box: the box rows read the new place.
    const double left = Get("bbox_left", ball);
    ASSERT_TRUE(Set("x", Get("x", ball) + 100, ball));
    EXPECT_EQ(Get("bbox_left", ball), left + 100);
}

TEST_F(VariableAssignTest, AnInvalidRoomSpeedIsRefusedWithItsMessage) {
    ASSERT_TRUE(Set("room_speed", 45));
    EXPECT_FALSE(Set("room_speed", 0.4));
    EXPECT_EQ(Get("room_speed"), 45.0);
    EXPECT_NE(Errors().find("Trying to set the room speed to a value <= 0."), std::string::npos) << Errors();
    EXPECT_FALSE(Set("room_speed", -30));
    EXPECT_EQ(Get("room_speed"), 45.0);
}

TEST_F(VariableAssignTest, RoomSpeedLivesInTheGameSpeedTimerInGameSpeedMode) {
    g_NewerLayout = true;
    ASSERT_TRUE(Set("room_speed", 59.5));
    EXPECT_EQ(Get("room_speed"), 59.5);  // the timer keeps the real unrounded
    EXPECT_EQ(g_RunRoom->speed, 30);
    g_NewerLayout = false;
    g_GameSpeedTimer.SetFps(0);
}

TEST_F(VariableAssignTest, LivesAndHealthReachingZeroFireTheirEventOnce) {
    ASSERT_EQ(Get("lives"), -1.0);
    ASSERT_TRUE(Set("lives", 0));  // from the initial -1: nothing
    EXPECT_TRUE(vargame::g_Ran.empty());
    ASSERT_TRUE(Set("lives", 3));
    ASSERT_TRUE(Set("lives", 0.4));  // rounds to 0
    EXPECT_EQ(vargame::g_Ran, std::vector<std::string>{"lives 100001"});
    ASSERT_TRUE(Set("lives", 0));  // already 0: nothing more
    ASSERT_TRUE(Set("lives", -2));
    EXPECT_EQ(vargame::g_Ran.size(), 1u);

    vargame::g_Ran.clear();
    ASSERT_EQ(Get("health"), 100.0);
    ASSERT_TRUE(Set("health", 0));
    ASSERT_TRUE(Set("health", -5));
    EXPECT_EQ(vargame::g_Ran, std::vector<std::string>{"health 100001"});
    EXPECT_EQ(Get("health"), -5.0);
}

TEST_F(VariableAssignTest, TransitionKindIsReportedAndPutBack) {
    ASSERT_TRUE(Set("transition_kind", 5));
    EXPECT_EQ(Get("transition_kind"), 0.0);
    EXPECT_NE(DebugLog().find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                              "SV_TransitionKind() .\n"),
              std::string::npos)
        << DebugLog();
}

TEST_F(VariableAssignTest, InputRowsKeepOnlyValuesTheInputLayerTakes) {
    IO_Clear();
    ASSERT_TRUE(Set("mouse_button", 2));
    ASSERT_TRUE(Set("mouse_button", 0));
    EXPECT_EQ(Get("mouse_button"), 2.0);
    ASSERT_TRUE(Set("keyboard_key", 65));
    ASSERT_TRUE(Set("keyboard_key", 300));
    EXPECT_EQ(Get("keyboard_key"), 65.0);
    ASSERT_TRUE(SetText("keyboard_lastchar", "A"));
    EXPECT_EQ(GetText("keyboard_lastchar"), "A");
    // The first byte of a two-byte letter, widened with its sign: 0xFFC3.
    ASSERT_TRUE(SetText("keyboard_lastchar", "\xC3\xA9"));
    EXPECT_EQ(GetText("keyboard_lastchar"), "\xEF\xBF\x83");
    ASSERT_TRUE(SetText("keyboard_string", "h\xC3\xA9llo"));
    EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9llo");
    ASSERT_TRUE(Set("keyboard_string", 5));  // not a string: the typed text is emptied
    EXPECT_EQ(GetText("keyboard_string"), "");
    IO_Clear();
}

TEST_F(VariableAssignTest, AlarmsAndImageSingle) {
    ASSERT_TRUE(Set("alarm", 7, ball, 3));
    EXPECT_EQ(Get("alarm", ball, 3), 7.0);
    ASSERT_TRUE(Set("alarm", 4.5, ball));  // no index: alarm 0, rounded to even
    for (int32_t index : {0, 12, -1, ARRAY_INDEX_NO_INDEX}) EXPECT_EQ(Get("alarm", ball, index), 4.0) << index;
    ASSERT_TRUE(Set("alarm", 9, ball, 40));
    EXPECT_EQ(ball->alarm[0], 9);

    EXPECT_EQ(Get("image_single", ball), -1.0);  // animating
    ASSERT_TRUE(Set("image_single", 3, ball));
    EXPECT_EQ(Get("image_index", ball), 3.0);
    EXPECT_EQ(Get("image_speed", ball), 0.0);
    EXPECT_EQ(Get("image_single", ball), 3.0);
    ASSERT_TRUE(Set("image_single", -1, ball));
    EXPECT_EQ(Get("image_speed", ball), 1.0);
}

TEST_F(VariableAssignTest, DepthQueuesOneResortOnlyWhenItChanges) {
    PointerSet_Clear(DepthChangeSet);
    ASSERT_TRUE(Set("depth", ball->depth, ball));
    EXPECT_EQ(DepthChangeSet.count, 0);
    ASSERT_TRUE(Set("depth", -7.25, ball));
    ASSERT_TRUE(Set("depth", -8, ball));
    EXPECT_EQ(DepthChangeSet.count, 1);
    EXPECT_EQ(Get("depth", ball), -8.0);
    PointerSet_Clear(DepthChangeSet);
}

// A depth that is no number would leave the room's order undefined and its saved game unloadable.
TEST_F(VariableAssignTest, ADepthThatIsNoNumberIsTakenAsZero) {
    ASSERT_TRUE(Set("depth", std::nan(""), ball));
    EXPECT_EQ(Get("depth", ball), 0.0);
    CInstance* made = Command_CreateInstanceDepth(ball->objectIndex, 10, 10, std::nanf(""));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->depth, 0.0f);
    PointerSet_Clear(DepthChangeSet);
}

TEST_F(VariableAssignTest, CaptionsShareTheAssignedString) {
    TypedValue text = TypedValue_Undefined();
    TypedValue_SetString(text, "Points: ");
    ASSERT_TRUE(Variable_SetById(nullptr, Id("caption_score"), ARRAY_INDEX_NO_INDEX, &text));
    EXPECT_EQ(g_CaptionScore, text.str);
    EXPECT_EQ(text.str->refCount, 2);
    TypedValue_Free(text);
    EXPECT_EQ(GetText("caption_score"), "Points: ");
    ASSERT_TRUE(Set("caption_lives", 3));  // a number is kept as its text
    EXPECT_EQ(GetText("caption_lives"), "3");
    EXPECT_EQ(GetText("caption_health"), "Health: ");
    ASSERT_TRUE(Set("show_score", 0));
    EXPECT_TRUE(g_ScoreDisplaySet);
    EXPECT_EQ(Get("show_score"), 0.0);
}

TEST_F(VariableAssignTest, ErrorRowsTakeThePayloadAndShareTheText) {
    ASSERT_TRUE(Set("error_occurred", 0.5));
    EXPECT_EQ(Get("error_occurred"), 1.0);
    ASSERT_TRUE(Set("error_occurred", 0.49));
    EXPECT_EQ(Get("error_occurred"), 0.0);
    ASSERT_TRUE(SetText("error_last", "oops"));
    EXPECT_EQ(GetText("error_last"), "oops");
}

TEST_F(VariableAssignTest, RoomAssignmentRequestsTheRoomAfterTheStep) {
    ASSERT_TRUE(Set("room", 1.4));
    EXPECT_EQ(g_PendingRoom, 1);
    EXPECT_EQ(Get("room"), 0.0);  // still the current room until the change
}

}  // namespace
