// lang.data and the ini defaults: every key in both languages, texts the fonts can draw, and layout
// numbers that agree with the generated fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "SwapemFiles.h"
#include "runner/data/Base64.h"

using namespace swapem_test;

namespace {

// Checks the generated texts and ini defaults against this key list, the container's fonts and
// fixed layout limits. Lang() decodes lang.data from Base64 once, parses it with Json and keeps
// the result, from which Value and Number fetch single entries. CodePoints, Find and Width measure
// a line in a font, and the layout tests hold those widths and the line counts against the space
// on screen. The order of the keys matters, because the first test compares them position by
// position.
const char* const kKeys =
    "menu_btn_game_quick menu_btn_game_tournament menu_btn_rules menu_btn_settings menu_btn_credits "
    "menu_btn_stats menu_btn_exit menu_btn_exit_question menu_btn_exit_yes menu_btn_exit_no "
    "game_opt_title_quick_game game_opt_title_tournament game_opt_start game_opt_back game_opt_length_1 "
    "game_opt_length_2 game_opt_length_3 game_opt_mode_15 game_opt_mode_30 game_opt_opponent_human "
    "game_opt_opponent_easy game_opt_opponent_normal game_opt_opponent_hard game_opt_opponent_extreme "
    "settings_title settings_back settings_sfx_on settings_sfx_off settings_music_on settings_music_off "
    "settings_fullscreen_on settings_fullscreen_off settings_touch_on settings_touch_off "
    "settings_lang_english settings_lang_russian game_hud_decide_first_move game_hud_randomizing "
    "game_hud_green_moves_first game_hud_red_moves_first game_hud_greens_turn game_hud_reds_turn "
    "game_hud_green_cant_make_move game_hud_red_cant_make_move game_hud_no_more_moves "
    "game_hud_removing_stone_walls game_hud_round_one_is_over game_hud_round_two_is_over "
    "game_hud_round_2 game_hud_round_3 game_hud_game_is_over game_hud_green_player game_hud_red_player "
    "game_hud_wins game_hud_wins_by game_hud_wins_points game_hud_draw_game game_hud_equal_score "
    "game_hud_you_have_hiscore game_hud_bar_power_ready game_bonus_power game_pause_menu_title "
    "game_pause_menu_resume_game game_pause_menu_options game_pause_menu_restart "
    "game_pause_menu_quit_game game_pause_settings_title game_pause_top_quick_game game_pause_top_round "
    "game_pause_top_15_balls game_pause_top_30_balls game_pause_top_human game_pause_top_easy "
    "game_pause_top_normal game_pause_top_hard game_pause_top_extreme game_over_btn_play_again "
    "game_over_btn_to_menu game_over_green game_over_red game_over_human game_over_easy game_over_normal "
    "game_over_hard game_over_extreme rules_title rules_back rules_total_lines_height rules_line_arrow "
    "rules_line_bonus rules_line_block rules_line_teleport rules_line_grill_burning rules_line_btn_menu "
    "rules_line_btn_look rules_line_btn_power str_rules_01 str_rules_02 str_rules_03 str_rules_04 "
    "str_rules_05 str_rules_01_height str_rules_02_height str_rules_03_height str_rules_04_height "
    "str_rules_05_height credits_title str_credits_01 str_credits_02 str_credits_03 stats_title "
    "stats_title_quick stats_back stats_reset stats_reset_dialog stats_reset_dialog_quick stats_mode_15 "
    "stats_mode_30 stats_length_1 stats_length_2 stats_length_3 stats_difficulty_easy "
    "stats_difficulty_normal stats_difficulty_hard stats_difficulty_extreme stats_tbl_15_balls "
    "stats_tbl_30_balls stats_tbl_1_round stats_tbl_2_rounds stats_tbl_3_rounds stats_tbl_won "
    "stats_tbl_lost stats_tbl_draw stats_tbl_total stats_tbl_hiscore stats_tbl_scale dif_easy dif_normal "
    "dif_hard dif_extreme date_jan date_feb date_mar date_apr date_may date_jun date_jul date_aug "
    "date_sep date_oct date_nov date_dec str_intro_presents str_intro_available_on_android "
    "str_main_loading"    ;

using Language = std::vector<std::pair<std::string, std::string>>;

// A reader for exactly the shape lang.data has: an object of objects of strings.
class Json {
public:
    explicit Json(const std::string& text) : m_s(text) {}
    // Succeeds only if the whole text is consumed. No whitespace is skipped, and an empty object
    // or a comma before a closing brace fails, because a quoted name must follow. On failure, out
    // keeps the entries read so far.
    bool Read(std::map<std::string, Language>& out) {
        if (!Expect('{')) return false;
        while (true) {
            std::string name;
            if (!String(name) || !Expect(':') || !Expect('{')) return false;
            Language& lang = out[name];
            while (true) {
                std::string key, value;
                if (!String(key) || !Expect(':') || !String(value)) return false;
                // Pairs stay in file order and a repeated key is kept twice, which lets the first
                // test check both order and count.
                lang.emplace_back(key, value);
                if (Peek() == ',') { ++m_i; continue; }
                if (!Expect('}')) return false;
                break;
            }
            if (Peek() == ',') { ++m_i; continue; }
            return Expect('}') && m_i == m_s.size();
        }
    }

private:
    // The zero byte returned at the end equals none of the characters the reader asks for, so
    // Expect cannot step past the end.
    char Peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    // The position moves only on a match; the incremented index is nonzero and so counts as true.
    bool Expect(char c) { return Peek() == c && ++m_i; }
    // Appends to out without clearing it, so callers pass a fresh string. Bytes other than escapes
    // are copied as they are, which keeps UTF-8 letters intact. If the closing quote is missing,
    // the loop stops at the end of the text and the last Expect fails.
    bool String(std::string& out) {
        if (!Expect('"')) return false;
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            char c = m_s[m_i++];
            if (c == '\\') {
                if (m_i >= m_s.size()) return false;
                char e = m_s[m_i++];
                // The escapes become real control characters, since Lines and WrappedLines split
                // at those.
                if (e == 'n') out += '\n';
                else if (e == 'r') out += '\r';
                else if (e == '"' || e == '\\' || e == '/') out += e;
                else return false;  // the file needs no other escapes
            } else {
                out += c;
            }
        }
        return Expect('"');
    }
    std::string m_s;
    size_t m_i = 0;
};

// The lambda runs on the first call only, so a decoding failure is reported in whichever test
// calls first; later tests work on the same, perhaps incomplete, map.
const std::map<std::string, Language>& Lang() {
    static const std::map<std::string, Language> lang = [] {
        std::vector<uint8_t> file = ReadFile(BuildFile("lang.data"));
        std::string b64;
        for (uint8_t c : file)
            if (c != '\n' && c != '\r') b64 += char(c);
        // Base64 turns four characters into three bytes, so a buffer as long as the encoded text
        // is large enough; the next line cuts it to the length the decoder returns.
        std::string json(b64.size(), '\0');
        json.resize(Base64_Decode(b64.c_str(), json.size() + 1, json.data(), false));
        std::map<std::string, Language> out;
        EXPECT_TRUE(Json(json).Read(out)) << "lang.data does not decode to the expected JSON";
        return out;
    }();
    return lang;
}

// Returns the first entry with this key. A missing key fails the test but still returns an empty
// text, so the caller runs on; a missing language makes at() throw.
std::string Value(const std::string& language, const std::string& key) {
    for (const auto& [k, v] : Lang().at(language))
        if (k == key) return v;
    ADD_FAILURE() << language << " lacks " << key;
    return "";
}

// The whole text must be a number: "12px" stops the parse at "p" and fails. An empty text needs
// its own check, because there the end pointer already stands on the terminator. Fractions are cut
// off, so "3.7" gives 3.
int Number(const std::string& language, const std::string& key) {
    std::string v = Value(language, key);
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    EXPECT_TRUE(!v.empty() && *end == '\0') << key << " = \"" << v << "\" is not a number";
    return int(d);
}

// Fonts are addressed by their position in the container, so a change in the order of fonts
// changes what these tests measure. The index is not range-checked and must be below the number of
// fonts.
const gamedata::Font& FontAt(size_t i) { return *Container().game.fonts[i]; }

// Decodes UTF-8, which must be well formed. The lead byte tells the number n of bytes that follow,
// and the mask 0x3F >> n keeps its payload bits. For D0 96, n is 1, D0 & 1F gives 10, and 10 << 6
// | 16 gives U+0416.
std::vector<uint32_t> CodePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        // The bound on i + k keeps a sequence cut off at the end of the text from reading beyond
        // it.
        for (int k = 1; k <= n && i + k < s.size(); ++k) cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

// The result points into the font's own glyph list, so it is valid only as long as that list is
// unchanged; null means the font lacks the character.
const gamedata::Glyph* Find(const gamedata::Font& f, uint32_t c) {
    for (const auto& g : f.glyphs)
        if (g.character == c) return &g;
    return nullptr;
}

// Adds up the advances at the font's full size. A character without a glyph adds nothing, so a
// width is complete only for texts that pass the glyph test below.
int Width(const gamedata::Font& f, const std::string& line) {
    int w = 0;
    for (uint32_t c : CodePoints(line))
        if (const gamedata::Glyph* g = Find(f, c)) w += g->advance;
    return w;
}

// An end mark closes a line and does not open another: "a\rb\r" split at '\r' gives two lines,
// while "a\r\rb" gives three with an empty one between. An empty text gives no lines.
std::vector<std::string> Lines(const std::string& text, char end = '\n') {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line, end)) lines.push_back(line);
    return lines;
}

// The rules' and credits' texts are drawn wrapped, where only a carriage return ends a line.
std::vector<std::string> WrappedLines(const std::string& text) { return Lines(text, '\r'); }

}  // namespace

TEST(SwapemLang, BothLanguagesHoldEveryKeyInOrder) {
    const std::vector<std::string> keys = Words(kKeys);
    // Pins the length of the list itself, so a key dropped or doubled while editing kKeys shows up
    // here.
    ASSERT_EQ(keys.size(), 155u);
    ASSERT_EQ(Lang().size(), 2u);
    for (const char* language : {"English", "Russian"}) {
        ASSERT_TRUE(Lang().count(language)) << language;
        const Language& lang = Lang().at(language);
        // Must stop the test on a mismatch, because the loop below indexes lang by positions in
        // keys.
        ASSERT_EQ(lang.size(), keys.size()) << language;
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(lang[i].first, keys[i]) << language;
            EXPECT_FALSE(lang[i].second.empty()) << language << " " << keys[i];
            EXPECT_EQ(lang[i].second.find('#'), std::string::npos) << keys[i];  // "#" would break the line
        }
    }
}

TEST(SwapemLang, EveryTextCanBeDrawnWithTheTextFonts) {
    for (const char* language : {"English", "Russian"})
        for (const auto& [key, value] : Lang().at(language))
            for (uint32_t c : CodePoints(value)) {
                // Line ends steer the layout and are not drawn, so they need no glyph.
                if (c == '\n' || c == '\r') continue;
                // Each text is checked against all five fonts, whichever of them the game draws it
                // with.
                for (size_t font : {0u, 2u, 3u, 4u, 6u})
                    EXPECT_TRUE(Find(FontAt(font), c)) << language << " " << key << ": U+" << std::hex << c << " missing in font " << font;
            }
}

TEST(SwapemLang, RulesLayoutAgreesWithTheInfoFont) {
    const gamedata::Font& info = FontAt(6);
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        const int total = Number(language, "rules_total_lines_height");
        EXPECT_GE(total, 18);
        int prevEnd = 3;  // rows 0-2 lie under the top curtain
        std::vector<std::pair<int, int>> indented;  // rows of blocks 2 and 4
        for (int b = 1; b <= 5; ++b) {
            std::string n = std::to_string(b);
            const int start = Number(language, "str_rules_0" + n + "_height");
            const std::vector<std::string> lines = WrappedLines(Value(language, "str_rules_0" + n));
            // Lines of the indented blocks have 80 pixels less room than the others.
            const int wrap = (b == 2 || b == 4) ? 1650 : 1730;
            EXPECT_GE(start, prevEnd) << "block " << b << " overlaps the one above";
            for (const std::string& line : lines) EXPECT_LE(Width(info, line), wrap) << "block " << b << ": " << line;
            // One past the block's last row: a block starting at row 5 with four lines fills rows
            // 5 to 8, and the next may start at 9.
            prevEnd = start + int(lines.size());
            if (b == 2 || b == 4) indented.emplace_back(start, prevEnd);
        }
        // Three rows must remain below the text, so text ending before row 40 needs a total of at
        // least 43.
        EXPECT_LE(prevEnd + 3, total) << "the last lines would stay under the bottom curtain";
        // Each picture stands beside a non-empty line of an indented block.
        auto lineAt = [&](int row) {
            // A row outside both blocks falls through to an empty string, so it fails the check
            // below just as a blank line does.
            for (int b : {2, 4}) {
                std::string n = std::to_string(b);
                int start = Number(language, "str_rules_0" + n + "_height");
                std::vector<std::string> lines = WrappedLines(Value(language, "str_rules_0" + n));
                if (row >= start && row < start + int(lines.size())) return lines[size_t(row - start)];
            }
            return std::string();
        };
        // The arrow picture is checked over three rows in a row, the other pictures over one each.
        const int arrow = Number(language, "rules_line_arrow");
        for (int row : {arrow, arrow + 1, arrow + 2, Number(language, "rules_line_bonus"), Number(language, "rules_line_block"),
                        Number(language, "rules_line_teleport"), Number(language, "rules_line_grill_burning"),
                        Number(language, "rules_line_btn_menu"), Number(language, "rules_line_btn_look"),
                        Number(language, "rules_line_btn_power")})
            EXPECT_FALSE(lineAt(row).empty()) << "picture row " << row << " has no line beside it";
    }
}

TEST(SwapemLang, CreditsMenusAndTablesFitTheirSpace) {
    const gamedata::Font& info = FontAt(6);
    const gamedata::Font& menu = FontAt(3);
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        // Each limit is last row minus first plus one, such as 9 - 3 + 1 = 7, and block b uses
        // entry b - 1.
        const size_t limits[] = {7, 2, 26};  // rows before the next block: 3-9, 10-11, 12-37
        for (int b = 1; b <= 3; ++b) {
            std::vector<std::string> lines = WrappedLines(Value(language, "str_credits_0" + std::to_string(b)));
            EXPECT_LE(lines.size(), limits[b - 1]) << "credits block " << b;
            for (const std::string& line : lines) EXPECT_LE(Width(info, line), 1730) << line;
        }
        // Main menu rows: both captions and 180 px between them fit the screen.
        for (auto [a, b] : {std::pair{"menu_btn_game_quick", "menu_btn_game_tournament"},
                            std::pair{"menu_btn_settings", "menu_btn_rules"}, std::pair{"menu_btn_credits", "menu_btn_exit"}})
            EXPECT_LE(Width(menu, Value(language, a)) + Width(menu, Value(language, b)) + 180, 1920) << a;
        // Statistics headings fit their 230-px columns at the table's scale.
        double scale = std::strtod(Value(language, "stats_tbl_scale").c_str(), nullptr);
        // A text that is no number parses as 0 and fails here. Number() would not do for this
        // value, as it cuts a fraction such as 0.75 down to 0.
        EXPECT_GT(scale, 0.3);
        EXPECT_LE(scale, 1.0);
        // The widths are measured at full size and then scaled: at 0.5, a heading may measure up
        // to 460 pixels.
        for (const char* k : {"stats_tbl_won", "stats_tbl_lost", "stats_tbl_draw", "stats_tbl_total"})
            EXPECT_LE(Width(info, Value(language, k)) * scale, 230) << k;
        // The first glyph's height stands for the height of a table row, so the font must hold at
        // least one glyph.
        EXPECT_LE(info.glyphs.front().height * scale, 60);
    }
}

TEST(SwapemLang, IniDefaultsNameEveryKeyTheGameReads) {
    std::vector<uint8_t> settings = ReadFile(BuildFile("settings.default.ini"));
    std::string s(settings.begin(), settings.end());
    // The newline is part of the search, so a value with further characters behind it does not
    // match.
    for (const char* line : {"[interface]", "language=\"en\"", "[audio]", "sound_fx=\"1.000000\"", "music_fx=\"1.000000\"",
                             "[controls]", "touch_controls=\"0.000000\"", "full_screen=\"1.000000\"", "[gameplay]",
                             "difficulty=\"25.000000\"", "length_mode=\"0.000000\"", "balls_mode=\"0.000000\""})
        EXPECT_NE(s.find(std::string(line) + "\n"), std::string::npos) << line;
    std::vector<uint8_t> statsBytes = ReadFile(BuildFile("stats.default.ini"));
    std::string stats(statsBytes.begin(), statsBytes.end());
    int sections = 0, keys = 0;
    for (const std::string& line : Lines(stats)) {
        if (!line.empty() && line[0] == '[') ++sections;
        // Counts only keys whose default is zero, so another default value lowers the total as
        // much as a missing key does.
        if (line.find("=\"0.000000\"") != std::string::npos) ++keys;
    }
    EXPECT_EQ(sections, 8);
    EXPECT_EQ(keys, 160);
    // The counts above say nothing about names, so one section and one key are looked up by name.
    EXPECT_NE(stats.find("[QUICK_HALF]\n"), std::string::npos);
    EXPECT_NE(stats.find("cpu_extreme_hiscore=\"0.000000\""), std::string::npos);
}
