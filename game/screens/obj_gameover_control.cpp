// obj_gameover_control: the screen after a finished match. It names the winner (or calls a draw),
// the winner's lead, both sides' points and the kind of RED's player, and zooms in the photo of the
// final board, tilted in a white frame; a new hiscore opens a gap between the two sides' blocks from
// the first frame and is announced there once the photo has settled. Two text buttons leave: to the
// menu, or into another match with the same options. obj_screen_fade fades the menu's background in
// over the finished match in the second before it comes here.
#include "game/Game_Values.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_gameover_control_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_gameover_control_Alarm_0"};
constinit ksl::Code kStep{"ksl_Object_obj_gameover_control_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_gameover_control_Draw_0"};
constinit ksl::Code kAgainCreate{"ksl_Object_obj_gameover_btn_play_again_Create_0"};
constinit ksl::Code kAgainAlarm0{"ksl_Object_obj_gameover_btn_play_again_Alarm_0"};
constinit ksl::Code kMenuCreate{"ksl_Object_obj_gameover_btn_to_menu_Create_0"};
constinit ksl::Code kMenuAlarm0{"ksl_Object_obj_gameover_btn_to_menu_Alarm_0"};
constinit ksl::Code kMenuBackspace{"ksl_Object_obj_gameover_btn_to_menu_KeyPress_8"};
constinit ksl::Code kMenuEscape{"ksl_Object_obj_gameover_btn_to_menu_KeyPress_27"};
constinit ksl::Code kFadeCreate{"ksl_Object_obj_screen_fade_Create_0"};
constinit ksl::Code kFadeStep{"ksl_Object_obj_screen_fade_Step_0"};
constinit ksl::Code kFadeDrawGui{"ksl_Object_obj_screen_fade_Draw_64"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kWhite = 16777215, kBlack = 0;
// Green's block moves up by this and red's down, so the gap between them grows by 60: from 515 and
// 660 to 485 and 690, with the announcement at 555.
constexpr double kIndentHiscore = 30;

double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }
ksl::Value Held(ksl::Frame& f, I slot) { return ksl::Value::Of(f.Self(slot)); }
ksl::Value GlobalValue(ksl::Frame& f, G slot) { return ksl::Value::Of(f.Global(slot)); }

// The answer comes back as a number, so it is tested against 0.5. Both drawing and deleting the
// photo depend on this check.
bool PhotoExists(ksl::Frame& f) {
    return f.Call(Fn::sprite_exists, {GlobalValue(f, G::gameover_screenshot)}).Real() > 0.5;
}

// Works out the whole result once; Draw then only reads the slots. The texts have to be loaded
// before the scores are compared, because the result lines are copied from them.
void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Call(Fn::os_powersave_enable, {1});
    f.Line(2);
    // Starting values of the entrance: Step takes the scale from 0.1 to about 0.45, the opacity
    // from 0 to 1 and the angle from -3 to 3.
    ksl::Set(f.Self(I::screenshot_scale), 0.1);
    ksl::Set(f.Self(I::screenshot_alpha), 0);
    ksl::Set(f.Self(I::screenshot_angle), -3);
    // Makes up for a surface of another width than the screen: a screen_width of 1920 over a
    // surface of 1280 gives 1.5. Step applies it to the photo but not to the white frame.
    const double surfaceWidth = f.Call(Fn::surface_get_width, {f.Get(V::application_surface)}).Real();
    // Without an application surface the photo keeps the design's scale.
    ksl::Set(f.Self(I::screen_scale_factor),
             surfaceWidth > 0 ? ksl::Real(f.Global(G::screen_width)) / surfaceWidth : 1.0);
    for (I scale : {I::screen_bg_scale_w, I::screen_bg_scale_h, I::screen_img_scale}) ksl::Set(f.Self(scale), 0);
    ksl::Set(f.Self(I::happening_screenshot), 0);
    ksl::Set(f.Self(I::happening_hiscore), 0);
    f.Line(10);
    ksl::Create(435, 975, ksl::obj_gameover_btn_to_menu);
    ksl::Create(1480, 975, ksl::obj_gameover_btn_play_again);
    f.Line(12);
    ksl::Set(f.Self(I::indent_hiscore), 0);
    f.Line(13);
    const struct {
        I slot;
        const char* key;
    } texts[] = {{I::str_green_player, "game_hud_green_player"}, {I::str_red_player, "game_hud_red_player"},
                 {I::str_wins, "game_hud_wins"},                 {I::str_wins_by, "game_hud_wins_by"},
                 {I::str_wins_points, "game_hud_wins_points"},   {I::str_draw_game, "game_hud_draw_game"},
                 {I::str_equal_score, "game_hud_equal_score"},   {I::str_you_have_hiscore, "game_hud_you_have_hiscore"}};
    for (const auto& text : texts) ksl::Set(f.Self(text.slot), Screens_LangText(f, text.key));
    f.Line(21);
    if (Holds(f.Global(G::game_opponent), Player::Human)) {
        ksl::Set(f.Self(I::str_opponent), Screens_LangText(f, "game_over_human"));
    } else {
        const struct {
            double cfg;
            const char* key;
        } kinds[] = {{1, "game_over_extreme"}, {25, "game_over_hard"}, {50, "game_over_normal"}, {95, "game_over_easy"}};
        // The setting runs backwards, with 1 the hardest and 95 the easiest, and has to match a
        // listed value exactly.
        for (const auto& kind : kinds)
            if (ksl::Equal(f.Global(G::ai_opponent_cfg), kind.cfg)) ksl::Set(f.Self(I::str_opponent), Screens_LangText(f, kind.key));
    }
    f.Line(30);
    ksl::Set(f.Self(I::str_display_player_wins), "");
    // A draw does not call leadLine, so the points line then keeps the value set here.
    ksl::Set(f.Self(I::str_display_by_points), "");
    f.Line(32);
    // The sound is not started a second time while it is still playing.
    if (ksl::Equal(f.Global(G::sound_fx), 1) && f.Call(Fn::audio_is_playing, {ksl::snd_shutter_photo}).Real() <= 0.5)
        f.Call(Fn::audio_play_sound, {ksl::snd_shutter_photo, 10, 0});

    f.Line(35);
    const double green = ksl::Real(f.Global(G::score_green)), red = ksl::Real(f.Global(G::score_red));
    const bool hiscore = ksl::Equal(f.Global(G::hiscore_achieved), 1);
    // Reads score_difference, so the caller must store the lead first. With green at 120 and red
    // at 95 the line holds 25 between the two language texts.
    auto leadLine = [&] {
        const std::string lead = f.Call(Fn::string, {GlobalValue(f, G::score_difference)}).Text();
        ksl::Set(f.Self(I::str_display_by_points),
                 ksl::Value::Of(f.Self(I::str_wins_by)).Text() + " " + lead + " " + ksl::Value::Of(f.Self(I::str_wins_points)).Text());
    };
    if (cmp::Gt(green, red)) {
        ksl::Set(f.Global(G::score_difference), green - red);
        ksl::Set(f.Self(I::str_display_player_wins), f.Self(I::str_green_player));
        ksl::Set(f.Self(I::col_winner_string), f.Global(G::col_hud_titles_green));
        ksl::Set(f.Self(I::col_winner_string_outline), f.Global(G::col_hud_titles_green_outline));
        leadLine();
        // The gap opens for a green win or a draw; a red win leaves the indent at 0.
        if (hiscore) ksl::Set(f.Self(I::indent_hiscore), kIndentHiscore);
    } else if (cmp::Gt(red, green)) {
        ksl::Set(f.Global(G::score_difference), red - green);
        ksl::Set(f.Self(I::str_display_player_wins), f.Self(I::str_red_player));
        ksl::Set(f.Self(I::col_winner_string), f.Global(G::col_hud_titles_red));
        ksl::Set(f.Self(I::col_winner_string_outline), f.Global(G::col_hud_titles_red_outline));
        leadLine();
    } else {
        ksl::Set(f.Self(I::str_display_player_wins), f.Self(I::str_draw_game));
        ksl::Set(f.Self(I::col_winner_string), f.Global(G::col_hud_titles_yellow));
        ksl::Set(f.Self(I::col_winner_string_outline), f.Global(G::col_hud_titles_yellow_outline));
        // Draw writes str_wins under the headline in each case, so replacing the text here spares
        // it a separate branch for a draw.
        ksl::Set(f.Self(I::str_wins), f.Self(I::str_equal_score));
        if (hiscore) ksl::Set(f.Self(I::indent_hiscore), kIndentHiscore);
    }
}

// The photo zooms in (scaled by the frame factor), fades in and tilts (a fixed amount a step).
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    const double delta = ksl::Real(f.Global(G::delta));
    f.Line(1);
    if (ksl::Equal(f.Self(I::happening_screenshot), 0)) {
        // At delta 1 the scale grows by 0.02 a step and passes 0.45 after 18 steps, at 0.46. It is
        // not cut back, so the final size depends slightly on delta.
        if (ksl::Less(f.Self(I::screenshot_scale), 0.45)) {
            ksl::Set(f.Self(I::screenshot_scale), Own(f, I::screenshot_scale) + 0.02 * delta);
        } else {
            // The flag makes this happen once. Without it the alarm would be set anew on each step
            // and never run out. The wait is half a second.
            ksl::Set(f.Self(I::happening_screenshot), 1);
            f.Set(V::alarm, f.Get(V::room_speed).Real() * 0.5 / delta, 0);
        }
    }
    f.Line(8);
    // Takes 40 steps from clear to opaque; the other branch then holds it at exactly 1.
    if (ksl::Less(f.Self(I::screenshot_alpha), 1)) ksl::Set(f.Self(I::screenshot_alpha), Own(f, I::screenshot_alpha) + 0.025);
    else ksl::Set(f.Self(I::screenshot_alpha), 1);
    f.Line(10);
    // From -3 to 3 by 0.25 is 24 steps.
    if (ksl::Less(f.Self(I::screenshot_angle), 3)) ksl::Set(f.Self(I::screenshot_angle), Own(f, I::screenshot_angle) + 0.25);
    f.Line(11);
    const double scale = Own(f, I::screenshot_scale);
    // The frame is scaled a little more than the photo, 4% across and 7% down, which leaves the
    // white border. These sizes follow the zoom, so they are worked out after it.
    ksl::Set(f.Self(I::screen_bg_scale_w), scale * 1.04);
    ksl::Set(f.Self(I::screen_bg_scale_h), scale * 1.07);
    ksl::Set(f.Self(I::screen_img_scale), Own(f, I::screen_scale_factor) * scale);
}

// Rings half a second after the zoom has ended. Without a new hiscore nothing more happens; with
// one, the flag lets Draw show the announcement.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::hiscore_achieved), 1)) return;
    ksl::Set(f.Self(I::happening_hiscore), 1);
    if (ksl::Equal(f.Global(G::sound_fx), 1)) f.Call(Fn::audio_play_sound, {ksl::snd_shot_gameover, 10, 0});
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    const ksl::ScriptFn border = ScriptByName("draw_text_transformed_color_border");
    // Uses one scale for both directions and passes the same face colour four times, so a caller
    // gives just the place, text, size and two colours.
    auto text = [&](double x, double y, const ksl::Value& what, double scale, const ksl::Value& face, const ksl::Value& rim) {
        f.Call(border, {x, y, what, scale, scale, 0, face, face, face, face, 1, rim, 2});
    };
    auto points = [&](G score) {
        return ksl::Value(f.Call(Fn::string, {GlobalValue(f, score)}).Text() + " " + Held(f, I::str_wins_points).Text());
    };
    const double indent = Own(f, I::indent_hiscore);
    const ksl::Value green = GlobalValue(f, G::col_hud_titles_green), red = GlobalValue(f, G::col_hud_titles_red);
    f.Line(3);
    f.Call(Fn::draw_set_font, {ksl::font_menu_large});
    text(960, 90, Held(f, I::str_display_player_wins), 1, Held(f, I::col_winner_string), Held(f, I::col_winner_string_outline));
    f.Line(5);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    text(960, 195, Held(f, I::str_wins), 0.9, kWhite, kBlack);
    text(960, 280, Held(f, I::str_display_by_points), 0.6, kWhite, kBlack);
    f.Line(8);
    // The indent is subtracted for green and added for red, so the blocks part evenly and their
    // own lines keep their spacing.
    text(440, 435 - indent, Held(f, I::str_green_player), 0.9, green, kBlack);
    text(440, 515 - indent, points(G::score_green), 0.9, kWhite, kBlack);
    text(440, 660 + indent, Held(f, I::str_red_player), 0.9, red, kBlack);
    text(440, 723 + indent, ksl::Value("[" + Held(f, I::str_opponent).Text() + "]"), 0.6, red, kBlack);
    text(440, 793 + indent, points(G::score_red), 0.9, kWhite, kBlack);
    f.Line(14);
    if (ksl::Equal(f.Self(I::happening_hiscore), 1)) {
        f.Call(Fn::draw_set_font, {ksl::font_menu});
        f.Call(Fn::draw_set_halign, {1});
        f.Call(Fn::draw_set_valign, {1});
        text(440, 555, Held(f, I::str_you_have_hiscore), 0.6, GlobalValue(f, G::col_hud_titles_purple), kBlack);
    }
    f.Line(20);
    const ksl::Value angle = Held(f, I::screenshot_angle);
    // The frame comes first so that the photo lies over it. Both use the same position and angle,
    // which keeps them together while they tilt.
    f.Call(Fn::draw_sprite_ext, {ksl::spr_white_bg, 0, 1350, 590, Held(f, I::screen_bg_scale_w), Held(f, I::screen_bg_scale_h),
                                 angle, ksl::c_white, 1});
    // A match that made no photo leaves the frame empty.
    if (PhotoExists(f)) {
        const ksl::Value scale = Held(f, I::screen_img_scale);
        f.Call(Fn::draw_sprite_ext, {GlobalValue(f, G::gameover_screenshot), 0, 1350, 590, scale, scale, angle, ksl::c_white,
                                     Held(f, I::screenshot_alpha)});
    }
}

// Shared by the two buttons. The title, colour and size are set before the inherited Create runs,
// so the parent's code finds them ready.
void ButtonCreate(ksl::Frame& f, const char* key, double red, double green, double blue) {
    f.Line(1);
    ksl::Set(f.Self(I::button_title), Screens_LangText(f, key));
    ksl::Set(f.Self(I::button_background), 1);
    ksl::Set(f.Self(I::button_color), ksl::MakeColourRgb(red, green, blue));
    ksl::Set(f.Self(I::button_size), 0.9);
    f.Line(5);
    f.Call(Fn::event_inherited);
}

// The photo goes with the screen; the next match makes its own.
void DeletePhoto(ksl::Frame& f) {
    // The check covers a match that made no photo, where there is nothing to delete.
    if (PhotoExists(f)) f.Call(Fn::sprite_delete, {GlobalValue(f, G::gameover_screenshot)});
}

void MenuCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuCreate, self, other);
    ButtonCreate(f, "game_over_btn_to_menu", 255, 162, 0);
}

// The way out to the menu, also used by the Escape and Backspace handlers. The photo is deleted
// before the room change, while this screen still has charge of it.
void MenuAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuAlarm0, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    DeletePhoto(f);
    f.Line(3);
    f.Call(Fn::room_goto, {ksl::room_menu});
}

void MenuEscape(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuEscape, self, other);
    f.Line(1);
    // Sets alarm 0 to run out after one step instead of leaving directly, so the key goes through
    // the same exit as the button and the photo is deleted there too.
    f.Set(V::alarm, 1, 0);
}

void MenuBackspace(CInstance* self, CInstance* other) {
    ksl::Frame f(kMenuBackspace, self, other);
    f.Line(1);
    // On Android the back button arrives as Backspace; on other systems the key does nothing here.
    if (ksl::Equal(f.Get(V::os_type).v, ksl::os_android)) f.Set(V::alarm, 1, 0);
}

void AgainCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kAgainCreate, self, other);
    ButtonCreate(f, "game_over_btn_play_again", 167, 254, 10);
}

// Another match with the options of the last one.
void AgainAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAgainAlarm0, self, other);
    f.Line(1);
    f.Call(Fn::event_inherited);
    f.Line(2);
    f.Call(ScriptByName("script_banner_hide"));
    // The options are saved before the room changes, so they are stored by the time the next match
    // begins.
    f.Call(ScriptByName("script_save_game_options"));
    f.Line(4);
    DeletePhoto(f);
    f.Line(5);
    const bool android = ksl::Equal(f.Get(V::os_type).v, ksl::os_android);
    // Android passes through the interstitial room first; other systems go straight to the match.
    f.Call(Fn::room_goto, {android ? ksl::room_interstitial : ksl::room_game});
}

void FadeCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kFadeCreate, self, other);
    f.Line(1);
    f.Set(V::image_alpha, 0);
}

// One second from clear to opaque; the last step may overshoot 1 a little.
void FadeStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kFadeStep, self, other);
    f.Line(1);
    const double alpha = f.Get(V::image_alpha).Real();
    // At room_speed 60 and delta 1 each step adds 1/60, so 60 steps fill the second. Delta scales
    // the step, which keeps the time the same at other frame rates.
    if (cmp::Lt(alpha, 1))
        f.Set(V::image_alpha, alpha + 1 / f.Get(V::room_speed).Real() * ksl::Real(f.Global(G::delta)));
}

void FadeDrawGui(CInstance* self, CInstance* other) {
    ksl::Frame f(kFadeDrawGui, self, other);
    f.Line(1);
    // Drawn in the GUI pass, so the menu's background covers the finished match as its alpha
    // rises.
    f.Call(Fn::draw_background_ext, {ksl::bg_menu, 0, 0, 1, 1, 0, ksl::c_white, f.Get(V::image_alpha)});
}

}  // namespace

std::span<const Binding> GameOverBindings() {
    // Static, so the span handed back stays valid. The two buttons and the fade are listed here
    // with the screen itself.
    static const Binding bindings[] = {
        Handler(kCreate, Create),           Handler(kAlarm0, Alarm0),           Handler(kStep, Step),
        Handler(kDraw, Draw),               Handler(kAgainCreate, AgainCreate), Handler(kAgainAlarm0, AgainAlarm0),
        Handler(kMenuCreate, MenuCreate),   Handler(kMenuAlarm0, MenuAlarm0),   Handler(kMenuBackspace, MenuBackspace),
        Handler(kMenuEscape, MenuEscape),   Handler(kFadeCreate, FadeCreate),   Handler(kFadeStep, FadeStep),
        Handler(kFadeDrawGui, FadeDrawGui),
    };
    return bindings;
}

}  // namespace game
