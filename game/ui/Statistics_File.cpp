// stats.ini in the save area: the player's results against the computer, by kind of match (length
// and ball count, or a quick game and its ball count) and difficulty: matches won, drawn and lost,
// the best score of a won or drawn match and when it was made. A match is recorded once, when it
// ends; the statistics screen clears one group of sections.
#include <string>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_Frame.h"
#include "game/ui/Ui_Code.h"

namespace game {

namespace {
constexpr const char kUpdate[] = "ksl_Script_script_statistics_update";
constexpr const char kReset[] = "ksl_Script_script_statistics_reset";
constexpr const char kFile[] = "stats.ini";

using ksl::Fn;
using ksl::G;

constexpr const char* kDifficulties[] = {"easy", "normal", "hard", "extreme"};
constexpr const char* kFields[] = {"won", "draw", "lost", "hiscore", "date"};
constexpr const char* kTournamentSections[] = {"SHORT_FULL", "MEDIUM_FULL", "LONG_FULL",
                                               "SHORT_HALF", "MEDIUM_HALF", "LONG_HALF"};
constexpr const char* kQuickSections[] = {"QUICK_FULL", "QUICK_HALF"};

// The difficulty's name in the keys, by ai_opponent_cfg; "" for a value that is none of the four.
const char* DifficultyName(const TypedValue& difficulty) {
    if (ksl::Equal(difficulty, 1)) return "extreme";
    if (ksl::Equal(difficulty, 25)) return "hard";
    if (ksl::Equal(difficulty, 50)) return "normal";
    if (ksl::Equal(difficulty, 95)) return "easy";
    return "";
}

std::string Text(const TypedValue& value) {
    const char* text = TypedValue_StringText(value);
    return text != nullptr ? text : "";
}

}  // namespace

void script_statistics_update(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kUpdate, slot, self, other);
    f.Line(1);
    if (!ksl::Equal(f.Global(G::game_opponent), "CPU")) return;
    f.Line(2);
    const std::string kind = ksl::Equal(f.Global(G::quick_game), 0) ? Text(f.Global(G::game_mode)) : "QUICK";
    const std::string prefix = std::string("cpu_") + DifficultyName(f.Global(G::ai_opponent_cfg)) + "_";
    const std::string section = kind + "_" + Text(f.Global(G::game_balls_mode));
    const std::string won = prefix + "won", draw = prefix + "draw", lost = prefix + "lost";
    const std::string hiscore = prefix + "hiscore", date = prefix + "date";
    f.Line(3);
    f.Call(Fn::ini_open, {kFile});
    auto read = [&](const std::string& key) { return f.Call(Fn::ini_read_real, {section, key, 0}).Real(); };
    auto write = [&](const std::string& key, const ksl::Value& value) {
        f.Call(Fn::ini_write_real, {section, key, value});
    };
    f.Line(4);
    const double wonCount = read(won), drawCount = read(draw), lostCount = read(lost), best = read(hiscore);
    const ksl::Value now = f.Call(Fn::date_current_datetime);
    f.Line(5);
    const TypedValue& green = f.Global(G::score_green);
    const TypedValue& red = f.Global(G::score_red);
    const ksl::Value greenScore = ksl::Value::Of(green);
    if (ksl::Greater(green, ksl::Real(red))) {
        write(won, wonCount + 1);
        if (ksl::Greater(green, best)) {
            ksl::Set(f.Global(G::hiscore_achieved), 1);
            write(hiscore, greenScore);
            write(date, now);
        }
    } else if (ksl::Greater(red, ksl::Real(green))) {
        write(lost, lostCount + 1);
    } else {
        // A draw may set the best score too, but only a win counts as a new high score.
        write(draw, drawCount + 1);
        if (ksl::Greater(green, best)) {
            write(hiscore, greenScore);
            write(date, now);
        }
    }
    f.Line(6);
    f.Call(Fn::ini_close);
}

void script_statistics_reset(CInstance* self, CInstance* other, TypedValue*, int32_t, TypedValue**) {
    static ksl::ResultSlot slot;
    ksl::Frame f(kReset, slot, self, other);
    f.Line(1);
    if (f.Call(Fn::file_exists, {kFile}).Real() <= 0.5) return;
    f.Line(2);
    f.Call(Fn::ini_open, {kFile});
    f.Line(3);
    auto clear = [&](const char* section) {
        for (const char* difficulty : kDifficulties)
            for (const char* field : kFields)
                f.Call(Fn::ini_key_delete, {section, std::string("cpu_") + difficulty + "_" + field});
    };
    if (!ksl::Equal(f.Global(G::quick_game), 0)) {
        for (const char* section : kQuickSections) clear(section);
    } else {
        for (const char* section : kTournamentSections) clear(section);
    }
    f.Line(4);
    f.Call(Fn::ini_close);
}

std::span<const Binding> StatisticsFileBindings() {
    static const Binding bindings[] = {Script(kUpdate, script_statistics_update),
                                       Script(kReset, script_statistics_reset)};
    return bindings;
}

}  // namespace game
