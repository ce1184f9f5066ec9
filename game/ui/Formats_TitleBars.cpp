// The texts of the statistics table (the date of a best score, a score padded to five digits) and the
// dark bands behind titles: the jittered band of the screens' titles, made once and drawn each frame,
// and the tiled band behind the match HUD's titles.
#include <cmath>
#include <cstdint>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kDate{"ksl_Script_script_dateformat_ddmtyy"};
constinit ksl::Code kScore{"ksl_Script_script_stats_scoreformat"};
constinit ksl::Code kBarCreate{"ksl_Script_script_draw_title_bar_create"};
constinit ksl::Code kBarDraw{"ksl_Script_script_draw_title_bar_draw"};
constinit ksl::Code kHudBar{"ksl_Script_script_draw_hud_title_bar"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr const char* kMonthKeys[12] = {"date_jan", "date_feb", "date_mar", "date_apr", "date_may", "date_jun",
                                        "date_jul", "date_aug", "date_sep", "date_oct", "date_nov", "date_dec"};
constexpr double kWhite = 16777215;

// div 2 of compiled code: both sides truncated toward zero to whole numbers, the quotient too.
double Half(double value) { return static_cast<double>(static_cast<int64_t>(std::trunc(value)) / 2); }

}  // namespace

std::string DateText(ksl::Frame& f, const ksl::Value& date) {
    if (ksl::Equal(date.v, 0)) return "-- --- -----";
    const std::string year = f.Call(Fn::string, {f.Call(Fn::date_get_year, {date})}).Text();
    const double month = f.Call(Fn::date_get_month, {date}).Real();
    const ksl::Value day = f.Call(Fn::date_get_day, {date});
    std::string dayText = f.Call(Fn::string, {day}).Text();
    std::string monthText;
    for (int m = 1; m <= 12; ++m)
        if (ksl::Equal(TypedValue_FromReal(month), m))
            monthText = f.Call(Fn::ds_map_find_value, {ksl::Value::Of(f.Global(G::lang_ds_map)), kMonthKeys[m - 1]}).Text();
    if (ksl::Less(day.v, 10)) dayText = "0" + dayText;
    return dayText + " " + monthText + " " + year;
}

std::string ScoreText(ksl::Frame& f, const ksl::Value& score) {
    static const struct {
        double below;
        const char* zeros;
    } kPads[] = {{10, "0000"}, {100, "000"}, {1000, "00"}, {10000, "0"}};
    const std::string digits = f.Call(Fn::string, {score}).Text();
    for (const auto& pad : kPads)
        if (ksl::Less(score.v, pad.below)) return pad.zeros + digits;
    // Five digits or more stand as they are: a best score of 100000 or more is shown whole, not as
    // an empty cell.
    return digits;
}

// date: "05 <month> 2017", or "-- --- -----" for a date never set
void script_dateformat_ddmtyy(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kDate, self, other);
    f.Line(1);
    ksl::Set(*result, DateText(f, ksl::Argument(argc, args, 0)).c_str());
}

// score: padded with zeros to five digits; a longer one with all its digits
void script_stats_scoreformat(CInstance* self, CInstance* other, TypedValue* result, int32_t argc, TypedValue** args) {
    ksl::Frame f(kScore, self, other);
    f.Line(1);
    ksl::Set(*result, ScoreText(f, ksl::Argument(argc, args, 0)).c_str());
}

// x, y (the centre), text, xscale, yscale: a band a tenth wider than the text, each corner jittered
void script_draw_title_bar_create(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBarCreate, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const ksl::Value text = ksl::Argument(argc, args, 2);
    const double xscale = ksl::Argument(argc, args, 3).Real(), yscale = ksl::Argument(argc, args, 4).Real();
    f.Line(1);
    ksl::Set(f.Self(I::var_obj_width), f.Call(Fn::string_width, {text}).Real() * 1.1 * xscale);
    ksl::Set(f.Self(I::var_obj_height), f.Call(Fn::string_height, {text}).Real() * yscale);
    f.Line(3);
    const double halfWidth = Half(ksl::Real(f.Self(I::var_obj_width)));
    const double halfHeight = Half(ksl::Real(f.Self(I::var_obj_height)));
    ksl::Set(f.Self(I::var_obj_width_half), halfWidth);
    ksl::Set(f.Self(I::var_obj_height_half), halfHeight);
    f.Line(5);
    ksl::Set(f.Self(I::var_bg_x1), x - (halfWidth + ksl::IRandom(20)) - 18 * xscale);
    ksl::Set(f.Self(I::var_bg_x2), x + (halfWidth + ksl::IRandom(20)) + 18 * xscale);
    ksl::Set(f.Self(I::var_bg_x3), x + (halfWidth + ksl::IRandom(20)) + 18 * xscale);
    ksl::Set(f.Self(I::var_bg_x4), x - (halfWidth + ksl::IRandom(20)) - 18 * xscale);
    f.Line(9);
    ksl::Set(f.Self(I::var_bg_y1), y - (halfHeight + 2 + ksl::IRandom(5)));
    ksl::Set(f.Self(I::var_bg_y2), y - (halfHeight + 2 + ksl::IRandom(5)));
    ksl::Set(f.Self(I::var_bg_y3), y + (halfHeight + ksl::IRandom(5)));
    ksl::Set(f.Self(I::var_bg_y4), y + (halfHeight + ksl::IRandom(5)));
}

// inner colour, edge colour: a black rim, the edge and the inside, three filled fans over self's corners
void script_draw_title_bar_draw(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kBarDraw, self, other);
    const double x[4] = {ksl::Real(f.Self(I::var_bg_x1)), ksl::Real(f.Self(I::var_bg_x2)),
                         ksl::Real(f.Self(I::var_bg_x3)), ksl::Real(f.Self(I::var_bg_x4))};
    const double y[4] = {ksl::Real(f.Self(I::var_bg_y1)), ksl::Real(f.Self(I::var_bg_y2)),
                         ksl::Real(f.Self(I::var_bg_y3)), ksl::Real(f.Self(I::var_bg_y4))};
    // Outward: left corners to the left, top corners up.
    constexpr int kOut[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto fan = [&](const ksl::Value& colour, double grow, bool closed) {
        f.Call(Fn::draw_set_colour, {colour});
        f.Call(Fn::draw_primitive_begin, {6});
        for (int c = 0; c < 4; ++c) f.Call(Fn::draw_vertex, {x[c] + kOut[c][0] * grow, y[c] + kOut[c][1] * grow});
        if (closed) f.Call(Fn::draw_vertex, {x[0] + kOut[0][0] * grow, y[0] + kOut[0][1] * grow});
        f.Call(Fn::draw_primitive_end);
    };
    f.Line(1);
    fan(0, 6, true);
    f.Line(8);
    fan(ksl::Argument(argc, args, 1), 4, true);
    f.Line(15);
    fan(ksl::Argument(argc, args, 0), 0, false);
}

// x, y (the centre), half width and half height in 32-pixel tiles
void script_draw_hud_title_bar(CInstance* self, CInstance* other, TypedValue*, int32_t argc, TypedValue** args) {
    ksl::Frame f(kHudBar, self, other);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const double a = ksl::Argument(argc, args, 2).Real(), b = ksl::Argument(argc, args, 3).Real();
    const ksl::Value subimage = f.Get(V::image_index);
    auto piece = [&](int32_t sprite, double px, double py, double xscale, double angle) {
        f.Call(Fn::draw_sprite_ext, {sprite, subimage, px, py, xscale, 1, angle, kWhite, 0.7});
    };
    f.Line(1);
    piece(ksl::spr_title_bar_corner, x - 32 * a, y - 32 * b, 1, 0);
    piece(ksl::spr_title_bar_corner, x + 32 * a, y - 32 * b, 1, 270);
    piece(ksl::spr_title_bar_corner, x - 32 * a, y + 32 * b, 1, 90);
    piece(ksl::spr_title_bar_corner, x + 32 * a, y + 32 * b, 1, 180);
    f.Line(5);
    piece(ksl::spr_title_bar_segment, x - 32 * (a - 1), y - 32 * b, 2 * a - 2, 0);
    piece(ksl::spr_title_bar_segment, x + 32 * (a - 1), y + 32 * b, 2 * a - 2, 180);
    piece(ksl::spr_title_bar_segment, x - 32 * a, y + 32 * (b - 1), 2 * b - 2, 90);
    piece(ksl::spr_title_bar_segment, x + 32 * a, y - 32 * (b - 1), 2 * b - 2, 270);
    f.Line(9);
    f.Call(Fn::draw_set_alpha, {0.7});
    f.Call(Fn::draw_set_colour, {ksl::Value::Of(f.Global(G::col_hud_title_bar_bg))});
    f.Call(Fn::draw_rectangle, {x - 32 * a + 32, y - 32 * b + 32, x + 32 * a - 33, y + 32 * b - 33, 0});
    f.Call(Fn::draw_set_alpha, {1});
}

std::span<const Binding> FormatBindings() {
    static const Binding bindings[] = {
        Script(kDate, script_dateformat_ddmtyy),
        Script(kScore, script_stats_scoreformat),
        Script(kBarCreate, script_draw_title_bar_create),
        Script(kBarDraw, script_draw_title_bar_draw),
        Script(kHudBar, script_draw_hud_title_bar),
    };
    return bindings;
}

}  // namespace game
