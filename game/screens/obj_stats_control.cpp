// obj_stats_control: the statistics screen. It reads stats.ini into its own variables, creates the
// screen's buttons (back, reset and, for the tournament, the difficulty selector) and draws the
// title and either the table or the reset question. The tournament table shows one difficulty by
// balls and rounds; the quick-game table shows every difficulty by balls. Each data row holds won,
// lost, draw, their total, and the best score with its date.
#include <algorithm>
#include <vector>

#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/screens/Screens_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_stats_control_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_stats_control_Step_0"};
constinit ksl::Code kDraw{"ksl_Object_obj_stats_control_Draw_0"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

constexpr double kWhite = 16777215;
constexpr double kRowHeight = 60;
constexpr double kColumnCentres[6] = {153, 419, 649, 879, 1109, 1522};
// The inner borders of the table's columns (from the table's left edge; it is 1820 wide), and the
// room a text keeps from a border. A text wider than its room is narrowed to fit, never cut.
constexpr double kColumnBorders[5] = {304, 534, 764, 994, 1224};
constexpr double kCellMargin = 10;
// The last column holds the hiscore (from its left at 1285) and its date (to its right at 1760).
constexpr double kHiscoreLeft = 1285, kDateRight = 1760, kHiscoreDateGap = 20;
constexpr I kRowSlots[10] = {I::t_row_1, I::t_row_2, I::t_row_3, I::t_row_4, I::t_row_5,
                             I::t_row_6, I::t_row_7, I::t_row_8, I::t_row_9, I::t_row_10};
constexpr I kColumnSlots[6] = {I::t_col_1, I::t_col_2, I::t_col_3, I::t_col_4, I::t_col_5, I::t_col_6};

struct Text {
    I slot;
    const char* key;
};
constexpr Text kTableTexts[] = {
    {I::var_tbl_15_balls, "stats_tbl_15_balls"}, {I::var_tbl_30_balls, "stats_tbl_30_balls"},
    {I::var_tbl_1_round, "stats_tbl_1_round"},   {I::var_tbl_2_rounds, "stats_tbl_2_rounds"},
    {I::var_tbl_3_rounds, "stats_tbl_3_rounds"}, {I::var_tbl_won, "stats_tbl_won"},
    {I::var_tbl_lost, "stats_tbl_lost"},         {I::var_tbl_draw, "stats_tbl_draw"},
    {I::var_tbl_total, "stats_tbl_total"},       {I::var_tbl_hiscore, "stats_tbl_hiscore"},
    {I::var_tbl_easy, "dif_easy"},               {I::var_tbl_normal, "dif_normal"},
    {I::var_tbl_hard, "dif_hard"},               {I::var_tbl_extreme, "dif_extreme"},
};

// One data row of a table: its label and the display values it shows.
struct DataRow {
    int32_t row;  // 1-based table row
    I label, won, lost, draw, hiscore, date;
};
#define SWAPEM_STAT_ROW(row, label, prefix) \
    {row, label, I::prefix##won, I::prefix##lost, I::prefix##draw, I::prefix##hiscore, I::prefix##date}
constexpr DataRow kTournamentRows[] = {
    SWAPEM_STAT_ROW(2, I::var_tbl_1_round, stat_15ball_1round_),
    SWAPEM_STAT_ROW(3, I::var_tbl_2_rounds, stat_15ball_2round_),
    SWAPEM_STAT_ROW(4, I::var_tbl_3_rounds, stat_15ball_3round_),
    SWAPEM_STAT_ROW(6, I::var_tbl_1_round, stat_30ball_1round_),
    SWAPEM_STAT_ROW(7, I::var_tbl_2_rounds, stat_30ball_2round_),
    SWAPEM_STAT_ROW(8, I::var_tbl_3_rounds, stat_30ball_3round_),
};
constexpr DataRow kQuickRows[] = {
    SWAPEM_STAT_ROW(2, I::var_tbl_easy, stat_15ball_quick_easy_),
    SWAPEM_STAT_ROW(3, I::var_tbl_normal, stat_15ball_quick_normal_),
    SWAPEM_STAT_ROW(4, I::var_tbl_hard, stat_15ball_quick_hard_),
    SWAPEM_STAT_ROW(5, I::var_tbl_extreme, stat_15ball_quick_extreme_),
    SWAPEM_STAT_ROW(7, I::var_tbl_easy, stat_30ball_quick_easy_),
    SWAPEM_STAT_ROW(8, I::var_tbl_normal, stat_30ball_quick_normal_),
    SWAPEM_STAT_ROW(9, I::var_tbl_hard, stat_30ball_quick_hard_),
    SWAPEM_STAT_ROW(10, I::var_tbl_extreme, stat_30ball_quick_extreme_),
};
#undef SWAPEM_STAT_ROW

bool Tournament(ksl::Frame& f) { return ksl::Equal(f.Global(G::quick_game), 0); }
ksl::Value Own(ksl::Frame& f, I slot) { return ksl::Value::Of(f.Self(slot)); }

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Global(G::show_stats_reset_dialog), 0);
    f.Line(2);
    ksl::Set(f.Self(I::var_tbl_scale), Screens_LangNumber(f, "stats_tbl_scale"));
    for (const Text& text : kTableTexts) ksl::Set(f.Self(text.slot), Screens_LangText(f, text.key));
    f.Line(17);
    ksl::Set(f.Global(G::stats_show_difficulty), "EASY");
    f.Line(18);
    ksl::Create(300, 970, screens::obj_btn_stats_back);
    ksl::Create(1624, 970, screens::obj_btn_stats_reset);
    f.Line(20);
    const bool tournament = Tournament(f);
    ksl::Set(f.Self(I::var_main_title), Screens_LangText(f, tournament ? "stats_title" : "stats_title_quick"));
    ksl::Set(f.Self(I::var_stats_reset_dialog),
             Screens_LangText(f, tournament ? "stats_reset_dialog" : "stats_reset_dialog_quick"));
    if (tournament) ksl::Create(960, 256, screens::obj_btn_stats_mode_difficulty);
    ksl::Set(f.Self(I::tx), 50);
    ksl::Set(f.Self(I::ty), tournament ? 360 : 240);
    const double tx = ksl::Real(f.Self(I::tx)), ty = ksl::Real(f.Self(I::ty));
    const int32_t rows = tournament ? 8 : 10;
    for (int32_t k = 0; k < rows; ++k) ksl::Set(f.Self(kRowSlots[k]), ty + 30 + kRowHeight * k);
    for (int32_t k = 0; k < 6; ++k) ksl::Set(f.Self(kColumnSlots[k]), tx + kColumnCentres[k]);
    f.Line(40);
    // The bar is sized in whatever font is current: the buttons just created leave theirs set.
    f.Call(ScriptByName("script_draw_title_bar_create"), {960, 90, Own(f, I::var_main_title), 1, 0.9});
    f.Line(41);
    f.Call(ScriptByName("script_statistics_read"));
    f.Line(42);
    ksl::Set(f.Global(G::stats_show_switch), 0);
    f.Line(43);
    f.Call(ScriptByName("script_statistics_update_display"));
}

// A selector's Alarm 0 runs before this, so its change shows in the same frame.
void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::stats_show_switch), 1)) return;
    ksl::Set(f.Global(G::stats_show_switch), 0);
    f.Call(ScriptByName("script_statistics_update_display"));
}

void DrawTable(ksl::Frame& f) {
    const bool tournament = Tournament(f);
    const int32_t rows = tournament ? 8 : 10;
    const int32_t labelRow30 = tournament ? 5 : 6;
    const std::vector<DataRow> data = tournament ? std::vector<DataRow>(std::begin(kTournamentRows), std::end(kTournamentRows))
                                                 : std::vector<DataRow>(std::begin(kQuickRows), std::end(kQuickRows));
    const double tx = ksl::Real(f.Self(I::tx)), ty = ksl::Real(f.Self(I::ty));
    const double purple = ksl::MakeColourRgb(179, 81, 176);
    const ksl::Value scale = Own(f, I::var_tbl_scale);
    auto rowY = [&](int32_t row) { return Own(f, kRowSlots[row - 1]); };
    auto column = [&](int32_t c) { return Own(f, kColumnSlots[c - 1]); };
    auto text = [&](const ksl::Value& x, const ksl::Value& y, const ksl::Value& what) {
        f.Call(Fn::draw_text_transformed, {x, y, what, scale, scale, 0});
    };
    // Stats files hold whatever was written to them: a value is shown as read, but a long one (a huge
    // or negative count, score or date) is narrowed to its room so that it stays in its column.
    auto width = [&](const ksl::Value& what) {
        return f.Call(Fn::string_width, {f.Call(Fn::string, {what})}).Real() * scale.Real();
    };
    auto fitted = [&](const ksl::Value& x, const ksl::Value& y, const ksl::Value& what, double room) {
        const double w = width(what);
        const double xscale = w > room && w > 0 ? scale.Real() * room / w : scale.Real();
        f.Call(Fn::draw_text_transformed, {x, y, what, xscale, scale, 0});
    };
    auto columnRoom = [&](int32_t c) {
        const double left = c == 1 ? 0 : kColumnBorders[c - 2], right = kColumnBorders[c - 1];
        return right - left - 2 * kCellMargin;
    };
    auto line = [&](double x1, double y1, double x2, double y2) { f.Call(Fn::draw_line_width, {x1, y1, x2, y2, 2}); };

    f.Line(20);
    f.Call(Fn::draw_set_colour, {purple});
    f.Call(Fn::draw_set_alpha, {0.15});
    f.Call(Fn::draw_rectangle, {tx, ty, tx + 1820, ty + kRowHeight * rows + 1, 0});
    f.Line(23);
    line(tx - 1, ty, tx + 1820, ty);
    for (int32_t k = 1; k <= rows; ++k) line(tx + 1, ty + kRowHeight * k, tx + 1818, ty + kRowHeight * k);
    line(tx, ty + 1, tx, ty + kRowHeight * rows + 1);
    for (double border : kColumnBorders) line(tx + border, ty + 1, tx + border, ty + kRowHeight * rows - 1);
    line(tx + 1819, ty + 1, tx + 1819, ty + kRowHeight * rows + 1);

    f.Line(30);
    f.Call(Fn::draw_set_alpha, {1});
    f.Call(Fn::draw_set_halign, {1});
    const I headings[] = {I::var_tbl_won, I::var_tbl_lost, I::var_tbl_draw, I::var_tbl_total, I::var_tbl_hiscore};
    for (int32_t c = 0; c < 4; ++c) fitted(column(c + 2), rowY(1), Own(f, headings[c]), columnRoom(c + 2));
    text(column(6), rowY(1), Own(f, headings[4]));
    fitted(column(1), rowY(1), Own(f, I::var_tbl_15_balls), columnRoom(1));
    f.Line(37);
    f.Call(Fn::draw_set_colour, {kWhite});
    for (const DataRow& row : data)
        if (row.row < labelRow30) fitted(column(1), rowY(row.row), Own(f, row.label), columnRoom(1));
    f.Call(Fn::draw_set_colour, {purple});
    fitted(column(1), rowY(labelRow30), Own(f, I::var_tbl_30_balls), columnRoom(1));
    f.Call(Fn::draw_set_colour, {kWhite});
    for (const DataRow& row : data)
        if (row.row > labelRow30) fitted(column(1), rowY(row.row), Own(f, row.label), columnRoom(1));
    f.Line(45);
    // Column by column: won, lost, draw, then the total computed here.
    for (int32_t c = 0; c < 4; ++c) {
        for (const DataRow& row : data) {
            const ksl::Value won = Own(f, row.won), lost = Own(f, row.lost), draw = Own(f, row.draw);
            const ksl::Value cell[] = {won, lost, draw, won.Real() + lost.Real() + draw.Real()};
            fitted(column(c + 2), rowY(row.row), cell[c], columnRoom(c + 2));
        }
    }
    f.Line(55);
    // The hiscore and the date share the last column: while both fit, each keeps its width; else the
    // one that needs less than half keeps it and the other takes the rest, or each takes half.
    const double shared = kDateRight - kHiscoreLeft - kHiscoreDateGap;
    auto split = [&](double mine, double theirs) {
        if (mine + theirs <= shared) return mine;
        const double half = shared / 2;
        return theirs < half ? shared - theirs : std::min(mine, half);
    };
    std::vector<double> hiscoreRoom, dateRoom;
    for (const DataRow& row : data) {
        const double h = width(Own(f, row.hiscore)), d = width(Own(f, row.date));
        hiscoreRoom.push_back(split(h, d));
        dateRoom.push_back(split(d, h));
    }
    f.Call(Fn::draw_set_halign, {0});
    for (size_t k = 0; k < data.size(); ++k)
        fitted(tx + kHiscoreLeft, rowY(data[k].row), Own(f, data[k].hiscore), hiscoreRoom[k]);
    f.Call(Fn::draw_set_halign, {2});
    for (size_t k = 0; k < data.size(); ++k) fitted(tx + kDateRight, rowY(data[k].row), Own(f, data[k].date), dateRoom[k]);
}

void Draw(CInstance* self, CInstance* other) {
    ksl::Frame f(kDraw, self, other);
    f.Line(1);
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(4);
    f.Call(ScriptByName("script_draw_title_bar_draw"), {ksl::MakeColourRgb(45, 0, 62), ksl::MakeColourRgb(179, 81, 176)});
    f.Line(5);
    const double a = ksl::MakeColourRgb(189, 70, 161), b = ksl::MakeColourRgb(134, 52, 137);
    auto border = ScriptByName("draw_text_ext_transformed_color_border");
    f.Call(border, {960, 90, Own(f, I::var_main_title), -1, -1, 1, 1, 0, a, a, b, b, 1, 0, 2});
    f.Line(7);
    f.Call(Fn::draw_set_font, {ksl::font_info});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(10);
    if (!ksl::Equal(f.Global(G::show_stats_reset_dialog), 0)) {
        f.Call(border, {960, 540, Own(f, I::var_stats_reset_dialog), -1, -1, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1, 0, 2});
        return;
    }
    DrawTable(f);
}

}  // namespace

std::span<const Binding> StatsScreenBindings() {
    static const Binding bindings[] = {
        Handler(kCreate, Create),
        Handler(kStep, Step),
        Handler(kDraw, Draw),
    };
    return bindings;
}

}  // namespace game
