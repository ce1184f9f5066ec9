// Moving the advertising banner into and out of view (only where the banner object made one), the
// main menu's caption centres, and the board's background surface: the board picture, the black
// arrows' remains, the tiles' shadows and the dark cells drawn once into a screen-sized surface.
#include <cmath>
#include <limits>
#include <vector>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kShow{"ksl_Script_script_banner_show"};
constinit ksl::Code kHide{"ksl_Script_script_banner_hide"};
constinit ksl::Code kMenu{"ksl_Script_script_main_menu_coordinates"};
constinit ksl::Code kBgCreate{"ksl_Script_script_bg_surface_create"};
constinit ksl::Code kFree{"ksl_Script_script_free_game_surfaces"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kWhite = 16777215;

void MoveBanner(ksl::Frame& f, const ksl::Value& x, const ksl::Value& y, double status) {
    f.Line(1);
    if (!ksl::Equal(f.Global(G::ads_banner_initiated), 1)) return;
    f.Line(2);
    f.Call(Fn::GoogleMobileAds_MoveBanner, {x, y});
    f.Line(3);
    ksl::Set(f.Global(G::ads_banner_show_status), status);
}

}  // namespace

void script_banner_show(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kShow, self, other);
    MoveBanner(f, ksl::Value::Of(f.Global(G::ads_banner_x)), ksl::Value::Of(f.Global(G::ads_banner_y)), 2);
}

void script_banner_hide(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kHide, self, other);
    MoveBanner(f, -1, -1, 0);
}

// Each row's two captions centred as a pair on x 960 with 180 pixels between them. Leaves the menu
// font and centred alignment set.
void script_main_menu_coordinates(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kMenu, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    auto width = [&](const char* key) {
        return f.Call(Fn::string_width, {f.Call(Fn::ds_map_find_value, {ksl::Value::Of(f.Global(G::lang_ds_map)), key})})
            .Real();
    };
    auto row = [&](const char* leftKey, I left, const char* rightKey, I right, bool rightFirst) {
        const double wl = width(leftKey), wr = width(rightKey);
        const double t = wl + wr + 180;
        const double leftX = 960 - t / 2 + wl / 2, rightX = 960 + t / 2 - wr / 2;
        if (rightFirst) ksl::Set(f.Self(right), rightX);
        ksl::Set(f.Self(left), leftX);
        if (!rightFirst) ksl::Set(f.Self(right), rightX);
    };
    f.Line(4);
    row("menu_btn_game_quick", I::text_x_quickgame, "menu_btn_game_tournament", I::text_x_tournament, false);
    f.Line(10);
    row("menu_btn_settings", I::text_x_settings, "menu_btn_rules", I::text_x_rules, true);
    f.Line(16);
    row("menu_btn_credits", I::text_x_credits, "menu_btn_exit", I::text_x_exit, false);
}

void script_bg_surface_create(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kBgCreate, self, other);
    f.Line(1);
    // The board's picture may be drawn already, into a surface of this size (PrepareBoardPicture).
    const double drawn = TakeBoardPicture(f);
    ksl::Set(f.Global(G::surf_bg), drawn >= 0 ? ksl::Value(drawn) : f.Call(Fn::surface_create, {1920, 1080}));
    f.Call(Fn::surface_set_target, {ksl::Value::Of(f.Global(G::surf_bg))});
    f.Line(2);
    if (drawn < 0) f.Call(Fn::draw_background_stretched, {ksl::bg_game_main, 0, 0, 1920, 1080});
    f.Line(3);
    ksl::With(f, ksl::obj_arrow_black_remains, [&] {
        const double x = ksl::X(f.self) + 28, y = ksl::Y(f.self) + 28;
        const ksl::Value index = f.Get(V::image_index), angle = f.Get(V::image_angle);
        f.Call(Fn::draw_sprite_ext, {ksl::spr_arrow_black_remains, index, x, y, 1, 1, angle, kWhite, 1});
        f.Call(Fn::draw_sprite_ext,
               {ksl::Value::Of(f.Self(I::flash_sprite)), index, x, y, 2, 2, angle, kWhite, 1});
    });
    f.Line(7);
    ksl::With(f, ksl::obj_standard_tile, [&] {
        f.Call(Fn::draw_sprite, {ksl::Value::Of(f.Self(I::var_shadow_sprite)), f.Get(V::image_index), ksl::X(f.self),
                                 ksl::Y(f.self)});
    });
    f.Line(10);
    ksl::With(f, ksl::obj_dark_cells, [&] {
        TypedValue& i = f.Self(I::i);
        ksl::Set(i, 0);
        while (ksl::Less(i, ksl::Real(f.Global(G::dark_cells_qty)))) {
            const int32_t n = static_cast<int32_t>(ksl::Real(i));
            auto element = [&](I array) {
                const TypedValue* value = f.Self(array).ArrayRead(n);
                return value != nullptr ? ksl::Value::Of(*value) : ksl::Value();
            };
            f.Call(Fn::draw_sprite_ext, {ksl::spr_dark_cell, f.Get(V::image_index), element(I::dark_tile_x),
                                         element(I::dark_tile_y), 1, 1, f.Get(V::image_angle), f.Get(V::image_blend),
                                         element(I::dark_tile_alpha)});
            ksl::Set(i, ksl::Real(i) + 1);
        }
    });
    f.Line(17);
    f.Call(Fn::surface_reset_target);
}

std::vector<double> BackgroundPictureInputs(ksl::Frame& f) {
    std::vector<double> inputs;
    // A value the drawing would have to convert (a text, an unset value) never compares equal, so
    // a picture made from one is always made again.
    auto add = [&](const ksl::Value& value) {
        inputs.push_back(value.IsText() || value.IsUndefined() ? std::numeric_limits<double>::quiet_NaN()
                                                                : value.Real());
    };
    auto addGroupEnd = [&](size_t start) { inputs.push_back(double(inputs.size() - start)); };
    // The frame a draw shows: the index taken down to a whole number and wrapped by the sprite's
    // frames (an animated index on a sprite of one frame shows the same picture every step).
    auto addFrame = [&](const ksl::Value& sprite, const ksl::Value& index) {
        const bool exists = !sprite.IsText() && !sprite.IsUndefined() && f.Call(Fn::sprite_exists, {sprite}).Real() != 0;
        const double frames = exists ? f.Call(Fn::sprite_get_number, {sprite}).Real() : 0;
        add(exists ? sprite : ksl::Value(-1));
        if (frames <= 0) return add(-1);
        if (index.IsText() || index.IsUndefined()) return add(index);
        const double whole = std::floor(index.Real());
        if (!(std::fabs(whole) < 2147483647.0)) return add(std::numeric_limits<double>::quiet_NaN());
        const double frame = std::fmod(whole, frames);
        add(frame < 0 ? frame + frames : frame);
    };
    // What the drawing reads besides the pieces: the alpha the plain draws take, and the sizes the
    // picture is shown at.
    add(f.Call(Fn::draw_get_alpha));
    add(f.Call(Fn::window_get_width));
    add(f.Call(Fn::window_get_height));
    add(f.Call(Fn::display_get_gui_width));
    add(f.Call(Fn::display_get_gui_height));
    size_t start = inputs.size();
    ksl::With(f, ksl::obj_arrow_black_remains, [&] {
        add(ksl::X(f.self));
        add(ksl::Y(f.self));
        addFrame(ksl::spr_arrow_black_remains, f.Get(V::image_index));
        addFrame(ksl::Value::Of(f.Self(I::flash_sprite)), f.Get(V::image_index));
        add(f.Get(V::image_angle));
    });
    addGroupEnd(start);
    start = inputs.size();
    ksl::With(f, ksl::obj_standard_tile, [&] {
        addFrame(ksl::Value::Of(f.Self(I::var_shadow_sprite)), f.Get(V::image_index));
        add(ksl::X(f.self));
        add(ksl::Y(f.self));
    });
    addGroupEnd(start);
    start = inputs.size();
    ksl::With(f, ksl::obj_dark_cells, [&] {
        addFrame(ksl::spr_dark_cell, f.Get(V::image_index));
        add(f.Get(V::image_angle));
        add(f.Get(V::image_blend));
        const double count = ksl::Real(f.Global(G::dark_cells_qty));
        add(count);
        for (int32_t n = 0; n < count; ++n)
            for (I array : {I::dark_tile_x, I::dark_tile_y, I::dark_tile_alpha}) {
                const TypedValue* value = f.Self(array).ArrayRead(n);
                add(value != nullptr ? ksl::Value::Of(*value) : ksl::Value());
            }
    });
    addGroupEnd(start);
    return inputs;
}

void script_free_game_surfaces(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kFree, self, other);
    for (G surface : {G::surf_hud, G::surf_bg}) {
        f.Line(surface == G::surf_hud ? 1 : 3);
        if (f.Call(Fn::surface_exists, {ksl::Value::Of(f.Global(surface))}).Real() > 0.5)
            f.Call(Fn::surface_free, {ksl::Value::Of(f.Global(surface))});
    }
    FreeKeptBoardBackground(f);
}

std::span<const Binding> BannerLayoutSurfaceBindings() {
    static const Binding bindings[] = {
        Script(kShow, script_banner_show),       Script(kHide, script_banner_hide),
        Script(kMenu, script_main_menu_coordinates), Script(kBgCreate, script_bg_surface_create),
        Script(kFree, script_free_game_surfaces),
    };
    return bindings;
}

}  // namespace game
