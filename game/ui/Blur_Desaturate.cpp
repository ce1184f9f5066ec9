// Softening and greying pictures without a shader: a blur draws a surface or sprite many times at
// small offsets with low opacity (the pause menu's picture is made so), and desaturation turns a
// sprite's images grey in place through a surface and blend modes, keeping their opacity.
#include <cmath>
#include <initializer_list>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kSurfaceBlur{"ksl_Script_draw_surface_blur"};
constinit ksl::Code kSpriteBlur{"ksl_Script_draw_sprite_blur"};
constinit ksl::Code kDesaturate{"ksl_Script_script_sprite_desaturate"};

using ksl::Fn;
using ksl::I;
using ksl::V;

constexpr double kWhite = 16777215, kBlack = 0;

// View 0's size over its port's: a surface of the port's size then covers the view. 1 in every room
// of the game, whose views and ports are 1920 x 1080.
double Scale(ksl::Frame& f, V view, V port) {
    const double v = f.Get(view, 0).Real(), p = f.Get(port, 0).Real();
    return v > 0 && p > 0 ? v / p : 1;
}

// Both blurs: for each ring i the picture at +-lengthdir(i, angle) for `directions` angles, each ring
// starting 45 degrees further on, every draw at alpha 0.5 / directions.
template <class DrawAt>
void Blur(ksl::Frame& f, double rings, double directions, bool ringsWithinEpsilon, DrawAt draw) {
    const double alpha = 0.5 / directions;
    const double ringCount = ringsWithinEpsilon ? rings : std::trunc(rings);
    const double count = std::trunc(directions);
    for (double i = 1; !ksl::Less(TypedValue_FromReal(ringCount - i), 0); i += 1) {
        double angle = 45 * (i - 1);
        for (double n = 0; n < count; ++n) {
            const double dx = f.Call(Fn::lengthdir_x, {i, angle}).Real();
            const double dy = f.Call(Fn::lengthdir_y, {i, angle}).Real();
            draw(dx, dy, alpha);
            draw(-dx, -dy, alpha);
            angle += 360 / directions;
        }
    }
}

}  // namespace

// x, y, surface, rings, directions
void draw_surface_blur(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kSurfaceBlur, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const ksl::Value surface = ksl::Argument(argc, args, 2);
    f.Line(1);
    const double sx = Scale(f, V::view_wview, V::view_wport), sy = Scale(f, V::view_hview, V::view_hport);
    f.Line(3);
    Blur(f, ksl::Argument(argc, args, 3).Real(), ksl::Argument(argc, args, 4).Real(), true,
         [&](double dx, double dy, double alpha) {
             f.Call(Fn::draw_surface_ext, {surface, x + dx, y + dy, sx, sy, 0, kWhite, alpha});
         });
}

// x, y, sprite, rings, directions: subimage 0
void draw_sprite_blur(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kSpriteBlur, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const ksl::Value sprite = ksl::Argument(argc, args, 2);
    f.Line(1);
    const double sx = Scale(f, V::view_wview, V::view_wport), sy = Scale(f, V::view_hview, V::view_hport);
    f.Line(3);
    Blur(f, ksl::Argument(argc, args, 3).Real(), ksl::Argument(argc, args, 4).Real(), false,
         [&](double dx, double dy, double alpha) {
             f.Call(Fn::draw_sprite_ext, {sprite, 0, x + dx, y + dy, sx, sy, 0, kWhite, alpha});
         });
}

// sprite: 0 when its images are grey now (opacity kept), -1 when a surface or sprite could not be made
void script_sprite_desaturate(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kDesaturate, self, other);
    ksl::Set(*result, -1);
    f.Line(1);
    ksl::Set(f.Self(I::spriteOrig), ksl::Argument(argc, args, 0));
    const ksl::Value dup = f.Call(Fn::sprite_duplicate, {ksl::Argument(argc, args, 0)});
    const ksl::Value w = f.Call(Fn::sprite_get_width, {dup}), h = f.Call(Fn::sprite_get_height, {dup});
    const double n = f.Call(Fn::sprite_get_number, {dup}).Real();
    const ksl::Value ox = f.Call(Fn::sprite_get_xoffset, {dup}), oy = f.Call(Fn::sprite_get_yoffset, {dup});
    f.Line(7);
    const ksl::Value surf = f.Call(Fn::surface_create, {w, h});
    if (surf.Real() < 0) return;
    f.Line(9);
    f.Call(Fn::surface_set_target, {surf});
    f.Call(Fn::draw_clear_alpha, {kWhite, 1});
    f.Line(11);
    auto capture = [&] { return f.Call(Fn::sprite_create_from_surface, {surf, 0, 0, w, h, 0, 0, ox, oy}); };
    auto add = [&](const ksl::Value& sprite) {
        f.Call(Fn::sprite_add_from_surface, {sprite, surf, 0, 0, w, h, 0, 0});
    };
    ksl::Set(f.Self(I::tempsprite), capture());
    if (ksl::Real(f.Self(I::tempsprite)) < 0) {
        f.Call(Fn::surface_free, {surf});
        f.Call(Fn::surface_reset_target);
        return;
    }
    const ksl::Value temp = ksl::Value::Of(f.Self(I::tempsprite));
    f.Line(17);
    for (double i = 0; i < n; ++i) add(temp);
    f.Line(19);
    f.Call(Fn::sprite_set_alpha_from_sprite, {temp, dup});
    ksl::Value grey, mask;
    for (double i = 0; i < n; ++i) {
        f.Line(22);
        f.Call(Fn::draw_clear_alpha, {kBlack, 1});
        f.Call(Fn::draw_sprite, {temp, i, ox, oy});
        if (i == 0) {
            grey = capture();
            if (grey.Real() < 0) {
                f.Call(Fn::sprite_delete, {temp});
                f.Call(Fn::surface_reset_target);
                f.Call(Fn::surface_free, {surf});
                return;
            }
        } else {
            add(grey);
        }
        f.Line(32);
        f.Call(Fn::draw_clear_alpha, {kWhite, 1});
        f.Call(Fn::draw_set_blend_mode_ext, {1, 5});
        f.Call(Fn::draw_sprite, {dup, i, ox, oy});
        if (i == 0) {
            mask = capture();
            if (mask.Real() < 0) {
                f.Call(Fn::sprite_delete, {temp});
                f.Call(Fn::sprite_delete, {grey});
                f.Call(Fn::surface_reset_target);
                f.Call(Fn::surface_free, {surf});
                return;
            }
        } else {
            add(mask);
        }
        f.Call(Fn::draw_set_blend_mode, {0});
    }
    f.Line(45);
    f.Call(Fn::surface_reset_target);
    f.Call(Fn::sprite_assign, {ksl::Value::Of(f.Self(I::spriteOrig)), grey});
    f.Call(Fn::sprite_set_alpha_from_sprite, {ksl::Value::Of(f.Self(I::spriteOrig)), mask});
    f.Line(48);
    for (const ksl::Value* sprite : std::initializer_list<const ksl::Value*>{&mask, &grey, &temp, &dup})
        f.Call(Fn::sprite_delete, {*sprite});
    f.Call(Fn::surface_free, {surf});
    ksl::Set(*result, 0);
}

std::span<const Binding> BlurBindings() {
    static const Binding bindings[] = {
        Script(kSurfaceBlur, draw_surface_blur),
        Script(kSpriteBlur, draw_sprite_blur),
        Script(kDesaturate, script_sprite_desaturate),
    };
    return bindings;
}

}  // namespace game
