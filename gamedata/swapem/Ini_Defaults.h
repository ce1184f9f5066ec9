// The defaults of the game's two ini files in the save area: settings.ini (written by the settings
// and game-option screens) and stats.ini (written after each match against the computer). The game
// creates neither file before its first save; these tables are what a missing file or key means.
#pragma once

#include <string>
#include <vector>

namespace swapem {

struct IniDefault {
    std::string section, key, value;  // value as the game writes it (reals as "%f")
    std::string note;                 // where the default depends on the machine or is checked
};

const std::vector<IniDefault>& SettingsDefaults();
const std::vector<IniDefault>& StatsDefaults();  // 8 sections x 20 keys, all 0

// Ini text with quoted values and the notes as comments.
std::string IniText(const std::vector<IniDefault>& rows);

inline constexpr const char* kSettingsDefaultsFile = "settings.default.ini";
inline constexpr const char* kStatsDefaultsFile = "stats.default.ini";

}  // namespace swapem
