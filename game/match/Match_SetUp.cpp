// A match's set-up, every time room_game starts: the match's globals from their start values, the
// objects that serve the match, the first round's board, and who moves first.
#include "game/Game_Values.h"
#include "game/board/Board_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"
#include "game/match/Match_Control.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
// Shared by the frame that script_main_control opens and the row in SetUpBindings, so both refer
// to one entry.
constinit ksl::Code kMainControl{"ksl_Script_script_main_control"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// One global and the real it starts from. Texts, enum values and results of a calculation don't
// fit here and are stored one by one in script_main_control.
struct Start {
    G global;
    double value;
};

// The match's reals as every match starts them, in their order (texts go between them).
constexpr Start kTouchAndScores[] = {
    {G::touch_show, 0},  {G::touch_pressed, 0}, {G::hiscore_achieved, 0}, {G::game_level, 1},
};
constexpr Start kScoresAndPower[] = {
    {G::title_show, 0},
    {G::title_delay, 2},
    {G::score_green, 0},
    {G::score_red, 0},
    {G::score_difference, 0},
    {G::hud_redraw, 1},
    {G::wins_green, 0},
    {G::wins_red, 0},
    {G::powerbonus_green, 0},
    {G::powerbonus_green_activated, 0},
    {G::powerbonus_red, 0},
    {G::powerbonus_red_activated, 0},
    {G::arrows_destroyed, 0},
    {G::arrows_destroyed_variable, 0},
    {G::arrows_destroyed_black, 0},
    {G::allow_bars_calc, 0},
    {G::ball_in_game, 0},
    {G::ball_x, 0},
    {G::ball_y, 0},
    {G::turn_delay, 0},
    {G::turns_blue, 0},
    {G::turns_red, 0},
    {G::turns_check_number, 0},
    {G::turns_check_counter, 0},
};
constexpr Start kSelectorFlags[] = {
    {G::cpu_selected, 0}, {G::enable_controls, 0}, {G::enable_controls_ready, 0},
};
// kb_selector_y is absent because it depends on the tile size; script_main_control works it out
// after this table.
constexpr Start kChoiceFlags[] = {
    {G::selector_x, 0},           {G::selector_y, 80},        {G::selector_activate_switch, 1},
    {G::selector_active, 0},      {G::chosen_ball, 0},        {G::chosen_ball_x, 0},
    {G::chosen_ball_selected, 0}, {G::kb_selector_active, 0}, {G::kb_selector_show, 0},
    {G::kb_selector_x, 0},
};
constexpr Start kLastFlags[] = {
    {G::chosen_selector_show, 0}, {G::snd_walking_play, 0}, {G::music_off_switch, 0}, {G::music_gameover_off, 0},
};

// The array is taken by reference so that N is deduced, both for the named tables and for braced
// lists written in the call.
template <size_t N>
void SetAll(ksl::Frame& f, const Start (&starts)[N]) {
    for (const Start& start : starts) ksl::Set(f.Global(start.global), start.value);
}

double Number(ksl::Frame& f, G global) { return ksl::Real(f.Global(global)); }

// A board script with the controller as self.
void Deal(ksl::Frame& f, ksl::ScriptFn script, std::initializer_list<ksl::Value> arguments = {}) {
    f.Call(script, arguments);
}

// The first round's board, in the order that each script reads what the earlier ones built.
void DealFirstBoard(ksl::Frame& f) {
    // IRandom includes its upper end, so both limits can come up: a minimum of 2 and a maximum of
    // 5 give IRandom(3) + 2, which is 2 to 5.
    auto figures = [&] {
        return ksl::IRandom(Number(f, G::num_arrow_figures_max) - Number(f, G::num_arrow_figures_min)) +
               Number(f, G::num_arrow_figures_min);
    };
    auto round = [&](double value) { return f.Call(Fn::round, {value}); };
    // Shared by both kinds of match. The counts are read when the lambda runs, not when it is
    // defined.
    auto scatters = [&] {
        Deal(f, script_deploy_gray_blocks_ext, {ksl::Value::Of(f.Global(G::num_blocks))});
        Deal(f, script_deploy_bonuses_ext, {ksl::Value::Of(f.Global(G::num_bonuses))});
        Deal(f, script_deploy_teleport_ext, {ksl::Value::Of(f.Global(G::num_teleports))});
    };
    // An ordinary match starts without the pink and black steps; NextRoundBeginBlock adds pink
    // arrows at levels 2 and 3 and black ones at level 3. A quick game ends after its single
    // round, so the other branch puts everything on this board.
    if (ksl::Equal(f.Global(G::quick_game), 0)) {
        f.Line(20);
        Deal(f, script_deploy_arrows_figure, {figures()});
        Deal(f, script_deploy_arrows_figure_small, {ksl::IRandom(Number(f, G::num_arrow_figures_small))});
        f.Line(21);
        // Read after both figure calls, so whatever they add to total_arrows comes off the budget.
        // With num_arrows 60 and total_arrows 20, 40 remain and each pattern script is asked for
        // 20. The halves are rounded separately: a budget of 21 gives 10.5 twice, so the two
        // requests add up to 20 or 22.
        const double budget = Number(f, G::num_arrows) - Number(f, G::total_arrows);
        Deal(f, script_deploy_arrows_ext_pattern, {round(budget * 0.5)});
        Deal(f, script_deploy_arrows_pattern, {round(budget * 0.5)});
        f.Line(22);
        scatters();
        return;
    }
    f.Line(23);
    // Drawn before anything is dealt because the budget below must leave room for it, though the
    // black arrows themselves are dealt last. A minimum of 3 and a random part of 2 give 3 to 5.
    const double black = Holds(f.Global(G::game_balls_mode), BallsMode::Half)
                             ? Number(f, G::num_black_arrows_quickgame_min_half_game) +
                                   ksl::IRandom(Number(f, G::num_black_arrows_quickgame_rnd_half_game))
                             : Number(f, G::num_black_arrows_quickgame_min) +
                                   ksl::IRandom(Number(f, G::num_black_arrows_quickgame_rnd));
    const double pink =
        Number(f, G::num_pink_arrows_quickgame_min) + ksl::IRandom(Number(f, G::num_pink_arrows_quickgame_rnd));
    f.Line(24);
    Deal(f, script_deploy_arrows_figure, {figures()});
    // Here the small figures get the full number; the ordinary match above draws from 0 up to it.
    Deal(f, script_deploy_arrows_figure_small, {ksl::Value::Of(f.Global(G::num_arrow_figures_small))});
    f.Line(25);
    // The black arrows are held back as well: 60 wanted, 20 already counted and 4 black leave 36,
    // so 18 for each pattern script. The pink number is not subtracted.
    const double budget = Number(f, G::num_arrows) - (Number(f, G::total_arrows) + black);
    Deal(f, script_deploy_arrows_ext_pattern, {round(budget * 0.5)});
    Deal(f, script_deploy_arrows_pattern, {round(budget * 0.5)});
    f.Line(26);
    scatters();
    f.Line(27);
    // The drawn number goes to the first script and a fixed extra number to the second. Both pass
    // 1 as the last argument, where the later rounds pass 0.
    Deal(f, script_arrows_to_pink_ext, {pink, 1});
    Deal(f, script_arrows_to_pink, {ksl::Value::Of(f.Global(G::num_pink_arrows_quickgame_add)), 1});
    f.Line(28);
    // Uses the same draw that was taken off the budget; drawing again here would break that sum.
    Deal(f, script_deploy_black_arrows_pattern, {black});
}

// Who moves first, and three icons that are never all of one colour for the animation to start from.
void DecideFirstMover(ksl::Frame& f) {
    f.Line(30);
    // 0 means red and 1 means green. NextRoundBeginBlock relies on this coding when it flips
    // first_turn to give the other side the next round.
    const double first = ksl::IRandom(1);
    ksl::Set(f.Global(G::first_turn), first);
    Store(f.Global(G::current_turn), first == 0 ? TurnColour::Red : TurnColour::Green);
    ksl::Set(f.Global(G::first_turn_check), 1);
    f.Line(31);
    const double a = ksl::IRandom(1), b = ksl::IRandom(1);
    // The third icon is free only when the first two differ. Two reds (0, 0) force a 1 and two
    // greens (1, 1) force a 0.
    const double c = a != b ? ksl::IRandom(1) : (a == 0 ? 1 : 0);
    const double icons[3] = {a, b, c};
    const I iconSlots[3] = {I::first_icon1, I::first_icon2, I::first_icon3};
    const G spriteSlots[3] = {G::move_first_icon1, G::move_first_icon2, G::move_first_icon3};
    // Each icon is kept twice, as 0 or 1 on the controller and as the matching sprite in a global;
    // both must be written together to agree.
    for (int k = 0; k < 3; ++k) {
        ksl::Set(f.Self(iconSlots[k]), icons[k]);
        ksl::Set(f.Global(spriteSlots[k]), icons[k] == 0 ? ksl::spr_ball_red_large : ksl::spr_ball_green_large);
    }
}

}  // namespace

// Writes the start values group by group, then derives the selector positions from the board's
// tile globals, which must already be set. Only globals are written directly here, so values from
// the previous match don't carry over for those listed.
void script_main_control(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kMainControl, self, other);
    f.Line(1);
    // Keeps the device from dimming or sleeping while the player is thinking and not touching the
    // screen.
    f.Call(Fn::os_powersave_enable, {0});
    f.Line(2);
    SetAll(f, {{G::pauseon, 0}, {G::pause_options, 0}});
    ksl::Set(f.Global(G::selector_debug_status), "");
    SetAll(f, kTouchAndScores);
    ksl::Set(f.Global(G::half_balls_order), ksl::IRandom(1));
    ksl::Set(f.Global(G::title_show_type), "");
    SetAll(f, kScoresAndPower);
    Store(f.Global(G::turns_check_status), TurnsCheck::Inactive);
    SetAll(f, {{G::turn_is_running, 0}, {G::end_turn, 0}});
    // Red and first_turn 0 are only provisional: DecideFirstMover replaces both later in
    // SetUpMatch.
    Store(f.Global(G::current_turn), TurnColour::Red);
    SetAll(f, {{G::first_turn_check, 1}, {G::first_turn, 0}});
    ksl::Set(f.Global(G::current_player), "");
    ksl::Set(f.Global(G::cpu_status), "");
    SetAll(f, kSelectorFlags);
    ksl::Set(f.Global(G::flare_mode), "OFF");
    SetAll(f, {{G::creators_appear_x, 0}, {G::selector_show, 0}});
    f.Line(3);
    const double tile = Number(f, G::ball_tile_size);
    // Half a tile inside the board's edge: with a tile of 56 and an end at 1000, the red selector
    // starts at 972. The start positions have their own globals because EndContinuesBlock returns
    // the selectors to them after each round.
    ksl::Set(f.Global(G::selector_x_red_start_pos), Number(f, G::tiles_end_x) - tile / 2);
    ksl::Set(f.Global(G::selector_x_blue_start_pos), Number(f, G::tiles_start_x) + tile / 2);
    ksl::Set(f.Global(G::selector_x_red), f.Global(G::selector_x_red_start_pos));
    ksl::Set(f.Global(G::selector_x_blue), f.Global(G::selector_x_blue_start_pos));
    SetAll(f, kChoiceFlags);
    ksl::Set(f.Global(G::kb_selector_y), Number(f, G::tiles_start_y) + tile / 2);
    SetAll(f, kLastFlags);
    f.Line(4);
    // A full bar's size; against the computer only at one of its four difficulties.
    const double barSize = Holds(f.Global(G::game_balls_mode), BallsMode::Half) ? 325 : 425;
    // Against the computer, any other difficulty leaves powerbonus_qty as it was. Difficulty 25
    // with half the balls gives 325; a human opponent gives a size at every difficulty.
    const TypedValue& difficulty = f.Global(G::ai_opponent_cfg);
    if (Holds(f.Global(G::game_opponent), Player::Human) || ksl::Equal(difficulty, 1) || ksl::Equal(difficulty, 25) ||
        ksl::Equal(difficulty, 50) || ksl::Equal(difficulty, 95))
        ksl::Set(f.Global(G::powerbonus_qty), barSize);
    f.Line(5);
    SetAll(f, {{G::red_arrow_lights_mode, 0}, {G::green_arrow_lights_mode, 0}});
    f.Line(6);
    // The same reset that NextRoundBeginBlock runs, so the first round and the later ones share
    // it.
    f.Call(script_reset_vars);
}

namespace match {

// Runs in the controller's create event, and its order matters: globals first, then the serving
// objects, the creators, the board and the first mover.
void SetUpMatch(ksl::Frame& f) {
    ForgetKeptPictures();
    f.Line(1);
    // Must precede the objects and board scripts below, which could otherwise see the level,
    // scores and flags of the previous match.
    f.Call(script_main_control);
    f.Line(2);
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    struct Placed {
        int32_t object;
        double x, y;
    };
    const Placed services[] = {
        {ksl::obj_surface_control, x, y}, {ksl::obj_audio_control, x, y},   {ksl::obj_hud_display, x, y},
        {ksl::obj_ball_selector, x, y},   {ksl::obj_shadows_control, x, y}, {ksl::obj_game_button_menu, 112, 113},
        {ksl::obj_game_button_look, 112, 408}, {ksl::obj_game_button_power, 112, 596}, {ksl::obj_final_arrows, x, y},
        {ksl::obj_hud_green_bar, 492, 5}, {ksl::obj_hud_red_bar, 1580, 5}, {ksl::obj_pause_menu, x, y},
    };
    // Instances are created in table order, so an object that needs another one in its create
    // event must stand after it.
    for (const Placed& service : services) ksl::Create(service.x, service.y, service.object);
    f.Line(3);
    ksl::Set(f.Self(I::cpu_selected_temp_num), 0);
    f.Line(4);
    Deal(f, script_deploy_ball_creators);
    f.Line(5);
    // NextRoundBeginDelayedBlock calls this script again for later rounds, after swapping the
    // halves.
    if (Holds(f.Global(G::game_balls_mode), BallsMode::Half)) Deal(f, script_deploy_half_game_top_blocks);
    f.Line(6);
    ksl::Create(x, y, ksl::obj_ball_flare);
    f.Line(7);
    // No creator takes part until the state machine activates the moving side.
    f.Call(Fn::instance_deactivate_object, {ksl::obj_ball_creator_red});
    // A deactivated instance runs no events and is not found by collision tests, so work that must
    // reach the creators belongs above these calls.
    f.Call(Fn::instance_deactivate_object, {ksl::obj_ball_creator_blue});
    f.Line(8);
    SetState(f, MatchState::PreDecideFirstMove);
    ksl::Set(f.Self(I::move_first_counter), 6);
    f.Line(9);
    DealFirstBoard(f);
    f.Line(10);
    ksl::Create(x, y, ksl::obj_dark_cells);
    ksl::Create(x, y, ksl::obj_look_opponent);
    f.Line(11);
    // Zero is also the resting scan position that ScanOver leaves; ScanAt sets a real one before
    // each scan.
    for (I slot : {I::check_x, I::check_y, I::allow_first_turn, I::first_turn_delay, I::anykey_title})
        ksl::Set(f.Self(slot), 0);
    DecideFirstMover(f);
    f.Line(13);
    // NewRoundBeginNextBlock makes the same test, so a later round can still create this object
    // while ads_interstitial_shown is 0.
    if (ksl::Equal(f.Global(G::ads_enabled), 1) && ksl::Equal(f.Global(G::ads_interstitial_shown), 0))
        ksl::Create(x, y, ksl::obj_ads_show_ingame);
    // The board's background is made here, in the step that makes the room, not in its first frames.
    MakeBackgroundAhead(f);
}

}  // namespace match

// The array is static because the span only refers to it, and MatchBindings copies from it after
// this function has returned.
std::span<const Binding> SetUpBindings() {
    static const Binding bindings[] = {Script(kMainControl, script_main_control)};
    return bindings;
}

}  // namespace game
