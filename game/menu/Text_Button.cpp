// obj_text_buttons_parent: the base of every captioned button. Its Create fits the hit area to the
// caption and draws the corners of a slightly skewed panel behind it; a press enlarges the caption
// and asks for the press click, a release over the button completes the click and arms the child's
// Alarm 0 for the next step, and leaving the button cancels it. The panel grows about its centre
// while the button is held. Everything visible is drawn in Draw end: the faint panel with its rim
// and soft dark edge, then the caption with a black outline.
#include <cmath>

#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/menu/Menu_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_text_buttons_parent_Create_0"};
constinit ksl::Code kAlarm0{"ksl_Object_obj_text_buttons_parent_Alarm_0"};
constinit ksl::Code kStep{"ksl_Object_obj_text_buttons_parent_Step_0"};
constinit ksl::Code kPressed{"ksl_Object_obj_text_buttons_parent_Mouse_4"};
constinit ksl::Code kReleased{"ksl_Object_obj_text_buttons_parent_Mouse_7"};
constinit ksl::Code kLeave{"ksl_Object_obj_text_buttons_parent_Mouse_11"};
constinit ksl::Code kDrawEnd{"ksl_Object_obj_text_buttons_parent_Draw_73"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kPressedScale = 1.15;
constexpr double kTriangleFan = 6, kLineStrip = 3;

// The corners drawn this frame and their rest places, corner 1 top left, then clockwise.
constexpr I kX[4] = {I::var_bg_x1, I::var_bg_x2, I::var_bg_x3, I::var_bg_x4};
constexpr I kY[4] = {I::var_bg_y1, I::var_bg_y2, I::var_bg_y3, I::var_bg_y4};
constexpr I kRestX[4] = {I::var_bg_xx1, I::var_bg_xx2, I::var_bg_xx3, I::var_bg_xx4};
constexpr I kRestY[4] = {I::var_bg_yy1, I::var_bg_yy2, I::var_bg_yy3, I::var_bg_yy4};
// The outward direction of each corner.
constexpr double kOutX[4] = {-1, 1, 1, -1};
constexpr double kOutY[4] = {-1, -1, 1, 1};

double Own(ksl::Frame& f, I slot) { return ksl::Real(f.Self(slot)); }
ksl::Value Title(ksl::Frame& f) { return ksl::Value::Of(f.Self(I::button_title)); }

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_obj_scale), 1);
    ksl::Set(f.Self(I::button_activated), 0);
    ksl::Set(f.Self(I::local_button_deactivated), 0);
    ksl::Set(f.Self(I::button_alpha), 1);
    f.Line(6);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(9);
    const double size = Own(f, I::button_size);
    f.Set(V::image_xscale, f.Call(Fn::string_width, {Title(f)}).Real() / 4 * size);
    f.Set(V::image_yscale, f.Call(Fn::string_height, {Title(f)}).Real() / 4 * size);
    f.Line(11);
    const ksl::Value mask = f.Get(V::mask_index);
    const double w = f.Call(Fn::sprite_get_width, {mask}).Real() * f.Get(V::image_xscale).Real();
    const double h = f.Call(Fn::sprite_get_height, {mask}).Real() * f.Get(V::image_yscale).Real();
    ksl::Set(f.Self(I::var_obj_width_half), std::trunc(std::trunc(w) / 2));
    ksl::Set(f.Self(I::var_obj_height_half), std::trunc(std::trunc(h) / 2));
    f.Line(15);
    // Every corner coordinate takes its own draw, so each button's panel is skewed its own way.
    const double x = f.Get(V::x).Real(), y = f.Get(V::y).Real();
    const double hw = Own(f, I::var_obj_width_half), hh = Own(f, I::var_obj_height_half);
    ksl::Set(f.Self(I::var_bg_x1), x - (hw + 10 + ksl::IRandom(20)) - 18 * size);
    ksl::Set(f.Self(I::var_bg_x2), x + (hw + 50 + ksl::IRandom(20)) - 22 * size);
    ksl::Set(f.Self(I::var_bg_x3), x + (hw + 50 + ksl::IRandom(20)) - 22 * size);
    ksl::Set(f.Self(I::var_bg_x4), x - (hw + 10 + ksl::IRandom(20)) - 18 * size);
    ksl::Set(f.Self(I::var_bg_y1), y - (hh + 2 + ksl::IRandom(8) - 8));
    ksl::Set(f.Self(I::var_bg_y2), y - (hh + 2 + ksl::IRandom(8) - 8));
    ksl::Set(f.Self(I::var_bg_y3), y + (hh + ksl::IRandom(8) - 8));
    ksl::Set(f.Self(I::var_bg_y4), y + (hh + ksl::IRandom(8) - 8));
    f.Line(24);
    for (int c = 0; c < 4; ++c) {
        ksl::Set(f.Self(kRestX[c]), f.Self(kX[c]));
        ksl::Set(f.Self(kRestY[c]), f.Self(kY[c]));
    }
    f.Line(32);
    ksl::Set(f.Self(I::button_superactive), ksl::Equal(f.Global(G::buttons_deactivated), 1) ? 1 : 0);
}

// The caption back at rest size, the hit area refitted to the caption of now (measured in the
// current font). The width keeps the pressed factor: after a first click the area is 15 percent
// wider than the caption.
void Alarm0(CInstance* self, CInstance* other) {
    ksl::Frame f(kAlarm0, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::var_obj_scale), 1);
    f.Line(2);
    const double size = Own(f, I::button_size);
    f.Set(V::image_xscale, f.Call(Fn::string_width, {Title(f)}).Real() / 4 * size * kPressedScale);
    f.Set(V::image_yscale, f.Call(Fn::string_height, {Title(f)}).Real() / 4 * size);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::button_background), 1)) return;
    f.Line(2);
    if (ksl::Equal(f.Self(I::button_activated), 1)) {
        const double k = Own(f, I::var_obj_scale);
        const double hw = Own(f, I::var_obj_width_half), hh = Own(f, I::var_obj_height_half);
        const double dx = (hw * k - hw) * k, dy = (hh * k - hh) * k;
        for (int c = 0; c < 4; ++c) {
            ksl::Set(f.Self(kX[c]), Own(f, kRestX[c]) + kOutX[c] * dx);
            ksl::Set(f.Self(kY[c]), Own(f, kRestY[c]) + kOutY[c] * dy);
        }
    } else {
        f.Line(14);
        for (int c = 0; c < 4; ++c) {
            ksl::Set(f.Self(kX[c]), f.Self(kRestX[c]));
            ksl::Set(f.Self(kY[c]), f.Self(kRestY[c]));
        }
    }
}

void Pressed(CInstance* self, CInstance* other) {
    ksl::Frame f(kPressed, self, other);
    f.Line(1);
    const bool allowed =
        (ksl::Equal(f.Global(G::buttons_deactivated), 0) || ksl::Equal(f.Self(I::button_superactive), 1)) &&
        ksl::Equal(f.Self(I::local_button_deactivated), 0);
    if (allowed) {
        f.Line(2);
        ksl::Set(f.Self(I::var_obj_scale), kPressedScale);
        ksl::Set(f.Self(I::button_activated), 1);
        ksl::Set(f.Global(G::click_sound_press), 1);
    } else {
        f.Line(6);
        ksl::Set(f.Self(I::button_activated), 0);
    }
}

void Leave(CInstance* self, CInstance* other) {
    ksl::Frame f(kLeave, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::button_activated), 1)) return;
    ksl::Set(f.Self(I::button_activated), 0);
    ksl::Set(f.Self(I::var_obj_scale), 1);
}

// The caption stays enlarged until the base's Alarm 0, so the frame of the release still shows it.
void Released(CInstance* self, CInstance* other) {
    ksl::Frame f(kReleased, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Self(I::button_activated), 1)) return;
    ksl::Set(f.Self(I::button_activated), 0);
    f.Set(V::alarm, 1, 0);
    ksl::Set(f.Global(G::click_sound_release), 1);
}

// A closed strip through the four corners, each moved `grow` pixels outwards (inwards when negative).
void Strip(ksl::Frame& f, double grow) {
    f.Call(Fn::draw_primitive_begin, {kLineStrip});
    for (int c = 0; c <= 4; ++c)
        f.Call(Fn::draw_vertex,
               {Own(f, kX[c % 4]) + kOutX[c % 4] * grow, Own(f, kY[c % 4]) + kOutY[c % 4] * grow});
    f.Call(Fn::draw_primitive_end);
}

void DrawEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kDrawEnd, self, other);
    const ksl::Value colour = ksl::Value::Of(f.Self(I::button_color));
    f.Line(1);
    f.Call(Fn::draw_set_colour, {colour});
    if (ksl::Equal(f.Self(I::button_background), 1)) {
        f.Line(3);
        f.Call(Fn::draw_set_alpha, {0.12});
        f.Call(Fn::draw_primitive_begin, {kTriangleFan});
        for (int c = 0; c < 4; ++c) f.Call(Fn::draw_vertex, {Own(f, kX[c]), Own(f, kY[c])});
        f.Call(Fn::draw_primitive_end);
        f.Line(10);
        Strip(f, 0);
        Strip(f, -1);
        f.Line(22);
        f.Call(Fn::draw_set_colour, {0});
        const double fading[3] = {0.3, 0.2, 0.1};
        for (int ring = 1; ring <= 3; ++ring) {
            f.Call(Fn::draw_set_alpha, {fading[ring - 1]});
            Strip(f, ring);
        }
        f.Line(42);
        f.Call(Fn::draw_set_alpha, {1});
        f.Call(Fn::draw_set_colour, {colour});
    }
    f.Line(45);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Call(Fn::draw_set_alpha, {ksl::Value::Of(f.Self(I::button_alpha))});
    f.Line(49);
    const double scale = Own(f, I::var_obj_scale) * Own(f, I::button_size);
    f.Call(ScriptByName("draw_text_transformed_outline2"),
           {f.Get(V::x), f.Get(V::y), Title(f), scale, scale, 0, colour, 0, 2});
    f.Line(50);
    f.Call(Fn::draw_set_alpha, {1});
}

}  // namespace

ksl::Value Menu_LangText(ksl::Frame& f, const char* key) {
    return f.Call(Fn::ds_map_find_value, {ksl::Value::Of(f.Global(G::lang_ds_map)), key});
}

void Menu_ButtonCreate(ksl::Frame& f, const ksl::Value& title, double background, double red, double green,
                       double blue, double size) {
    f.Line(1);
    ksl::Set(f.Self(I::button_title), title);
    ksl::Set(f.Self(I::button_background), background);
    ksl::Set(f.Self(I::button_color), f.Call(Fn::make_colour_rgb, {red, green, blue}));
    ksl::Set(f.Self(I::button_size), size);
    f.Line(5);
    f.Call(Fn::event_inherited);
}

void Menu_ShortcutKey(ksl::Frame& f, bool androidOnly) {
    f.Line(1);
    if (androidOnly && !ksl::Equal(f.Get(V::os_type).v, ksl::os_android)) return;
    f.Set(V::alarm, 1, 0);
}

bool Menu_Same(const TypedValue& a, const TypedValue& b) {
    if (a.Kind() != b.Kind()) return false;
    if (a.Kind() == VALUE_STRING) return ksl::Value::Of(a).Text() == ksl::Value::Of(b).Text();
    if (a.Kind() == VALUE_UNDEFINED || a.Kind() == VALUE_UNSET) return true;
    return ksl::Equal(a, ksl::Real(b));
}

std::span<const Binding> TextButtonBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),     Handler(kAlarm0, Alarm0),   Handler(kStep, Step),
        Handler(kPressed, Pressed),   Handler(kReleased, Released), Handler(kLeave, Leave),
        Handler(kDrawEnd, DrawEnd),
    };
    return bindings;
}

}  // namespace game
