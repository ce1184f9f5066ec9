// obj_hud_display: the HUD strip and the title captions. The displayed scores count up towards the
// match scores (at most two points a step) and are kept as zero-padded digit cells; whenever anything
// on the strip changed (hud_redraw), the whole strip, both scores and both power bars, is drawn again
// into the HUD surface, which the surface controller puts on screen. While a title is up, its Draw
// end lays a translucent panel and one or two captions over the board.
#include "game/Game_Values.h"
#include "game/hud/Hud_Code.h"
#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kCreate{"ksl_Object_obj_hud_display_Create_0"};
constinit ksl::Code kStep{"ksl_Object_obj_hud_display_Step_0"};
constinit ksl::Code kDrawEnd{"ksl_Object_obj_hud_display_Draw_73"};

using ksl::Fn;
using ksl::G;
using ksl::I;
using ksl::V;

// Digits are drawn centred, so these are the y of their centres and the distance between
// neighbouring centres.
constexpr double kDigitY = 25, kDigitStep = 50;
constexpr int32_t kMinDigits = 5;

// Pairs each caption variable with its language key. Create looks the texts up once, so a display
// that already exists keeps the language it was created in.
const struct {
    I text;
    const char* key;
} kCaptionKeys[] = {
    {I::str_green_cant_make_move, "game_hud_green_cant_make_move"},
    {I::str_reds_turn, "game_hud_reds_turn"},
    {I::str_red_cant_make_move, "game_hud_red_cant_make_move"},
    {I::str_greens_turn, "game_hud_greens_turn"},
    {I::str_no_more_moves, "game_hud_no_more_moves"},
    {I::str_removing_stone_walls, "game_hud_removing_stone_walls"},
    {I::str_round_one_is_over, "game_hud_round_one_is_over"},
    {I::str_round_two_is_over, "game_hud_round_two_is_over"},
    {I::str_decide_first_move, "game_hud_decide_first_move"},
    {I::str_randomizing, "game_hud_randomizing"},
    {I::str_red_moves_first, "game_hud_red_moves_first"},
    {I::str_green_moves_first, "game_hud_green_moves_first"},
    {I::str_round_2, "game_hud_round_2"},
    {I::str_round_3, "game_hud_round_3"},
    {I::str_game_is_over, "game_hud_game_is_over"},
};

// One caption line: its y, its text, its scale (0 = text_scale_titles) and its colour.
struct Line {
    double y;
    I text;
    double scale;
    G colour;
};
// A title's panel and captions. Only the first lineCount entries of lines are filled in; the rest
// hold zeros and must not be read.
struct Title {
    MatchState name;
    double halfHeight;
    Line lines[2];
    int32_t lineCount;
};
// The states say Blue where the texts and colours are green. The panel is centred on y 540: a
// single caption mostly sits at 541, and the pair at 483 and 598 lies evenly around it. A state
// without a row here shows nothing, not even the panel.
const Title kTitles[] = {
    {MatchState::TitleBlueCannot, 7,
     {{483, I::str_green_cant_make_move, 0, G::col_hud_titles_green}, {598, I::str_reds_turn, 0, G::col_hud_titles_red}}, 2},
    {MatchState::TitleRedCannot, 7,
     {{483, I::str_red_cant_make_move, 0, G::col_hud_titles_red}, {598, I::str_greens_turn, 0, G::col_hud_titles_green}}, 2},
    {MatchState::TitleNoMoreMoves, 7, {{541, I::str_no_more_moves, 0, G::col_hud_titles_purple}}, 1},
    {MatchState::TitleRemoveBlocks, 7, {{541, I::str_removing_stone_walls, 1, G::col_hud_titles_removing_blocks}}, 1},
    {MatchState::TitleLevel1Over, 7, {{541, I::str_round_one_is_over, 1, G::col_hud_titles_level_over}}, 1},
    {MatchState::TitleLevel2Over, 7, {{541, I::str_round_two_is_over, 1, G::col_hud_titles_level_over}}, 1},
    {MatchState::TitleGameIsOver, 7, {{541, I::str_game_is_over, 1, G::col_hud_titles_level_over}}, 1},
    {MatchState::TitleDecideFirstMove, 7,
     {{541, I::str_decide_first_move, 0, G::col_hud_titles_deciding_first_move}}, 1},
    {MatchState::TitleDecideFirstMoveAnimation, 7,
     {{457, I::str_randomizing, 0, G::col_hud_titles_deciding_first_move}}, 1},
    {MatchState::TitleRedMovesFirst, 7, {{541, I::str_red_moves_first, 0.9, G::col_hud_titles_red}}, 1},
    {MatchState::TitleBlueMovesFirst, 7, {{541, I::str_green_moves_first, 0.9, G::col_hud_titles_green}}, 1},
    {MatchState::TitleRoundTwoGreen, 9,
     {{400, I::str_round_2, 1, G::col_hud_titles_level_over}, {618, I::str_green_moves_first, 0.9, G::col_hud_titles_green}}, 2},
    {MatchState::TitleRoundTwoRed, 9,
     {{400, I::str_round_2, 1, G::col_hud_titles_level_over}, {618, I::str_red_moves_first, 0.9, G::col_hud_titles_red}}, 2},
    {MatchState::TitleRoundThreeGreen, 9,
     {{400, I::str_round_3, 1, G::col_hud_titles_level_over}, {618, I::str_green_moves_first, 0.9, G::col_hud_titles_green}}, 2},
    {MatchState::TitleRoundThreeRed, 9,
     {{400, I::str_round_3, 1, G::col_hud_titles_level_over}, {618, I::str_red_moves_first, 0.9, G::col_hud_titles_red}}, 2},
};

// Unlike a plain real, this keeps the variable's type, so it serves for texts and colours as well
// as numbers.
ksl::Value Own(ksl::Frame& f, I slot) { return ksl::Value::Of(f.Self(slot)); }

// Reads one cell and gives the number 0 when the variable is no array or the index cannot be read.
// The failure flag is cleared because the case is dealt with here and must not be taken for an
// error later.
ksl::Value Cell(TypedValue& cells, int32_t i) {
    ksl::Value cell;
    if (cells.Kind() != VALUE_ARRAY || !TypedValue_GetIndexed(cell.v, cells, i)) {
        ArrayIndexError.failed = false;
        return ksl::Value(0);
    }
    return cell;
}

// Brings the displayed score one step nearer the match score; true when it moved.
bool CountUp(ksl::Frame& f, I shown, G match) {
    // Counts upwards only: a match score at or below the shown one leaves it unchanged. Going from
    // 0 to 14 gives 2 and 4 while the gap is above 10, then 5, 6 and so on up to 14. A step of 2
    // is taken only with that much room, so it cannot overshoot.
    const double now = ksl::Real(f.Self(shown)), target = ksl::Real(f.Global(match));
    if (!cmp::Lt(now, target)) return false;
    ksl::Set(f.Self(shown), now + (cmp::Gt(target - now, 10) ? 2 : 1));
    return true;
}

// The displayed score as digit cells, zero-padded on the left to at least five.
void FillCells(ksl::Frame& f, I shown, I cells, I length) {
    const ksl::Value text = f.Call(Fn::string, {Own(f, shown)});
    const int32_t n = static_cast<int32_t>(f.Call(Fn::string_length, {text}).Real());
    TypedValue& array = f.Self(cells);
    // string_copy counts characters from 1 and the cells count from 0, hence k - 1.
    for (int32_t k = 1; k <= n; ++k) TypedValue_SetIndexed(array, f.Call(Fn::string_copy, {text, k, 1}).v, k - 1);
    if (n >= 1 && n < kMinDigits) {
        const int32_t shift = kMinDigits - n;
        // Shifts the digits right, starting from the last cell, so each one is read before it is
        // overwritten; going upwards would spread the first digit over the others. For 42, n is 2
        // and shift is 3: cell 4 gets the 2, cell 3 the 4, and cells 0 to 2 are then set to zero,
        // giving 00042.
        for (int32_t i = kMinDigits - 1; i >= shift; --i) TypedValue_SetIndexed(array, Cell(array, i - shift).v, i);
        for (int32_t i = 0; i < shift; ++i) TypedValue_SetIndexed(array, ksl::Value("0").v, i);
        ksl::Set(f.Self(length), kMinDigits);
    } else {
        // Five digits or more need no padding. The length also limits how many cells RedrawStrip
        // reads.
        ksl::Set(f.Self(length), n);
    }
}

void DrawDigit(ksl::Frame& f, double x, const ksl::Value& digit, I top, I bottom) {
    // Each colour is passed twice, the top one first, so a digit can shade from one to the other.
    const ksl::Value c1 = Own(f, top), c2 = Own(f, bottom);
    f.Call(ScriptByName("draw_text_transformed_color_border"),
           {x, kDigitY, digit, 1, 1, 0, c1, c1, c2, c2, 1, Own(f, I::col_hud_score_text_outline), 2});
}

// One power bar, drawn with the bar as the current instance.
void DrawBar(ksl::Frame& f) {
    // RedrawStrip calls this inside With, so the frame's self is the bar, and Own and the position
    // read the bar's variables, not the display's.
    const double x = ksl::X(f.self), y = ksl::Y(f.self);
    const ksl::Value shown = Own(f, I::bar_progress_show);
    f.Call(Fn::draw_sprite, {Own(f, I::var_bar_bg_sprite), f.Get(V::image_index), x, y});
    // Cuts the left part of the fill sprite, as wide as the shown fill and 36 high, and sets it 6
    // right and 4 down inside the background.
    f.Call(Fn::draw_sprite_part_ext, {Own(f, I::var_bar_sprite), 0, 0, 0, shown, 36, x + 6, y + 4, 1, 1, ksl::c_white, 1});
    // The end piece follows the right edge of the fill. It is left out at 0, or an empty bar would
    // still show a cap.
    if (cmp::Gt(shown.Real(), 0)) f.Call(Fn::draw_sprite, {Own(f, I::var_bar_end_sprite), 0, x + 6 + shown.Real(), y + 4});
    // bar_activated is set before the sweep is over, but the text stays invisible until
    // bar_text_alpha begins to rise.
    if (!ksl::Equal(f.Self(I::bar_activated), 1)) return;
    f.Call(Fn::draw_set_font, {ksl::font_progress_bar});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    const ksl::Value colour = Own(f, I::var_bar_text_color);
    f.Call(Fn::draw_text_ext_colour,
           {x + 156, y + 1, Own(f, I::str_power_ready), 0, 1000, colour, colour, colour, colour, Own(f, I::bar_text_alpha)});
}

void RedrawStrip(ksl::Frame& f) {
    NoteHudStripDrawn();
    f.Call(Fn::surface_set_target, {ksl::Value::Of(f.Global(G::surf_hud))});
    // The surface keeps its earlier picture, so it is cleared to transparent first; otherwise new
    // digits would be laid over the old ones.
    f.Call(Fn::draw_clear_alpha, {0, 0});
    f.Call(Fn::draw_set_font, {ksl::font_hud_score});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    const int32_t red = static_cast<int32_t>(ksl::Real(f.Self(I::score_red_length)));
    for (int32_t i = 0; i < red; ++i) {
        // The red score is anchored at its last digit: with five digits the first is drawn at 1540
        // - 200 = 1340 and the last at 1540. A longer score grows to the left.
        const double add = (red - 1) * kDigitStep - i * kDigitStep;
        ksl::Set(f.Self(I::score_red_x_add), add);
        DrawDigit(f, ksl::Real(f.Self(I::score_red_x)) - add, Cell(f.Self(I::var_score_red), i), I::col_hud_score_red1,
                  I::col_hud_score_red2);
    }
    const int32_t green = static_cast<int32_t>(ksl::Real(f.Self(I::score_green_length)));
    for (int32_t i = 0; i < green; ++i) {
        // The green score is anchored at its first digit: five digits run from 252 to 452, and a
        // longer score grows to the right.
        const double add = i * kDigitStep;
        ksl::Set(f.Self(I::score_green_x_add), add);
        DrawDigit(f, ksl::Real(f.Self(I::score_green_x)) + add, Cell(f.Self(I::var_score_green), i),
                  I::col_hud_score_green1, I::col_hud_score_green2);
    }
    // Runs for every bar, the green and red children included, and before the target is reset so
    // that the bars land in the same surface as the scores.
    ksl::With(f, ksl::obj_hud_bar_parent, [&] { DrawBar(f); });
    // Without this, whatever is drawn next would also go into the HUD surface.
    f.Call(Fn::surface_reset_target);
}

void Create(CInstance* self, CInstance* other) {
    ksl::Frame f(kCreate, self, other);
    f.Line(1);
    ksl::Set(f.Self(I::score_green_length), 0);
    ksl::Set(f.Self(I::score_red_length), 0);
    ksl::Set(f.Self(I::score_green_x), 252);
    ksl::Set(f.Self(I::score_red_x), 1540);
    ksl::Set(f.Self(I::score_green_x_add), 0);
    ksl::Set(f.Self(I::score_red_x_add), 0);
    f.Line(7);
    // Makes the first Step fill the digit cells and paint the strip although no score has moved
    // yet.
    ksl::Set(f.Global(G::hud_redraw), 1);
    ksl::Set(f.Self(I::text_scale_titles), 0.9);
    f.Line(10);
    const std::pair<I, G> colours[] = {{I::col_hud_score_green1, G::col_hud_score_green1},
                                       {I::col_hud_score_green2, G::col_hud_score_green2},
                                       {I::col_hud_score_red1, G::col_hud_score_red1},
                                       {I::col_hud_score_red2, G::col_hud_score_red2},
                                       {I::col_hud_score_text_outline, G::col_hud_score_text_outline}};
    // The score colours are copied once, so a later change of the globals does not reach this
    // instance. The title colours are read from the globals at each draw.
    for (const auto& [own, global] : colours) ksl::Set(f.Self(own), f.Global(global));
    f.Line(16);
    for (const auto& caption : kCaptionKeys) ksl::Set(f.Self(caption.text), Hud_LangText(f, caption.key));
    f.Line(32);
    ksl::Set(f.Self(I::score_green), 0);
    ksl::Set(f.Self(I::score_red), 0);
    // Gives both scores an array to start from. The first Step's FillCells widens it to five
    // cells: a score of 0 has one digit and becomes 00000.
    for (int32_t i = 0; i <= 2; ++i) {
        ksl::Set(f.Self(I::i), i);
        TypedValue_SetIndexed(f.Self(I::var_score_green), ksl::Value("0").v, i);
        TypedValue_SetIndexed(f.Self(I::var_score_red), ksl::Value("0").v, i);
    }
    // Leaves i at the value it has once a count from 0 to 2 is over.
    ksl::Set(f.Self(I::i), 3);
}

void Step(CInstance* self, CInstance* other) {
    ksl::Frame f(kStep, self, other);
    f.Line(1);
    if (CountUp(f, I::score_green, G::score_green)) ksl::Set(f.Global(G::hud_redraw), 1);
    f.Line(8);
    if (CountUp(f, I::score_red, G::score_red)) ksl::Set(f.Global(G::hud_redraw), 1);
    f.Line(15);
    // The request may come from the score counts above or from a power bar in motion. The cells
    // are filled before the strip is drawn, since RedrawStrip takes both digits and lengths from
    // them.
    if (ksl::Equal(f.Global(G::hud_redraw), 1)) {
        FillCells(f, I::score_green, I::var_score_green, I::score_green_length);
        FillCells(f, I::score_red, I::var_score_red, I::score_red_length);
        f.Line(40);
        // A surface can be lost while the game runs, and drawing into a missing one is an error,
        // so its existence is checked before each redraw.
        if (f.Call(Fn::surface_exists, {ksl::Value::Of(f.Global(G::surf_hud))}).Real() > 0.5) RedrawStrip(f);
    }
    f.Line(70);
    // Cleared at the end of every Step, so a request made later than this is served by the next
    // one.
    ksl::Set(f.Global(G::hud_redraw), 0);
}

void DrawEnd(CInstance* self, CInstance* other) {
    ksl::Frame f(kDrawEnd, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::title_show), 1)) return;
    f.Call(Fn::draw_set_font, {ksl::font_menu});
    f.Call(Fn::draw_set_halign, {1});
    f.Call(Fn::draw_set_valign, {1});
    f.Line(4);
    const TypedValue& type = f.Global(G::title_show_type);
    for (const Title& title : kTitles) {
        if (!Holds(type, title.name)) continue;
        // Drawn before the captions, which would otherwise lie under the panel.
        f.Call(ScriptByName("script_draw_hud_title_bar"), {960, 540, 30, title.halfHeight});
        for (int32_t n = 0; n < title.lineCount; ++n) {
            const Line& line = title.lines[n];
            const ksl::Value scale = line.scale > 0 ? ksl::Value(line.scale) : Own(f, I::text_scale_titles);
            const ksl::Value colour = ksl::Value::Of(f.Global(line.colour));
            f.Call(ScriptByName("draw_text_transformed_color_border"),
                   {960, line.y, Own(f, line.text), scale, scale, 0, colour, colour, colour, colour, 1, 0, 2});
        }
        // While the first move is being drawn, three balls stand in a row 230 apart around x 960.
        // The caption of this state sits higher, at 457, which leaves room for them at 590.
        if (Holds(type, MatchState::TitleDecideFirstMoveAnimation)) {
            const ksl::Value frame = f.Get(V::image_index);
            const double xs[] = {730, 960, 1190};
            // All three shadows are drawn before the first icon, so no shadow can cover a ball.
            for (double x : xs)
                f.Call(Fn::draw_sprite_ext, {ksl::spr_ball_shadow, frame, x, 590, 2.25, 2.25, 0, ksl::c_white, 1});
            const G icons[] = {G::move_first_icon1, G::move_first_icon2, G::move_first_icon3};
            for (int32_t n = 0; n < 3; ++n)
                f.Call(Fn::draw_sprite_ext,
                       {ksl::Value::Of(f.Global(icons[n])), frame, xs[n], 590, 0.75, 0.75, 0, ksl::c_white, 1});
        }
        // Each state has a single row in the table, so the search ends with the first match.
        return;
    }
}

}  // namespace

std::span<const Binding> HudDisplayBindings() {
    // Static, as the span handed out refers to this array and does not own it.
    static const Binding bindings[] = {Handler(kCreate, Create), Handler(kStep, Step), Handler(kDrawEnd, DrawEnd)};
    return bindings;
}

}  // namespace game
