// The picture's service objects. obj_black_bars_fix paints black bars over what the window shows
// outside the 16:9 design area (recomputed only when the window's size changes); obj_surface_control
// composes the match room: the board's background surface first, the HUD surface through the bloom
// shader, the game's particle systems, and at last the whole application surface onto the GUI layer.
#include <cmath>
#include <utility>
#include <vector>

#include "game/match/Match_Bindings.h"
#include "game/match/Match_Control.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;
using ksl::Value;

Value Held(ksl::Frame& f, G global) { return Value::Of(f.Global(global)); }
Value Held(ksl::Frame& f, I variable) { return Value::Of(f.Self(variable)); }

// ---- obj_black_bars_fix ----

constexpr I kBarCorners[8] = {I::bar1_x1, I::bar1_y1, I::bar1_x2, I::bar1_y2,
                              I::bar2_x1, I::bar2_y1, I::bar2_x2, I::bar2_y2};

constinit ksl::Code kBarsCreate{"ksl_Object_obj_black_bars_fix_Create_0"};

void BarsCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kBarsCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::window_h), f.Call(Fn::window_get_height));
    ksl::Set(f.Self(I::window_w), f.Call(Fn::window_get_width));
    ksl::Set(f.Self(I::window_w_prev), f.Self(I::window_w));
    ksl::Set(f.Self(I::window_h_prev), f.Self(I::window_h));
    ksl::Set(f.Self(I::bars_state), 0);
    f.Line(2);
    ksl::Set(f.Self(I::screen_ratio), ksl::Real(f.Global(G::screen_width)) / ksl::Real(f.Global(G::screen_height)));
    f.Line(3);
    // A window of another shape has its bars computed in the first begin step.
    const double w = ksl::Real(f.Self(I::window_w)), h = ksl::Real(f.Self(I::window_h));
    if (h == 0 || !ksl::Equal(f.Self(I::screen_ratio), w / h)) {
        ksl::Set(f.Self(I::window_w_prev), -1);
        ksl::Set(f.Self(I::window_h_prev), -1);
    }
    f.Line(4);
    for (I corner : kBarCorners) ksl::Set(f.Self(corner), 0);
}

void SetBar(ksl::Frame& f, int bar, double x1, double y1, double x2, double y2) {
    const double corners[4] = {x1, y1, x2, y2};
    for (int k = 0; k < 4; ++k) ksl::Set(f.Self(kBarCorners[bar * 4 + k]), corners[k]);
}

constinit ksl::Code kBarsBeginStep{"ksl_Object_obj_black_bars_fix_Step_1"};

void BarsBeginStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kBarsBeginStep, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::window_w), f.Call(Fn::window_get_width));
    ksl::Set(f.Self(I::window_h), f.Call(Fn::window_get_height));
    f.Line(2);
    const double w = ksl::Real(f.Self(I::window_w)), h = ksl::Real(f.Self(I::window_h));
    if (ksl::Equal(f.Self(I::window_w_prev), w) && ksl::Equal(f.Self(I::window_h_prev), h)) return;
    // A window without area (minimised) has no shape to fit: it is measured again once it has one.
    if (w <= 0 || h <= 0) return;
    f.Line(3);
    const double ratio = w / h;
    const double screenW = ksl::Real(f.Global(G::screen_width)), screenH = ksl::Real(f.Global(G::screen_height));
    const double vx = f.Get(V::view_xview, 0).Real(), vy = f.Get(V::view_yview, 0).Real();
    const double vw = f.Get(V::view_wview, 0).Real(), vh = f.Get(V::view_hview, 0).Real();
    if (ksl::Equal(f.Self(I::screen_ratio), ratio)) {
        ksl::Set(f.Self(I::bars_state), 0);
    } else if (ksl::Greater(f.Self(I::screen_ratio), ratio)) {
        // Relatively taller: bars above and below, each a margin in design units plus 50 of overlap.
        ksl::Set(f.Self(I::bars_state), 1);
        const double k = w / screenW;
        const double bar = std::ceil(((h - k * screenH) / 2) / k) + 50;
        SetBar(f, 0, vx, vy - bar, vw, vy - 1);
        SetBar(f, 1, vx, vh - 1, vw, vh + bar);
    } else {
        ksl::Set(f.Self(I::bars_state), 2);
        const double k = h / screenH;
        const double bar = std::ceil(((w - k * screenW) / 2) / k) + 50;
        SetBar(f, 0, vx - bar, vy, vx - 1, vh);
        SetBar(f, 1, vw, vy, vw + bar, vh);
    }
    f.Line(20);
    ksl::Set(f.Self(I::window_w_prev), w);
    ksl::Set(f.Self(I::window_h_prev), h);
}

constinit ksl::Code kBarsDrawGui{"ksl_Object_obj_black_bars_fix_Draw_64"};

void BarsDrawGui(CInstance* self, CInstance* other) {
    ksl::Frame f(kBarsDrawGui, self, other);
    f.Line(1);
    if (!ksl::Greater(f.Self(I::bars_state), 0)) return;
    f.Line(2);
    f.Call(Fn::draw_set_colour, {0});
    for (int bar = 0; bar < 2; ++bar)
        f.Call(Fn::draw_rectangle, {Held(f, kBarCorners[bar * 4]), Held(f, kBarCorners[bar * 4 + 1]),
                                    Held(f, kBarCorners[bar * 4 + 2]), Held(f, kBarCorners[bar * 4 + 3]), 0});
}

// ---- obj_surface_control ----

bool SurfaceExists(ksl::Frame& f, G surface) {
    return f.Call(Fn::surface_exists, {Held(f, surface)}).Real() != 0;
}

void FreeBackground(ksl::Frame& f) {
    if (SurfaceExists(f, G::surf_bg)) f.Call(Fn::surface_free, {Held(f, G::surf_bg)});
}

// In the room's first 60 steps the background is asked to be made afresh each step (Alarm 0), for
// whatever settles in the room's first second: the pieces, the window's and the GUI's size. A
// picture made again from the inputs it was made from is the same picture, so the end of the step
// frees and rebuilds it only when what it shows would change; otherwise the full-screen pass is
// saved. The inputs are kept beside the surface from each build, by whichever event made it.
struct BuiltBackground {
    bool freshWanted = false;
    std::vector<double> inputs;
};
BuiltBackground g_BuiltBackground;

void BuildBackground(ksl::Frame& f) {
    f.Call(ScriptByName("script_bg_surface_create"));
    g_BuiltBackground.inputs = BackgroundPictureInputs(f);
}

constinit ksl::Code kSurfacesCreate{"ksl_Object_obj_surface_control_Create_0"};

void SurfacesCreate(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesCreate, self, other);
    f.Line(1);
    f.Call(Fn::application_surface_draw_enable, {0});
    f.Line(2);
    f.Call(Fn::part_system_automatic_draw, {Held(f, G::ps_mega), 0});
    f.Line(3);
    ksl::Set(f.Self(I::bg_surf_fix_counter), 0);
    f.Line(4);
    FreeBackground(f);
    g_BuiltBackground = {};
    // The room is made before the board is dealt: the board's picture is drawn now, shaded while the deal runs.
    PrepareBoardPicture(f);
    f.Line(5);
    f.Set(V::alarm, 1, 0);
    f.Line(6);
    ksl::Set(f.Self(I::bloomIntensity), f.Call(Fn::shader_get_uniform, {ksl::shader_bloom, "intensity"}));
    ksl::Set(f.Self(I::bloomblurSize), f.Call(Fn::shader_get_uniform, {ksl::shader_bloom, "blurSize"}));
}

constinit ksl::Code kSurfacesAlarm0{"ksl_Object_obj_surface_control_Alarm_0"};

void SurfacesAlarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesAlarm0, self, other);
    f.Line(1);
    g_BuiltBackground.freshWanted = true;
    f.Line(2);
    TypedValue& counter = f.Self(I::bg_surf_fix_counter);
    ksl::Set(counter, ksl::Real(counter) + 1);
    f.Line(3);
    if (ksl::Less(counter, 60)) f.Set(V::alarm, 1, 0);
}

// A HUD surface that is gone comes back transparent, and the HUD draws itself into it again.
constinit ksl::Code kSurfacesBeginStep{"ksl_Object_obj_surface_control_Step_1"};

void SurfacesBeginStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesBeginStep, self, other);
    f.Line(1);
    if (SurfaceExists(f, G::surf_hud)) return;
    f.Line(2);
    ksl::Set(f.Global(G::surf_hud), f.Call(Fn::surface_create, {f.Get(V::view_wview, 0), 52}));
    f.Line(3);
    f.Call(Fn::surface_set_target, {Held(f, G::surf_hud)});
    f.Call(Fn::draw_clear_alpha, {0, 0});
    f.Call(Fn::surface_reset_target);
    NoteHudStripDrawn();
    f.Line(4);
    ksl::Set(f.Global(G::hud_redraw), 1);
}

constinit ksl::Code kSurfacesEndStep{"ksl_Object_obj_surface_control_Step_2"};

void SurfacesEndStep(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesEndStep, self, other);
    f.Line(1);
    if (std::exchange(g_BuiltBackground.freshWanted, false) && SurfaceExists(f, G::surf_bg) &&
        BackgroundPictureInputs(f) != g_BuiltBackground.inputs)
        FreeBackground(f);
    f.Line(2);
    if (!SurfaceExists(f, G::surf_bg)) BuildBackground(f);
}

constinit ksl::Code kSurfacesDrawBegin{"ksl_Object_obj_surface_control_Draw_72"};

void SurfacesDrawBegin(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesDrawBegin, self, other);
    f.Line(1);
    if (!SurfaceExists(f, G::surf_bg)) BuildBackground(f);
    f.Line(2);
    DrawBoardBackground(f);
}

constinit ksl::Code kSurfacesDraw{"ksl_Object_obj_surface_control_Draw_0"};

void SurfacesDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesDraw, self, other);
    f.Line(1);
    if (SurfaceExists(f, G::surf_hud)) {
        f.Line(2);
        DrawHudBloom(f, Held(f, I::bloomIntensity), Held(f, I::bloomblurSize));
    }
    f.Line(8);
    for (G system : {G::particle_sys_running, G::particle_sys_teleport, G::particle_sys_powerball, G::ps_mega})
        f.Call(Fn::part_system_drawit, {Held(f, system)});
}

// The finished picture onto the GUI layer, opaque whatever the surface's alpha holds.
constinit ksl::Code kSurfacesDrawGui{"ksl_Object_obj_surface_control_Draw_64"};

void SurfacesDrawGui(CInstance* self, CInstance* other) {
    ksl::Frame f(kSurfacesDrawGui, self, other);
    f.Line(1);
    f.Call(Fn::draw_enable_alphablend, {0});
    f.Line(2);
    f.Call(Fn::draw_surface_stretched, {f.Get(V::application_surface), 0, 0, f.Call(Fn::display_get_gui_width),
                                        f.Call(Fn::display_get_gui_height)});
    f.Line(3);
    f.Call(Fn::draw_enable_alphablend, {1});
}

}  // namespace

namespace match {

void MakeBackgroundAhead(ksl::Frame& f) {
    if (SurfaceExists(f, G::surf_bg)) return;
    BuildBackground(f);
    KeepBoardBackgroundAhead(f);
}

}  // namespace match

std::span<const Binding> DisplayObjectBindings() {
    static const Binding rows[] = {
        Handler(kBarsCreate, &BarsCreate),
        Handler(kBarsBeginStep, &BarsBeginStep),
        Handler(kBarsDrawGui, &BarsDrawGui),
        Handler(kSurfacesCreate, &SurfacesCreate),
        Handler(kSurfacesAlarm0, &SurfacesAlarm0),
        Handler(kSurfacesBeginStep, &SurfacesBeginStep),
        Handler(kSurfacesEndStep, &SurfacesEndStep),
        Handler(kSurfacesDrawBegin, &SurfacesDrawBegin),
        Handler(kSurfacesDraw, &SurfacesDraw),
        Handler(kSurfacesDrawGui, &SurfacesDrawGui),
    };
    return rows;
}

}  // namespace game
