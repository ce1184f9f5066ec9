// The "Action.." group: its registry order, the relative switch within and
// across events, motion, instances, alarms, score, lives and health, and the
// comparisons of the test actions.
#include "core/Error_Report.h"
#include "BuiltinCall.h"
#include "CollisionWorld.h"

#include <set>
#include <sstream>

#include "core/Common_Random.h"
#include "core/Core_Seams.h"
#include "core/Core_Settings.h"
#include "core/Error.h"
#include "core/Game_Options.h"
#include "gfx/Graphics_Window.h"
#include "world/Function_Action.h"
#include "world/World_Seams.h"
#include "world/Room_Main.h"
#include "support/ConsoleCapture.h"

using builtincall::Arg;
using builtincall::Real;
using eventworld::g_Actions;
using eventworld::g_Ran;

namespace {

// Collects the error reports of the running test: SetUp empties it and points
// g_ErrorReportsCollected at it. Reports are appended, so a test that compares the whole text must
// count in each report since its start, in order.
std::string g_ActionReports;

// The group as its registrar must give it: name/argument count, in order.
const char* const kActionOrder =
    "action_path_old/3 action_set_sprite/2 action_draw_font/1 action_draw_font_old/6 action_fill_color/1 "
    "action_fill_colour/1 action_line_color/1 action_line_colour/1 action_highscore/0 action_set_relative/1 "
    "action_move/2 action_set_motion/2 action_set_hspeed/1 action_set_vspeed/1 action_set_gravity/2 "
    "action_set_friction/1 action_move_point/3 action_move_to/2 action_move_start/0 action_move_random/2 "
    "action_snap/2 action_wrap/1 action_reverse_xdir/0 action_reverse_ydir/0 action_move_contact/3 "
    "action_bounce/2 action_path/4 action_path_end/0 action_path_position/1 action_path_speed/1 "
    "action_linear_step/4 action_potential_step/4 action_kill_object/0 action_create_object/3 "
    "action_create_object_motion/5 action_create_object_random/6 action_change_object/2 action_kill_position/2 "
    "action_sprite_set/3 action_sprite_transform/4 action_sprite_color/2 action_sprite_colour/2 action_sound/2 "
    "action_end_sound/1 action_if_sound/1 action_another_room/1 action_current_room/0 action_previous_room/0 "
    "action_next_room/0 action_if_previous_room/0 action_if_next_room/0 action_set_alarm/2 action_sleep/2 "
    "action_set_timeline/2 action_set_timeline_position/1 action_set_timeline_speed/1 action_timeline_set/4 "
    "action_timeline_start/0 action_timeline_pause/0 action_timeline_stop/0 action_message/1 action_show_info/0 "
    "action_show_video/3 action_end_game/0 action_restart_game/0 action_save_game/1 action_load_game/1 "
    "action_replace_sprite/3 action_replace_sound/2 action_replace_background/2 action_if_empty/3 "
    "action_if_collision/3 action_if/1 action_if_number/3 action_if_object/3 action_if_question/1 "
    "action_if_dice/1 action_if_mouse/1 action_if_aligned/2 action_execute_script/6 action_inherited/0 "
    "action_if_variable/3 action_draw_variable/3 action_set_score/1 action_if_score/2 action_draw_score/3 "
    "action_highscore_show/11 action_highscore_clear/0 action_set_life/1 action_if_life/2 action_draw_life/3 "
    "action_draw_life_images/3 action_set_health/1 action_if_health/2 action_draw_health/6 action_set_caption/6 "
    "action_partsyst_create/1 action_partsyst_destroy/0 action_partsyst_clear/0 action_parttype_create_old/6 "
    "action_parttype_create/6 action_parttype_color/6 action_parttype_colour/6 action_parttype_life/3 "
    "action_parttype_speed/6 action_parttype_gravity/3 action_parttype_secondary/5 action_partemit_create/6 "
    "action_partemit_destroy/1 action_partemit_burst/3 action_partemit_stream/3 action_cd_play/2 "
    "action_cd_stop/0 action_cd_pause/0 action_cd_resume/0 action_cd_present/0 action_cd_playing/0 "
    "action_set_cursor/2 action_webpage/1 action_draw_sprite/4 action_draw_background/4 action_draw_text/3 "
    "action_draw_text_transformed/6 action_draw_rectangle/5 action_draw_gradient_hor/6 "
    "action_draw_gradient_vert/6 action_draw_ellipse/5 action_draw_ellipse_gradient/6 action_draw_line/4 "
    "action_draw_arrow/5 action_color/1 action_colour/1 action_font/2 action_fullscreen/1 action_snapshot/1 "
    "action_effect/6";

// The rows of flag 1; every other row has flag 0.
bool FlagOne(const std::string& n) {
    // Exact names, for rows whose group has both flags: action_draw_ellipse_gradient is here while
    // action_draw_ellipse is not. Groups that have flag 1 throughout are matched by prefix below
    // instead.
    static const std::set<std::string> kOnes = {
        "action_sprite_transform", "action_sprite_color", "action_sprite_colour", "action_show_video",
        "action_replace_sprite", "action_replace_sound", "action_replace_background", "action_set_cursor",
        "action_webpage", "action_draw_text_transformed", "action_draw_gradient_hor", "action_draw_gradient_vert",
        "action_draw_ellipse_gradient", "action_snapshot", "action_effect"};
    // rfind with position 0 can match at the very start only, so this is a starts-with test:
    // "action_cd_play" passes, a name with "action_cd_" further in would not.
    for (const char* prefix : {"action_partsyst_", "action_parttype_", "action_partemit_", "action_cd_"})
        if (n.rfind(prefix, 0) == 0) return true;
    return kOnes.count(n) != 0;
}

// Runs the action functions against a collision world. Score, lives, health, the relative switch
// and the report sink are globals that outlive a test, so SetUp gives each a known value and
// TearDown detaches the sink; tests call the functions through Act, by their registered names, as
// game code would.
class ActionBuiltinsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        // The registry is emptied before the group is registered, so that action_path_old gets
        // index 0; the order test counts its rows from there.
        Function_Clear();
        InitActionFunctions();
        g_ArgumentRelative = false;
        g_ActionReports.clear();
        g_ErrorReportsCollected = &g_ActionReports;
        g_Score = 0;
        // Lives and health start above zero, so a test that brings them to zero or below makes a
        // real crossing, which is what performs their events.
        g_Lives = 3;
        g_Health = 100;
    }
    void TearDown() override {
        // Detached before the world is taken down, so reports made during teardown do not land in
        // the text of a finished test.
        g_ErrorReportsCollected = nullptr;
        g_ArgumentRelative = false;
        g_DeletedInstanceCount = 0;  // the instances this test killed go with its room
        Function_Clear();
        CollisionWorld::TearDown();
    }
    // Passes the same instance as self and other, and gives back the result as a number. Functions
    // that return text need builtincall::Call with a TypedValue instead.
    static double Act(CInstance* self, const char* name, std::vector<Arg> args = {}) {
        return Real(name, self, self, std::move(args));
    }
    // Tells how often an event ran, by adding 1 for each record in g_Ran with this type and
    // number. Used to prove that an event ran once and not twice.
    static int Count(int32_t type, int32_t number) {
        int n = 0;
        for (const auto& r : g_Ran) n += r.type == type && r.number == number;
        return n;
    }
};

TEST_F(ActionBuiltinsTest, RegistryOrderCountsAndFlags) {
    std::istringstream in(kActionOrder);
    int32_t index = 0;
    // index moves in step with the rows, so after the loop it equals the number of rows in
    // kActionOrder and can be held against the size of the registry.
    for (std::string row; in >> row; ++index) {
        const std::string name = row.substr(0, row.find('/'));
        // Splits a row at its slash: "action_path_old/3" gives the name action_path_old and the
        // count 3.
        const int32_t count = std::stoi(row.substr(row.find('/') + 1));
        // An ASSERT, not an EXPECT: with too few functions registered the test ends here instead
        // of asking for an index past the end.
        ASSERT_LT(index, Function_Count());
        const char* found = nullptr;
        TBuiltinFunction f;
        int32_t registeredCount;
        uint8_t flag;
        Function_GetInfo(index, &found, &f, &registeredCount, &flag);
        EXPECT_EQ(found, name);
        EXPECT_EQ(registeredCount, count) << name;
        EXPECT_EQ(flag, FlagOne(name) ? 1 : 0) << name;
    }
    // The loop alone would not notice functions registered after the last row; equal totals rule
    // them out.
    EXPECT_EQ(index, Function_Count());
}

TEST_F(ActionBuiltinsTest, TheRelativeSwitchLastsForOneEventsCode) {
    // The third number of each event row picks the entry of g_Actions that runs: the step event
    // runs 1, the nested event runs 2.
    const int32_t o = AddObject("o", {{EV_STEP, 0, 1}, {EV_OTHER, 10, 2}});
    Load();
    CInstance* i = Make(o, 50, 50);
    g_Actions[1] = [](CInstance* self, CInstance*) {
        Act(self, "action_set_relative", {1.0});
        Act(self, "action_move_to", {10.0, 0.0});
        Act(self, "action_move_to", {10.0, 0.0});
        PerformEventOnInstance(self, self, EV_OTHER, 10);  // starts with the switch off
        Act(self, "action_set_hspeed", {2.0});             // still on here
        Act(self, "action_set_hspeed", {2.0});
    };
    g_Actions[2] = [](CInstance* self, CInstance*) {
        // This check carries the proof: gravity starts at 0, so setting 1.5 would give 1.5 with
        // the switch on or off.
        EXPECT_FALSE(g_ArgumentRelative);
        Act(self, "action_set_gravity", {90.0, 1.5});
    };
    PerformEventOnInstance(i, i, EV_STEP, 0);
    // Both moves counted from the current place: 50 + 10 + 10 = 70. Absolute moves would have left
    // x at 10. Likewise hspeed is 2 + 2 = 4, which shows that the nested event gave the switch
    // back as it found it.
    EXPECT_EQ(i->x, 70.0f);
    EXPECT_EQ(i->hspeed, 4.0f);
    EXPECT_EQ(i->gravity, 1.5f);
    // The switch was turned on inside the event and must not leak to the code that performed it.
    EXPECT_FALSE(g_ArgumentRelative);
}

TEST_F(ActionBuiltinsTest, MoveInEightDirectionsOrStop) {
    const int32_t o = AddObject("o", {});
    Load();
    CInstance* i = Make(o);
    // Starts with a direction and speed that no later call asks for, so an unchanged and a stopped
    // instance can be told apart.
    i->SetDirection(90);
    i->SetSpeed(5);
    Act(i, "action_move", {std::string("000000000"), 3.0});  // no '1': not even the speed changes
    EXPECT_EQ(i->speed, 5.0f);
    EXPECT_EQ(i->direction, 90.0f);
    Act(i, "action_move", {std::string("000010000"), 3.0});  // the centre stops it
    EXPECT_EQ(i->speed, 0.0f);
    EXPECT_EQ(i->direction, 0.0f);
    // The text must have exactly nine characters, one for each cell of a three by three grid. Four
    // and ten characters are both reported, though each text holds a '1'.
    Act(i, "action_move", {std::string("0001"), 3.0});
    Act(i, "action_move", {std::string("0000000001"), 3.0});
    EXPECT_EQ(g_ActionReports, "Wrong argument to action_move().\nWrong argument to action_move().\n");
    // The last cell is up and to the right: 45 degrees. The fifth, used above, is the centre.
    Act(i, "action_move", {std::string("000000001"), 3.0});
    EXPECT_EQ(i->direction, 45.0f);
    EXPECT_EQ(i->speed, 3.0f);
    // Nine '1's reach all nine cells, the centre included.
    std::set<std::pair<float, float>> seen;
    // One call picks one of the marked cells at random, so the cells are gathered over many calls.
    // With 400 even draws the chance of missing one of nine is negligible. Eight cells give a
    // direction at speed 3, the centre gives direction 0 and speed 0.
    for (int k = 0; k < 400; ++k) {
        Act(i, "action_move", {std::string("111111111"), 3.0});
        seen.insert({i->direction, i->speed});
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.count({0.0f, 0.0f}), 1u);
}

TEST_F(ActionBuiltinsTest, AlarmsTransformsAndMotionWithTheSwitch) {
    const int32_t o = AddObject("o", {});
    Load();
    CInstance* i = Make(o);
    // Alarm 0 is unset (-1) and alarm 1 is running, to show both relative cases: 0 becomes 5, not
    // -1 + 5 = 4, while 1 becomes 7 + 5 = 12.
    i->SetAlarm(0, -1);
    i->SetAlarm(1, 7);
    g_ArgumentRelative = true;
    Act(i, "action_set_alarm", {5.0, 0.0});  // an unset alarm is not counted from
    Act(i, "action_set_alarm", {5.0, 1.0});
    Act(i, "action_set_alarm", {5.0, 12.0});  // no such alarm: nothing
    EXPECT_EQ(i->GetAlarm(0), 5);
    EXPECT_EQ(i->GetAlarm(1), 12);
    // Motions add as vectors: 2 to the right, then 2 upward. y grows downward, so upward is a
    // vspeed of -2.
    Act(i, "action_set_motion", {0.0, 2.0});
    Act(i, "action_set_motion", {90.0, 2.0});  // adds a motion
    EXPECT_FLOAT_EQ(i->hspeed, 2.0f);
    EXPECT_FLOAT_EQ(i->vspeed, -2.0f);
    g_ArgumentRelative = false;
    // The last argument, 3, mirrors both axes, which turns the scales 2 and 3 into -2 and -3.
    Act(i, "action_sprite_transform", {2.0, 3.0, 0.0, 3.0});
    EXPECT_EQ(i->imageXScale, -2.0f);
    EXPECT_EQ(i->imageYScale, -3.0f);
    Act(i, "action_timeline_set", {4.0, 2.5, 1.0, 0.0});  // set, not started
    EXPECT_EQ(i->timelineIndex, 4);
    EXPECT_EQ(i->timelinePosition, 2.5f);
    EXPECT_FALSE(i->timelineRunning);
    EXPECT_FALSE(i->timelineLoop);
    Act(i, "action_timeline_start");
    EXPECT_TRUE(i->timelineRunning);
    // Stopping also rewinds: the position goes from 2.5 back to 0.
    Act(i, "action_timeline_stop");
    EXPECT_FALSE(i->timelineRunning);
    EXPECT_EQ(i->timelinePosition, 0.0f);
}

TEST_F(ActionBuiltinsTest, MoveRandomWithEqualBoundsStaysInsideAndNeverDividesByZero) {
    const int32_t o = AddObject("o", {});
    Load();
    CInstance* i = Make(o, 30, 40);
    // A room without size leaves no range to draw from; the instance must go to (0, 0), away from
    // its start at (30, 40).
    room->width = 0;
    room->height = 0;
    Act(i, "action_move_random", {0.0, 0.0});
    EXPECT_EQ(i->x, 0.0f);
    EXPECT_EQ(i->y, 0.0f);
    // With a room to move in, places land on the snap grid inside the room.
    room->width = 100;
    room->height = 60;
    // A fixed seed makes the 50 places the same on each run.
    Random_Seed(7);
    for (int k = 0; k < 50; ++k) {
        // Snaps x to multiples of 16, so 96 is the furthest place in a room 100 wide. The 0 leaves
        // y without a grid.
        Act(i, "action_move_random", {16.0, 0.0});
        EXPECT_EQ(static_cast<int32_t>(i->x) % 16, 0);
        EXPECT_GE(i->x, 0.0f);
        EXPECT_LT(i->x, 100.0f);
        EXPECT_GE(i->y, 0.0f);
        EXPECT_LT(i->y, 60.0f);
    }
}

TEST_F(ActionBuiltinsTest, InstancesAreCreatedWithTheirCreateEventAndKilledOnce) {
    const int32_t o = AddObject("o", {{EV_CREATE, 0, 1}, {EV_DESTROY, 0, 2}});
    Load();
    CInstance* i = Make(o, 100, 100);
    float speedAtCreate = -1;
    // Set after Make, so only the instance created by the action writes speedAtCreate. Its start
    // value of -1 would survive if the Create event did not run.
    g_Actions[1] = [&](CInstance* self, CInstance*) { speedAtCreate = self->speed; };
    g_ArgumentRelative = true;
    // With the switch on, the place counts from the caller at (100, 100): 100 + 5 and 100 + 6.
    Act(i, "action_create_object_motion", {double(o), 5.0, 6.0, 4.0, 180.0});
    g_ArgumentRelative = false;
    // Finds the new instance without relying on which end of the active list it was put at:
    // whichever of the first two is not i.
    CInstance* made = room->active.first == i ? i->next : room->active.first;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 105.0f);
    EXPECT_EQ(made->y, 106.0f);
    EXPECT_EQ(speedAtCreate, 4.0f);  // motion is set before the Create event
    EXPECT_TRUE(made->createDone);

    const int32_t before = room->active.count;
    Act(i, "action_create_object_random", {77.0, 78.0, -1.0, 79.0, 0.0, 0.0});  // none exists: silently nothing
    EXPECT_EQ(g_ActionReports, "");
    Act(i, "action_create_object", {77.0, 0.0, 0.0});
    EXPECT_EQ(g_ActionReports, "Creating instance for non-existing object: 77\n");
    EXPECT_EQ(room->active.count, before);
    // Only one of the four candidates exists, yet one call must create an instance: the missing
    // ones are passed over, not drawn and lost.
    Act(i, "action_create_object_random", {77.0, double(o), 78.0, 79.0, 1.0, 2.0});
    EXPECT_EQ(room->active.count, before + 1);

    // The first call marks the instance as deleted; the second must see that and not perform the
    // Destroy event again.
    Act(i, "action_kill_object");
    Act(i, "action_kill_object");
    EXPECT_EQ(Count(EV_DESTROY, 0), 1);
    EXPECT_TRUE(i->markedDeleted);
}

TEST_F(ActionBuiltinsTest, LivesAndHealthPerformTheirEventsOnceWhenTheyRunOut) {
    const int32_t o = AddObject("o", {{EV_OTHER, 6, 1}, {EV_OTHER, 9, 2}});
    Load();
    CInstance* i = Make(o);
    Act(i, "action_set_life", {0.0});
    // Lives are already 0, so this call crosses nothing and event 6 is not repeated.
    Act(i, "action_set_life", {0.0});
    EXPECT_EQ(Count(EV_OTHER, 6), 1);
    g_Health = 3;
    g_ArgumentRelative = true;
    Act(i, "action_set_health", {-5.0});
    EXPECT_EQ(g_Health, -2.0);  // not clamped
    EXPECT_EQ(Count(EV_OTHER, 9), 1);
    Act(i, "action_set_score", {7.0});
    Act(i, "action_set_score", {7.0});
    g_ArgumentRelative = false;
    EXPECT_EQ(g_Score, 14);
    // The second argument is the operation: 0 equal, 1 smaller, 2 larger. So 14 equals 14, 14 is
    // smaller than 20, and a health of -2 is not larger than 0.
    EXPECT_EQ(Act(i, "action_if_score", {14.0, 0.0}), 1);
    EXPECT_EQ(Act(i, "action_if_score", {20.0, 1.0}), 1);
    EXPECT_EQ(Act(i, "action_if_health", {0.0, 2.0}), 0);
    EXPECT_EQ(Act(i, "action_if_life", {0.0, 9.0}), 1);  // any other operation compares for equality

    // Three pairs of show flag and text, for score, lives and health. The lives text is stored
    // although its flag is 0, and the number 12 is turned into text.
    Act(i, "action_set_caption", {1.0, std::string("Score: "), 0.0, 12.0, 1.0, std::string("HP")});
    EXPECT_TRUE(g_ShowScore);
    EXPECT_FALSE(g_ShowLives);
    EXPECT_STREQ(g_CaptionScore->text, "Score: ");
    EXPECT_STREQ(g_CaptionLives->text, "12");
    EXPECT_STREQ(g_CaptionHealth->text, "HP");
}

TEST_F(ActionBuiltinsTest, ComparisonsOfTheTestActions) {
    TypedValue result = TypedValue_Undefined();
    // A real and a string differ in kind: reported, 0.
    builtincall::Call(result, "action_if_variable", nullptr, nullptr, {3.0, std::string("3"), 0.0});
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(g_ActionReports, "Cannot compare arguments.\n");
    struct Case {
        Arg a, b;
        double operation, answer;
    };
    // Operations 3 and 4 are smaller-or-equal and larger-or-equal; 7 is unknown and tests
    // equality. In the fourth row the first byte is 0xC3, 195 as unsigned against 122 for 'z'; as
    // a signed char it would be negative and compare smaller.
    for (const Case& c : std::vector<Case>{{std::string("abc"), std::string("abc"), 0, 1},
                                           {std::string("abc"), std::string("abd"), 1, 1},
                                           {std::string("b"), std::string("abc"), 2, 1},
                                           {std::string("\xC3\xA9"), std::string("z"), 2, 1},  // bytes as unsigned
                                           {2.0, 3.0, 3, 1},
                                           {3.0, 3.0, 4, 1},
                                           {3.0, 2.0, 3, 0},
                                           {3.0, 3.0, 7, 1}}) {
        builtincall::Call(result, "action_if_variable", nullptr, nullptr, {c.a, c.b, c.operation});
        EXPECT_EQ(result.real, c.answer) << c.operation;
    }
    // The question's text has '#' turned into a line break; headless, the main window's Yes/No box is
    // not shown: the text goes to the error console and the answer is no. Messages show the value's
    // text the same way, each a line of the debug console (and no box headless).
    {
        const bool wasHeadless = g_Headless;
        g_Headless = true;
        ConsoleCapture consoles;
        consoles.Start();
        EXPECT_EQ(Real("action_if_question", nullptr, nullptr, {std::string("Quit#now?")}), 0);
        Real("action_message", nullptr, nullptr, {std::string("Game#over")});
        Real("action_message", nullptr, nullptr, {2.5});
        EXPECT_EQ(consoles.Errors(), "Quit\rnow?\n");
        // Searched for within the log, not compared with all of it. The real 2.5 is shown with two
        // decimals.
        EXPECT_NE(consoles.DebugLog().find("Game\rover\n2.50\n"), std::string::npos) << consoles.DebugLog();
        consoles.Stop();
        g_Headless = wasHeadless;
    }

    // A die with one side or fewer leaves nothing to chance, so the answer must be 1 on each call.
    for (double sides : {1.0, 0.5, -3.0}) EXPECT_EQ(Real("action_if_dice", nullptr, nullptr, {sides}), 1);
    // action_if hands its argument back as it is, even text. The result then holds a string, which
    // is why it is freed below.
    builtincall::Call(result, "action_if", nullptr, nullptr, {std::string("kept")});
    EXPECT_STREQ(TypedValue_GetText(result), "kept");
    TypedValue_Free(result);

    const int32_t o = AddObject("o", {});
    Load();
    // y lies slightly off the grid on purpose: 48.0005 must still count as a multiple of 16, while
    // for a snap of 32 it is half a cell away.
    CInstance* i = Make(o, 32, 48.0005f);
    EXPECT_EQ(Act(i, "action_if_aligned", {16.0, 16.0}), 1);
    EXPECT_EQ(Act(i, "action_if_aligned", {16.0, 32.0}), 0);
    EXPECT_EQ(Act(i, "action_if_aligned", {0.0, -1.0}), 1);  // no snap: aligned
    // One instance of o exists: 1 equals 1, but 1 is not larger than 1.
    EXPECT_EQ(Act(i, "action_if_number", {double(o), 1.0, 0.0}), 1);
    EXPECT_EQ(Act(i, "action_if_number", {double(o), 1.0, 2.0}), 0);
    // The expected answer is worked out from the current room, so the test holds wherever that
    // room stands in the room order.
    EXPECT_EQ(Real("action_if_next_room", nullptr, nullptr, {}), g_RunRoomIndex != Room_Last() ? 1 : 0);

    // The cursor: the sprite, the show-cursor option, and the window's cursor kind (0 shown, -1 none).
    const bool cursorShown = g_GameOptions.showCursor;
    // The second argument decides whether the window's own cursor stays visible beside the sprite;
    // -1 as the sprite, below, means none.
    Real("action_set_cursor", nullptr, nullptr, {4.0, 0.0});
    EXPECT_EQ(g_CursorSprite, 4);
    EXPECT_FALSE(g_GameOptions.showCursor);
    EXPECT_EQ(Window_GetCursor(), -1);
    Real("action_set_cursor", nullptr, nullptr, {-1.0, 1.0});
    EXPECT_TRUE(g_GameOptions.showCursor);
    EXPECT_EQ(Window_GetCursor(), 0);
    // The option is a global, so it goes back to the value it had before the cursor checks.
    g_GameOptions.showCursor = cursorShown;
}

TEST_F(ActionBuiltinsTest, EmptyAndCollisionTestsTellSolidFromAnyInstance) {
    const int32_t sprite = Square(10);
    const int32_t mover = AddShaped("mover", sprite, false, {});
    const int32_t soft = AddShaped("soft", sprite, false, {});
    const int32_t wall = AddShaped("wall", sprite, true, {});
    Load();
    // The mover stays at (0, 0); the tests ask what it would meet if it stood at the given place.
    // The soft instance at (50, 0) and the solid wall at (50, 50) are too far apart for one place
    // to touch both.
    CInstance* me = Make(mover, 0, 0);
    Make(soft, 50, 0);
    Make(wall, 50, 50);
    // Objects 0: only solid instances count.
    EXPECT_EQ(Act(me, "action_if_empty", {50.0, 0.0, 0.0}), 1);
    EXPECT_EQ(Act(me, "action_if_empty", {50.0, 0.0, 1.0}), 0);
    // The flag works the other way round from action_if_empty: here 0 takes any instance and 1
    // only solid ones.
    EXPECT_EQ(Act(me, "action_if_collision", {50.0, 0.0, 0.0}), 1);  // any instance
    EXPECT_EQ(Act(me, "action_if_collision", {50.0, 0.0, 1.0}), 0);  // solid only
    EXPECT_EQ(Act(me, "action_if_collision", {50.0, 50.0, 1.0}), 1);
    EXPECT_EQ(Act(me, "action_if_object", {double(wall), 50.0, 50.0}), 1);
    g_ArgumentRelative = true;
    EXPECT_EQ(Act(me, "action_if_object", {double(wall), 50.0, 50.0}), 1);  // counted from (0, 0)
    // From (1, 1) the place becomes (51, 51), still over the ten-pixel wall at (50, 50), while
    // (60, 60) becomes (61, 61), clear of it.
    me->SetPosition(1, 1);
    EXPECT_EQ(Act(me, "action_if_object", {double(wall), 50.0, 50.0}), 1);
    EXPECT_EQ(Act(me, "action_if_object", {double(wall), 60.0, 60.0}), 0);
}

}  // namespace
