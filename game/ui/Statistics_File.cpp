// stats.ini in the save area: the player's matches against the computer, for every kind of match
// (length and ball count, or a quick game with its ball count) and every difficulty: matches won,
// drawn and lost, the best score and when it was set. Recorded once per match, cleared from the
// statistics screen, and read there into the screen's variables and the table it shows.
#include <string>

#include "game/Game_Values.h"
#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constinit ksl::Code kUpdate{"ksl_Script_script_statistics_update"};
constinit ksl::Code kReset{"ksl_Script_script_statistics_reset"};
constinit ksl::Code kRead{"ksl_Script_script_statistics_read"};
constinit ksl::Code kDisplay{"ksl_Script_script_statistics_update_display"};
constexpr const char kFile[] = "stats.ini";

using ksl::Fn;
using ksl::G;
using ksl::I;

// Sections 1-8 of the screen's variables, in the file's names.
constexpr const char* kSections[8] = {"SHORT_FULL", "MEDIUM_FULL", "LONG_FULL",  "SHORT_HALF",
                                      "MEDIUM_HALF", "LONG_HALF", "QUICK_FULL", "QUICK_HALF"};
constexpr const char* kDifficulties[4] = {"easy", "normal", "hard", "extreme"};
constexpr const char* kDifficultyNames[4] = {"EASY", "NORMAL", "HARD", "EXTREME"};
constexpr double kDifficultyValues[4] = {95, 50, 25, 1};
constexpr const char* kFields[5] = {"won", "draw", "lost", "hiscore", "date"};
enum Field { kWon, kDraw, kLost, kHiscore, kDate };

std::string Key(const std::string& difficulty, const char* field) { return "cpu_" + difficulty + "_" + field; }

// The screen's variable of section (0-7), difficulty (0-3) and field: they stand in that order.
I StatVar(int section, int difficulty, int field) {
    return I(int32_t(I::stat1_easy_won) + (section * 4 + difficulty) * 5 + field);
}
// The first of the five shown values of a row of the match set (0-5: 30 balls 1-3 rounds, then 15 balls)
// and of the quick set (0-3: 30 balls by difficulty, 4-7: 15 balls).
I RoundRow(int row) { return I(int32_t(I::stat_30ball_1round_won) + row * 5); }
I QuickRow(int row) { return I(int32_t(I::stat_30ball_quick_easy_won) + row * 5); }

// A string global's text; "" when it holds no string (a joined part that holds none adds nothing).
std::string Text(ksl::Frame& f, G g) { return ksl::Value::Of(f.Global(g)).Text(); }

}  // namespace

void script_statistics_update(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kUpdate, self, other);
    f.Line(1);
    if (!Holds(f.Global(G::game_opponent), Player::Cpu)) return;
    f.Line(2);
    const std::string kind = ksl::Equal(f.Global(G::quick_game), 0) ? Text(f, G::game_mode) : "QUICK";
    f.Line(3);
    std::string difficulty;
    for (int d = 0; d < 4; ++d)
        if (ksl::Equal(f.Global(G::ai_opponent_cfg), kDifficultyValues[d])) difficulty = kDifficulties[d];
    f.Line(4);
    f.Call(Fn::ini_open, {kFile});
    // A file that could not be opened counts as empty and is not written: the match is judged
    // against nothing recorded, as without a file, and the file stays as it is.
    const bool opened = IniFileOpened();
    f.Line(5);
    const std::string section = kind + "_" + Text(f, G::game_balls_mode);
    auto read = [&](Field field) {
        return opened ? f.Call(Fn::ini_read_real, {section, Key(difficulty, kFields[field]), 0}).Real() : 0.0;
    };
    auto write = [&](Field field, const ksl::Value& value) {
        if (opened) f.Call(Fn::ini_write_real, {section, Key(difficulty, kFields[field]), value});
    };
    f.Line(6);
    const double won = read(kWon), draw = read(kDraw), lost = read(kLost), best = read(kHiscore);
    f.Line(10);
    const ksl::Value now = f.Call(Fn::date_current_datetime);
    const TypedValue& green = f.Global(G::score_green);
    const double red = ksl::Real(f.Global(G::score_red));
    f.Line(11);
    if (ksl::Greater(green, red)) {
        write(kWon, won + 1);
        if (ksl::Greater(green, best)) {
            ksl::Set(f.Global(G::hiscore_achieved), 1);
            write(kHiscore, ksl::Value::Of(green));
            write(kDate, now);
        }
    } else if (ksl::Greater(f.Global(G::score_red), ksl::Real(green))) {
        f.Line(20);
        write(kLost, lost + 1);
    } else {
        f.Line(23);
        write(kDraw, draw + 1);
        if (ksl::Greater(green, best)) {
            write(kHiscore, ksl::Value::Of(green));
            write(kDate, now);
        }
    }
    f.Line(30);
    f.Call(Fn::ini_close);
}

void script_statistics_reset(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kReset, self, other);
    f.Line(1);
    if (f.Call(Fn::file_exists, {kFile}).Real() < 0.5) return;
    f.Line(2);
    f.Call(Fn::ini_open, {kFile});
    if (!IniFileOpened()) return;  // nothing of it can be cleared
    f.Line(3);
    const bool quick = !ksl::Equal(f.Global(G::quick_game), 0);
    for (int s = quick ? 6 : 0; s < (quick ? 8 : 6); ++s)
        for (const char* difficulty : kDifficulties)
            for (const char* field : kFields) f.Call(Fn::ini_key_delete, {kSections[s], Key(difficulty, field)});
    f.Line(10);
    f.Call(Fn::ini_close);
}

// Every value of the file into the screen's 160 variables, each read with default 0.
void script_statistics_read(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kRead, self, other);
    f.Line(1);
    f.Call(Fn::ini_open, {kFile});
    const bool opened = IniFileOpened();  // else every value reads as its default
    f.Line(2);
    for (int s = 0; s < 8; ++s)
        for (int d = 0; d < 4; ++d)
            for (int field = 0; field < 5; ++field)
                ksl::Set(f.Self(StatVar(s, d, field)),
                         opened ? f.Call(Fn::ini_read_real, {kSections[s], Key(kDifficulties[d], kFields[field]), 0})
                                : ksl::Value(0));
    f.Line(170);
    f.Call(Fn::ini_close);
}

// The table's values: the match set for the chosen difficulty, or the quick set for every difficulty.
void script_statistics_update_display(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    ksl::Frame f(kDisplay, self, other);
    auto show = [&](I first, int section, int difficulty) {
        ksl::Set(f.Self(I(int32_t(first) + kWon)), f.Self(StatVar(section, difficulty, kWon)));
        ksl::Set(f.Self(I(int32_t(first) + kDraw)), f.Self(StatVar(section, difficulty, kDraw)));
        ksl::Set(f.Self(I(int32_t(first) + kLost)), f.Self(StatVar(section, difficulty, kLost)));
        ksl::Set(f.Self(I(int32_t(first) + kHiscore)),
                 ScoreText(f, ksl::Value::Of(f.Self(StatVar(section, difficulty, kHiscore)))).c_str());
        ksl::Set(f.Self(I(int32_t(first) + kDate)),
                 DateText(f, ksl::Value::Of(f.Self(StatVar(section, difficulty, kDate)))).c_str());
    };
    f.Line(1);
    if (ksl::Equal(f.Global(G::quick_game), 0)) {
        int difficulty = -1;
        for (int d = 0; d < 4; ++d)
            if (ksl::Equal(f.Global(G::stats_show_difficulty), kDifficultyNames[d])) difficulty = d;
        if (difficulty < 0) return;
        f.Line(10);
        for (int row = 0; row < 6; ++row) show(RoundRow(row), row, difficulty);
        return;
    }
    f.Line(50);
    for (int row = 0; row < 8; ++row) show(QuickRow(row), 6 + row / 4, row % 4);
}

std::span<const Binding> StatisticsBindings() {
    static const Binding bindings[] = {
        Script(kUpdate, script_statistics_update),
        Script(kReset, script_statistics_reset),
        Script(kRead, script_statistics_read),
        Script(kDisplay, script_statistics_update_display),
    };
    return bindings;
}

}  // namespace game
