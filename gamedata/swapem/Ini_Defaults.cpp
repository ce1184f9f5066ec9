// Choice recorded here: values outside the accepted sets of settings.ini (a length_mode other than
// 0-2, a balls_mode other than 0-1, a negative difficulty) mean the defaults below.
#include "gamedata/swapem/Ini_Defaults.h"

namespace swapem {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Rows of one section must stay together, because IniText starts a heading whenever the
// section changes.
const std::vector<IniDefault>& SettingsDefaults() {
    static const std::vector<IniDefault> rows = {
        {"interface", "language", "en", "\"ru\" when the system language is Russian; any value but \"ru\" reads as \"en\""},
        {"audio", "sound_fx", "1.000000", ""},
        {"audio", "music_fx", "1.000000", ""},
        {"controls", "touch_controls", "0.000000", "1 on touch devices"},
        {"controls", "full_screen", "1.000000", ""},
        {"gameplay", "difficulty", "25.000000", "0 human; 1, 25, 50, 95 computer (other positive values read as 25)"},
        {"gameplay", "length_mode", "0.000000", "0 short, 1 medium, 2 long"},
        {"gameplay", "balls_mode", "0.000000", "0 half (15 balls), 1 full (30 balls)"},
    };
    return rows;
}

const std::vector<IniDefault>& StatsDefaults() {
    // The nested loops run section, level, field, which gives 8 x 4 x 5 = 160 rows with keys such
    // as cpu_easy_won, and keeps each section in one piece for IniText.
    static const std::vector<IniDefault> rows = [] {
        std::vector<IniDefault> r;
        for (const char* section : {"SHORT_FULL", "MEDIUM_FULL", "LONG_FULL", "SHORT_HALF", "MEDIUM_HALF", "LONG_HALF",
                                    "QUICK_FULL", "QUICK_HALF"})
            for (const char* level : {"easy", "normal", "hard", "extreme"})
                for (const char* field : {"won", "draw", "lost", "hiscore", "date"})
                    r.push_back({section, std::string("cpu_") + level + "_" + field, "0.000000", ""});
        return r;
    }();
    return rows;
}

// Writes the rows in the order given, without sorting or merging; a section that came back later
// would get a second heading.
std::string IniText(const std::vector<IniDefault>& rows) {
    std::string out;
    std::string section;
    for (const IniDefault& r : rows) {
        if (r.section != section) {
            // The blank line goes before every heading but the first.
            out += (section.empty() ? "[" : "\n[") + r.section + "]\n";
            section = r.section;
        }
        // A note stands on its own line above its key, so the value line holds nothing but the
        // setting.
        if (!r.note.empty()) out += "; " + r.note + "\n";
        out += r.key + "=\"" + r.value + "\"\n";
    }
    return out;
}

}  // namespace swapem
