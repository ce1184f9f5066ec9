// obj_pause_menu: the pause overlay. Escape (and Backspace on Android) toggles the pause through the
// pause script; while the pause is on it draws the frozen frame in grey, the orange title plate with
// its white rim, the info line (round, balls mode, opponent) and the page title. One step after the
// pause began its alarm turns the captured surface into a sprite, which survives a lost surface.
#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_pause_menu_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_pause_menu_Alarm_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_pause_menu_Draw_0"};
constinit ksl::Code kPreDraw{"ksl_Object_obj_pause_menu_Draw_76"};
constinit ksl::Code kBackspace{"ksl_Object_obj_pause_menu_KeyPress_8"};
constinit ksl::Code kEscape{"ksl_Object_obj_pause_menu_KeyPress_27"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kTriangleFan = 6;

ksl::Value Own(ksl::Frame& f, I slot) { return ksl::Value::Of(f.Self(slot)); }
bool Exists(ksl::Frame& f, Fn query, I slot) { return f.Call(query, {Own(f, slot)}).Real() > 0.5; }

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Set(V::x, 0);
    f.Set(V::y, 0);
    f.Line(3);
    ksl::Set(f.Self(I::place_y), f.Global(G::pause_place_y));
    f.Call(ScriptByName("script_set_pause_title_figure"));
    f.Line(5);
    ksl::Set(f.Self(I::LOC_pauseon), f.Global(G::pauseon));
    ksl::Set(f.Self(I::pause_surface), -1);
    ksl::Set(f.Self(I::spr_pause_surface), -1);
    f.Line(8);
    ksl::Set(f.Self(I::str_pause_menu_title), Hud_LangText(f, "game_pause_menu_title"));
    ksl::Set(f.Self(I::str_pause_settings_title), Hud_LangText(f, "game_pause_settings_title"));
    f.Line(10);
    const ksl::Value width = f.Call(Fn::surface_get_width, {f.Get(V::application_surface)});
    ksl::Set(f.Self(I::pause_screen_w), width);
    // Without a width the scale stays unset; the game sizes the application surface before a match.
    if (cmp::Gt(width.Real(), 0)) ksl::Set(f.Self(I::pause_surf_scale), ksl::Real(f.Global(G::screen_width)) / width.Real());
}

void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    const ksl::Value screen = f.Get(V::application_surface);
    // A lost capture falls back to the last frame drawn.
    const ksl::Value source = Exists(f, Fn::surface_exists, I::pause_surface) ? Own(f, I::pause_surface) : screen;
    f.Line(4);
    ksl::Set(f.Self(I::spr_pause_surface),
             f.Call(Fn::sprite_create_from_surface,
                    {source, f.Get(V::view_xview, 0), f.Get(V::view_yview, 0), f.Call(Fn::surface_get_width, {screen}),
                     f.Call(Fn::surface_get_height, {screen}), 0, 0, 0, 0}));
}

void PreDraw(CInstance* self, CInstance* other) {
    ksl::Frame f(kPreDraw, self, other);
}

void Quad(ksl::Frame& f, double grow) {
    const double x1 = ksl::Real(f.Self(I::var_bg_x1)) - grow, y1 = ksl::Real(f.Self(I::var_bg_y1)) - grow;
    f.Call(Fn::draw_primitive_begin, {kTriangleFan});
    f.Call(Fn::draw_vertex, {x1, y1});
    f.Call(Fn::draw_vertex, {ksl::Real(f.Self(I::var_bg_x2)) + grow, ksl::Real(f.Self(I::var_bg_y2)) - grow});
    f.Call(Fn::draw_vertex, {ksl::Real(f.Self(I::var_bg_x3)) + grow, ksl::Real(f.Self(I::var_bg_y3)) + grow});
    f.Call(Fn::draw_vertex, {ksl::Real(f.Self(I::var_bg_x4)) - grow, ksl::Real(f.Self(I::var_bg_y4)) + grow});
    f.Call(Fn::draw_vertex, {x1, y1});
    f.Call(Fn::draw_primitive_end);
}

// The scale from the application surface to the design width. A match entered before the
// application surface had a size leaves it unset at Create; it is then taken from the surface as
// it is now, instead of drawing with no scale at all.
ksl::Value SurfaceScale(ksl::Frame& f) {
    if (f.Self(I::pause_surf_scale).Kind() == VALUE_REAL) return Own(f, I::pause_surf_scale);
    const double width = f.Call(Fn::surface_get_width, {f.Get(V::application_surface)}).Real();
    if (!cmp::Gt(width, 0)) return ksl::Value(1);
    ksl::Set(f.Self(I::pause_surf_scale), ksl::Real(f.Global(G::screen_width)) / width);
    return Own(f, I::pause_surf_scale);
}

double Width(ksl::Frame& f, const ksl::Value& text) { return f.Call(Fn::string_width, {text}).Real(); }

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::LOC_pauseon), 1)) return;
    f.Line(2);
    f.Call(Fn::shader_set, {ksl::shader_bw});
    const ksl::Value vx = f.Get(V::view_xview, 0), vy = f.Get(V::view_yview, 0), scale = SurfaceScale(f);
    if (Exists(f, Fn::sprite_exists, I::spr_pause_surface))
        f.Call(Fn::draw_sprite_ext, {Own(f, I::spr_pause_surface), 0, vx, vy, scale, scale, 0, ksl::c_white, 1});
    else if (Exists(f, Fn::surface_exists, I::pause_surface))
        f.Call(Fn::draw_surface_ext, {Own(f, I::pause_surface), vx, vy, scale, scale, 0, ksl::c_white, 1});
    f.Call(Fn::shader_reset);
    f.Line(10);
    f.Call(Fn::draw_set_colour, {ksl::c_white});
    Quad(f, 3);
    f.Line(17);
    f.Call(Fn::draw_set_colour, {f.Call(Fn::make_colour_rgb, {255, 156, 0})});
    Quad(f, 0);
    f.Line(24);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {0});
    f.Call(Fn::draw_set_valign, {1});
    constexpr double k = 0.61, g = 50;
    const ksl::Value round = Own(f, I::title_round), mode = Own(f, I::title_game_mode), opponent = Own(f, I::title_opponent);
    const double wR = Width(f, round) * k, wM = Width(f, mode) * k;
    double total = Width(f, (opponent.Text() + mode.Text() + round.Text()).c_str()) * k + g;
    if (!ksl::Equal(round.v, "")) total += g;
    const double xR = 960 - total / 2, xM = xR + wR + g, xO = xM + wM + g;
    const ksl::Value placeY = Own(f, I::place_y);
    f.Line(34);
    f.Call(Fn::draw_text_transformed, {xM, placeY, mode, k, k, 0});
    f.Call(Fn::draw_set_colour, {f.Call(Fn::make_colour_rgb, {255, 255, 255})});
    f.Call(Fn::draw_text_transformed, {xO, placeY, opponent, k, k, 0});
    f.Call(Fn::draw_text_transformed, {xR, placeY, round, k, k, 0});
    f.Line(40);
    f.Call(Fn::draw_set_halign, {1});
    const ksl::Value title = ksl::Equal(f.Global(G::pause_options), 0) ? Own(f, I::str_pause_menu_title)
                                                                          : Own(f, I::str_pause_settings_title);
    f.Call(ScriptByName("draw_text_ext_transformed_color_border"),
           {960, placeY.Real() + 100, title, -1, -1, 1, 1, 0, ksl::c_white, ksl::c_white, ksl::c_white, ksl::c_white, 1, 0, 2});
}

void Escape(CInstance* self, CInstance* other) {
    ksl::Frame f(kEscape, self, other);
    f.Line(1);
    f.Call(ScriptByName("script_pause_button"));
}

void Backspace(CInstance* self, CInstance* other) {
    ksl::Frame f(kBackspace, self, other);
    f.Line(1);
    if (ksl::Equal(f.Get(V::os_type).v, ksl::os_android)) f.Call(ScriptByName("script_pause_button"));
}

}  // namespace

std::span<const Binding> PauseMenuBindings() {
    static const Binding bindings[] = {Handler(kCreate, Create),       Handler(kAlarm0, Alarm0),
                                       Handler(kDraw, Draw),           Handler(kPreDraw, PreDraw),
                                       Handler(kBackspace, Backspace), Handler(kEscape, Escape)};
    return bindings;
}

}  // namespace game
