// Start-up: obj_main_init (the one instance of room_init) gives every global its start value,
// makes the long-lived particle systems, applies the full-screen setting, creates the persistent
// service objects and moves on to the intro room; room_init's creation code fits the 1920 x 1080
// design to the display.
#include <algorithm>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/match/Match_Bindings.h"
#include "game/match/Match_Code.h"

namespace game {

namespace {
// Brings the game from its first room to the intro room in two stages. Create runs
// script_init_vars before anything else, because the later steps read globals such as fullscreen
// and ads_enabled, and then makes the service objects. It leaves the room change to an alarm, and
// the alarm's number depends on whether ads are on. Both alarm paths fill in the layout positions
// from kPositionTable before the room changes. The room's creation code separately sizes the
// application surface to the display and fixes the GUI at the design size.
constinit ksl::Code kCreate{"ksl_Object_obj_main_init_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_main_init_Alarm_0"};
constinit ksl::Code kAlarm1{"ksl_Object_obj_main_init_Alarm_1"};
constinit ksl::Code kAlarm2{"ksl_Object_obj_main_init_Alarm_2"};
constinit ksl::Code kRoomCode{"ksl_Room_room_init_Create"};
constinit ksl::Code kFitting{"ksl_Script_script_room_init_creation"};
constinit ksl::Code kPositions{"ksl_Script_script_ad_dependant_position_vars"};

using ksl::Fn;
using ksl::G;
using ksl::V;

// Kept as doubles so that the aspect ratio is a real division: 1920 / 1080 gives 1.777..., where
// whole numbers would give 1.
constexpr double kDesignWidth = 1920, kDesignHeight = 1080;

// The screen positions that depend on whether ads are shown: without ads, with ads.
struct Position {
    G global;
    double withoutAds, withAds;
};
// Values are in design pixels with y growing downward, and no with-ads value exceeds its
// without-ads one. The top of the main menu, for instance, moves up from 450 to 410.
constexpr Position kPositionTable[] = {
    {G::front_logo_y, 170, 170},
    {G::main_menu_top_y, 450, 410},
    {G::main_menu_delimiter, 210, 180},
    {G::main_menu_delimiter2, 200, 170},
    {G::game_opt_title_y, 197, 120},
    {G::game_opt_balls_qty_y, 400, 290},
    {G::game_opt_mode_y, 550, 420},
    {G::game_opt_opponent_y, 710, 570},
    {G::game_opt_game_back_play_y, 920, 760},
    {G::game_opt_quick_balls_qty_y, 450, 340},
    {G::game_opt_quick_opponent_y, 660, 520},
    {G::exit_scr_title_y, 540, 450},
    {G::exit_scr_buttons_y, 840, 680},
    {G::pause_place_y, 80, 60},
    {G::pause_menu_delimiter1, 280, 250},
    {G::pause_menu_delimiter2, 180, 150},
    {G::pause_settings_delimiter1, 290, 260},
    {G::pause_settings_delimiter2, 170, 140},
};

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    // The scripts are looked up by name once, on the first run, and later called in the order
    // listed here.
    static const ksl::ScriptFn kParticleScripts[] = {
        ScriptByName("script_part_powerball_create"), ScriptByName("script_part_teleport_create"),
        ScriptByName("script_part_running_create"), ScriptByName("script_part_megapower_create")};

    f.Line(1);
    f.Call(script_init_vars);
    f.Line(2);
    for (ksl::ScriptFn script : kParticleScripts) f.Call(script);
    f.Line(3);
    f.Call(Fn::window_set_fullscreen, {ksl::Value::Of(f.Global(G::fullscreen))});

    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    f.Line(4);
    // The second argument is the number of steps and the third is the alarm. With ads, alarm 0
    // makes the banner after 1 step and alarm 1 changes the room after 10, so the banner object
    // exists before the room changes. Without ads, alarm 2 changes the room after 1 step.
    if (ksl::Equal(f.Global(G::ads_enabled), 1)) {
        ksl::InstanceCreate(x, y, ksl::obj_ads_load);
        f.Set(V::alarm, 1, 0);
        f.Set(V::alarm, 10, 1);
    } else {
        f.Set(V::alarm, 1, 2);
    }
    f.Line(5);
    ksl::InstanceCreate(x, y, ksl::obj_delta_control);
    ksl::InstanceCreate(x, y, ksl::obj_global_click_control);
    f.Line(6);
    const ksl::Value os = f.Get(V::os_type);
    // Desktop systems only. The Create event of obj_black_bars_fix divides screen_width by
    // screen_height, so both globals must already hold their start values here.
    if (ksl::Equal(os.v, ksl::os_windows) || ksl::Equal(os.v, ksl::os_linux) || ksl::Equal(os.v, ksl::os_macosx)) {
        ksl::InstanceCreate(x, y, ksl::obj_black_bars_fix);
        ksl::InstanceCreate(x, y, ksl::obj_mouse);
    }
    f.Line(7);
    ksl::InstanceCreate(x, y, ksl::obj_menu_music_control);
}

// Alarm 0 (ads only): the banner object.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    ksl::InstanceCreate(f.Get(V::x).Real(), f.Get(V::y).Real(), ksl::obj_ads_banner);
}

// Alarms 1 (with ads) and 2 (without): the positions, then the intro room.
void GoToIntro(ksl::Frame& f) {
    // The positions are written before the room change is requested, so objects of the next room
    // find them set.
    f.Line(1);
    f.Call(script_ad_dependant_position_vars);
    f.Line(2);
    f.Call(Fn::room_goto, {ksl::room_advertise_self});
}

void Alarm1(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm1, self, other);
    GoToIntro(f);
}

void Alarm2(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm2, self, other);
    GoToIntro(f);
}

void RoomInitCreation(CInstance* self, CInstance* other) {
    ksl::Frame f(kRoomCode, self, other);
    f.Line(1);
    f.Call(script_room_init_creation);
}

}  // namespace

void script_room_init_creation(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFitting, self, other);
    f.Line(1);
    // script_init_vars gives these two globals the same 1920 and 1080, so it makes no difference
    // which of the two runs last.
    ksl::Set(f.Global(G::screen_width), kDesignWidth);
    ksl::Set(f.Global(G::screen_height), kDesignHeight);
    const double aspect = kDesignWidth / kDesignHeight;
    double width, height;
    f.Line(2);
    const double displayWidth = f.Call(Fn::display_get_width).Real();
    const double displayHeight = f.Call(Fn::display_get_height).Real();
    // The shorter side of the display sets the size, capped at the design's, and the other side
    // follows from the aspect ratio. A 2560 x 1440 display gives 1920 x 1080, a 1280 x 720 one
    // gives 1280 x 720, and an upright 1080 x 1920 one gives 1080 x 607.5.
    if (displayWidth < displayHeight) {
        width = std::min(kDesignWidth, displayWidth);
        height = width / aspect;
    } else {
        f.Line(3);
        height = std::min(kDesignHeight, displayHeight);
        width = height * aspect;
    }
    f.Line(4);
    f.Call(Fn::surface_resize, {f.Get(V::application_surface), width, height});
    f.Line(5);
    // The GUI layer keeps design units whatever size the surface got, so GUI coordinates need no
    // scaling of their own.
    f.Call(Fn::display_set_gui_size, {kDesignWidth, kDesignHeight});
}

void script_ad_dependant_position_vars(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kPositions, self, other);
    f.Line(1);
    // ads_enabled must have its start value by now. Any value other than 1 selects the without-ads
    // column.
    const bool ads = ksl::Equal(f.Global(G::ads_enabled), 1);
    for (const Position& p : kPositionTable) ksl::Set(f.Global(p.global), ads ? p.withAds : p.withoutAds);
}

std::span<const Binding> StartUpBindings() {
    // Static, because the returned span only points at the array and must stay valid after the
    // call.
    static const Binding bindings[] = {
        Script(kFitting, script_room_init_creation), Script(kPositions, script_ad_dependant_position_vars),
        Handler(kCreate, Create),  Handler(kAlarm0, Alarm0), Handler(kAlarm1, Alarm1), Handler(kAlarm2, Alarm2),
        Handler(kRoomCode, RoomInitCreation),
    };
    return bindings;
}

}  // namespace game
