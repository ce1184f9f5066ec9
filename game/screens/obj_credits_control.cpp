// obj_credits_control: the credits, three centred blocks of text on the rules screen's grid of
// 62-pixel rows (from rows 3, 10 and 12, 38 rows in all) under a violet title. It scrolls through the
// scrolling base and leaves through the rules screen's back button.
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_credits_control_Create_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_credits_control_Draw_0"};

using ksl::Fn;
using ksl::I;
using ksl::V;

constexpr double kRow = 62, kRows = 38;

// Ties a text to its place: Create loads the key into the slot, and Draw puts that slot at the
// row.
struct Block {
    I text;
    const char* key;
    double row;
};
constexpr Block kBlocks[] = {
    {I::str_credits_01, "str_credits_01", 3},
    {I::str_credits_02, "str_credits_02", 10},
    {I::str_credits_03, "str_credits_03", 12},
};

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    f.Set(V::x, 0);
    f.Set(V::y, 0);
    f.Line(3);
    ksl::Set(f.Self(I::var_main_title), Screens_LangText(f, "credits_title"));
    for (const Block& block : kBlocks) ksl::Set(f.Self(block.text), Screens_LangText(f, block.key));
    f.Line(7);
    ksl::Set(f.Self(I::line_h), kRow);
    // 38 rows of 62 make 2356 pixels, so the limit is 1080 - 2356 = -1276: the y at which the end
    // of the text meets the bottom of a 1080-pixel screen.
    ksl::Set(f.Self(I::scroll_height), kRow * kRows);
    ksl::Set(f.Self(I::scroll_limit), 1080 - kRow * kRows);
    f.Set(V::image_xscale, 480);
    f.Set(V::image_yscale, kRow * kRows / 4);
    f.Line(12);
    // The bar is measured in the font the title is drawn in.
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    // Needs the title loaded above, since the bar is made to fit that text.
    f.Call(ScriptByName("script_draw_title_bar_create"), {960, 90, ksl::Value::Of(f.Self(I::var_main_title)), 1, 0.9});
    f.Line(13);
    ksl::Create(960, 995, ksl::obj_rules_btn_back);
    f.Line(14);
    // The parent's Create runs last, after the row height, the scroll height and the limit have
    // been set.
    f.Call(Fn::event_inherited);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    const double y = f.Get(V::y).Real();
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_info});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {0});
    f.Call(Fn::draw_set_colour, {ksl::MakeColourRgb(255, 255, 255)});
    // The text moves with y, which starts at 0: the blocks then stand at 166, 600 and 724. Lines
    // are 62 apart and wrap at 1730.
    for (const Block& block : kBlocks)
        f.Call(Fn::draw_text_ext,
               {960, y - 20 + kRow * block.row, ksl::Value::Of(f.Self(block.text)), ksl::Value::Of(f.Self(I::line_h)), 1730});
    f.Line(8);
    // Drawn after the text and at fixed places, so the credits slide beneath the curtains. The
    // title follows, to stay on top of them.
    f.Call(Fn::draw_sprite, {ksl::spr_curtains_top, 0, 0, 0});
    f.Call(Fn::draw_sprite, {ksl::spr_curtains_bottom, 0, 0, 1080});
    f.Line(10);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Call(ScriptByName("script_draw_title_bar_draw"), {ksl::MakeColourRgb(52, 2, 69), ksl::MakeColourRgb(107, 36, 133)});
    const double violet = ksl::MakeColourRgb(197, 0, 214), dark = ksl::MakeColourRgb(157, 0, 170);
    f.Call(ScriptByName("draw_text_ext_transformed_color_border"),
           {960, 90, ksl::Value::Of(f.Self(I::var_main_title)), -1, -1, 1, 1, 0, violet, violet, dark, dark, 1, 0, 2});
}

}  // namespace

std::span<const Binding> CreditsBindings() {
    // Static, since the returned span refers to it.
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kDraw, Draw),
    };
    return bindings;
}

}  // namespace game
