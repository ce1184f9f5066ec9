// The end of a match: the statistics, a screenshot of the finished board for the game-over screen,
// the screen fade, and one second later the game-over room.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/match/Match_Code.h"
#include "game/match/Match_Control.h"

namespace game::match {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

void GameOverBeginBlock(ksl::Frame& f) {
    f.Line(90);
    ksl::Set(f.Global(G::music_gameover_off), 1);
    f.Line(91);
    CallScript(f, "script_statistics_update");
    f.Line(92);
    CallScript(f, "script_show_both_players");
    f.Line(93);
    const ksl::Value application = f.Get(V::application_surface);
    const ksl::Value width = f.Call(Fn::surface_get_width, {application});
    const ksl::Value height = f.Call(Fn::surface_get_height, {application});
    TypedValue& surface = f.Self(I::screenshot_surface);
    ksl::Set(surface, f.Call(Fn::surface_create, {width, height}));
    f.Line(94);
    f.Call(Fn::surface_set_target, {ksl::Value::Of(surface)});
    f.Call(Fn::draw_surface, {application, 0, 0});
    f.Line(95);
    // The board's drawing may leave pixels that are not opaque; the game-over screen needs a picture
    // that is, so only the alpha channel is filled.
    f.Call(Fn::draw_set_colour_write_enable, {0, 0, 0, 1});
    f.Call(Fn::draw_set_alpha, {1});
    f.Call(Fn::draw_rectangle, {f.Get(V::view_xview, 0), f.Get(V::view_yview, 0), width, height, 0});
    f.Call(Fn::draw_set_colour_write_enable, {1, 1, 1, 1});
    f.Line(96);
    f.Call(Fn::surface_reset_target);
    f.Line(97);
    SetState(f, MatchState::GameOverScreenshot);
}

void GameOverScreenshotBlock(ksl::Frame& f) {
    f.Line(100);
    // A surface lost since the last step only costs the screenshot.
    const ksl::Value surface = ksl::Value::Of(f.Self(I::screenshot_surface));
    if (f.Call(Fn::surface_exists, {surface}).Real() > 0.5) {
        const double w = f.Call(Fn::surface_get_width, {surface}).Real();
        const double h = f.Call(Fn::surface_get_height, {surface}).Real();
        ksl::Set(f.Global(G::gameover_screenshot),
                 f.Call(Fn::sprite_create_from_surface,
                        {surface, f.Get(V::view_xview, 0), f.Get(V::view_yview, 0), w, h, 0, 0, w / 2, h / 2}));
        f.Call(Fn::surface_free, {surface});
    }
    f.Line(101);
    SetState(f, MatchState::GameOverWaiting);
    f.Line(102);
    ksl::Create(0, 0, ksl::obj_screen_fade);
    f.Line(103);
    SetAlarm(f, 6, 1);
}

void LeaveMatch(ksl::Frame& f) {
    f.Line(1);
    f.Call(script_game_leave_clean);
    f.Line(2);
    f.Call(Fn::room_goto, {ksl::room_gameover});
}

}  // namespace game::match
