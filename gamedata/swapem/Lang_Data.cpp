/*
 * Builds the language data: a JSON object with one table of strings per language, written as
 * Base64 in short lines. Fixed texts come straight from the text table, while entries without a
 * text are filled with values computed from the font's glyph widths: wrapped rules, the rows of
 * their pictures and the scale of the statistics table. The fonts must therefore be built first,
 * and a change to their size or glyphs moves the layout. LangDataFile calls LangJson, which asks
 * LanguageEntries for each language in turn; contradictions between texts and layout end in an
 * exception.
 */
#include "gamedata/swapem/Lang_Data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "gamedata/swapem/Font_Raster.h"
#include "gamedata/swapem/Lang_Texts.h"
#include "runner/data/Base64.h"

namespace swapem {

namespace {

// Lines are broken a little before the screen's wrap width, so the runner's own wrapping never
// breaks a line again (that would move every picture below it).
constexpr float kWrapMargin = 0.94f;
constexpr int32_t kRulesWrapWide = 1730, kRulesWrapIndented = 1650, kCreditsWrap = 1730;
// Row 4 starts at 4 x 62 = 248, the first row start past the curtain's 194 pixels; row 3 would
// start at 186.
constexpr int32_t kRulesFirstRow = 4;    // below the top curtain (194 px, rows of 62 px)
constexpr int32_t kRulesRowsAfter = 5;   // room for the bottom curtain and the back button
constexpr int32_t kRulesMinRows = 18;    // at least one screen: 18 x 62 >= 1080

// The screens draw these texts wrapped at a width, where only a carriage return ends a line (a line
// feed would be an ordinary character, and the words on either side would run together).
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\r" : "") + lines[i];
    return s;
}

bool Tall(RulesPicture p) {
    // Pictures taller than a row get an empty row above and below.
    return p == RulesPicture::Teleport || p == RulesPicture::BtnMenu || p == RulesPicture::BtnLook ||
           p == RulesPicture::BtnPower;
}

// Rows count from the top of the rules page, not from the start of a block. The arrays have room
// for five blocks, so RulesBlocks must not return more.
struct RulesLayout {
    std::string blocks[5];
    int32_t blockRow[5] = {};
    std::map<RulesPicture, int32_t> pictureRow;
    int32_t totalRows = 0;
};

// Wraps each block and counts the resulting lines, so that a picture's row follows from the text
// above it. The result differs by language and font.
RulesLayout LayOutRules(bool russian, const gamedata::Font& info) {
    RulesLayout out;
    int32_t row = kRulesFirstRow;
    const auto& blocks = RulesBlocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        const bool indented = b == 1 || b == 3;
        // The wide blocks wrap at 1730 x 0.94, which is 1626 pixels.
        const int32_t width = int32_t((indented ? kRulesWrapIndented : kRulesWrapWide) * kWrapMargin);
        out.blockRow[b] = row;
        std::vector<std::string> lines;
        // Starts as true so that a tall picture opening a block adds no empty row; the gap between
        // blocks already serves. For the same reason two tall pictures in succession share one
        // empty row.
        bool lastBlank = true;
        for (const RulesParagraph& p : blocks[b]) {
            if (Tall(p.picture) && !lastBlank) lines.push_back("");
            // Taken after the empty row is added and before the paragraph's lines, so the picture
            // stands level with the paragraph's first line.
            if (p.picture != RulesPicture::None) out.pictureRow[p.picture] = row + int32_t(lines.size());
            std::vector<std::string> wrapped = WrapText(info, russian ? p.russian : p.english, width);
            lines.insert(lines.end(), wrapped.begin(), wrapped.end());
            lastBlank = false;
            if (Tall(p.picture)) {
                lines.push_back("");
                lastBlank = true;
            }
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        out.blocks[b] = Join(lines);
        row += int32_t(lines.size()) + 1;  // one empty row between blocks
    }
    // row - 1 takes back the gap added after the last block. A final row of 30 gives 29 + 5 = 34
    // rows.
    out.totalRows = std::max(kRulesMinRows, row - 1 + kRulesRowsAfter);
    // The three arrows stand in consecutive rows.
    auto& pr = out.pictureRow;
    // Only the blue arrow's row is passed on by LanguageEntries, so the other two must follow
    // directly. An arrow without a paragraph reads as row 0 through operator[] and fails this test
    // as well.
    if (pr[RulesPicture::ArrowPink] != pr[RulesPicture::ArrowBlue] + 1 ||
        pr[RulesPicture::ArrowBlack] != pr[RulesPicture::ArrowBlue] + 2)
        throw std::logic_error(std::string("rules (") + (russian ? "Russian" : "English") +
                               "): each arrow paragraph must fit on one line");
    return out;
}

// Whole numbers are written without a decimal point, others with two digits: 18 and 0.85.
std::string Number(double v) {
    char buf[32];
    if (v == double(int64_t(v))) std::snprintf(buf, sizeof buf, "%lld", (long long)v);
    else std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Null means that the entry has no fixed text and LanguageEntries must compute it.
const char* Text(const LangText& t, bool russian) { return russian ? t.russian : t.english; }

// Only for keys with a fixed text in the chosen language, since a null pointer cannot be turned
// into a string.
std::string FindText(const char* key, bool russian) {
    for (const LangText& t : LangTexts())
        if (std::string(t.key) == key) return Text(t, russian);
    throw std::logic_error(std::string("no text for ") + key);
}

void JsonString(std::string& out, const std::string& s) {
    out += '"';
    // The unsigned type matters: as negative chars, the bytes of Cyrillic letters would count as
    // below 0x20 and be escaped one by one. This way UTF-8 passes through unchanged.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += char(c);
    }
    out += '"';
}

}  // namespace

// Adds up the advances. The binary search needs the glyphs in ascending character order, and a
// character the font lacks counts as 0.
int32_t LineWidth(const gamedata::Font& font, const std::string& utf8) {
    int32_t w = 0;
    for (uint32_t c : DecodeUtf8(utf8)) {
        auto it = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), c,
                                   [](const gamedata::Glyph& g, uint32_t ch) { return g.character < ch; });
        if (it != font.glyphs.end() && it->character == c) w += it->advance;
    }
    return w;
}

// Breaks at newlines first, then fills each line greedily at spaces. With 10 pixels a character
// and a width of 50, "aa bb cc" becomes "aa bb" (exactly 50) and "cc". A word wider than the limit
// is not split but gets a line of its own.
std::vector<std::string> WrapText(const gamedata::Font& font, const std::string& text, int32_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string line;
        size_t p = 0;
        bool any = false;
        // The test includes the end position, so an empty paragraph still makes one pass and
        // yields an empty line: "a\n\nb" gives three lines.
        while (p <= para.size()) {
            size_t sp = para.find(' ', p);
            std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && LineWidth(font, candidate) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            any = true;
            if (sp == std::string::npos) break;
            p = sp + 1;
        }
        if (any) lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Computes all layout values first, then walks the text table and keeps its order. Entries with a
// null text take their value from the computed ones.
LangEntries LanguageEntries(bool russian, const LangFonts& fonts) {
    if (!fonts.info || !fonts.menu) throw std::invalid_argument("lang.data needs font_info and font_menu");
    const gamedata::Font& info = *fonts.info;
    RulesLayout rules = LayOutRules(russian, info);
    std::map<std::string, std::string> computed;
    // Like the other rules values, this is a count of rows, not pixels.
    computed["rules_total_lines_height"] = Number(rules.totalRows);
    const std::pair<const char*, RulesPicture> pictures[] = {
        {"rules_line_arrow", RulesPicture::ArrowBlue},      {"rules_line_bonus", RulesPicture::Bonus},
        {"rules_line_block", RulesPicture::Block},          {"rules_line_teleport", RulesPicture::Teleport},
        {"rules_line_grill_burning", RulesPicture::GrillBurning}, {"rules_line_btn_menu", RulesPicture::BtnMenu},
        {"rules_line_btn_look", RulesPicture::BtnLook},     {"rules_line_btn_power", RulesPicture::BtnPower}};
    // at() throws when a picture has no paragraph in the rules, so its row cannot silently become
    // 0.
    for (const auto& [key, pic] : pictures) computed[key] = Number(rules.pictureRow.at(pic));
    for (int b = 0; b < 5; ++b) {
        std::string n = std::to_string(b + 1);
        computed["str_rules_0" + n] = rules.blocks[b];
        computed["str_rules_0" + n + "_height"] = Number(rules.blockRow[b]);
    }
    // Statistics table: headings fit their 230-px columns, row labels the 304-px first column, and a
    // line its 60-px row.
    double widest = 0, widestLabel = 0;
    for (const char* k : {"stats_tbl_won", "stats_tbl_lost", "stats_tbl_draw", "stats_tbl_total"})
        widest = std::max(widest, double(LineWidth(info, FindText(k, russian))));
    for (const char* k : {"stats_tbl_15_balls", "stats_tbl_30_balls", "stats_tbl_1_round", "stats_tbl_2_rounds",
                          "stats_tbl_3_rounds"})
        widestLabel = std::max(widestLabel, double(LineWidth(info, FindText(k, russian))));
    // BuildFont gives all glyphs the same height, so the first one stands for the line.
    double lineH = info.glyphs.empty() ? 1 : info.glyphs.front().height;
    // The limits stay a little below the real 230, 304 and 60 pixels, and the tightest one wins,
    // never above 1. A widest heading of 250 gives 210 / 250 = 0.84, which the rounding down below
    // makes 0.80; rounding to nearest could exceed the limit.
    double scale = std::min({1.0, 210.0 / std::max(1.0, widest), 280.0 / std::max(1.0, widestLabel), 56.0 / lineH});
    computed["stats_tbl_scale"] = Number(std::floor(scale * 20) / 20);  // steps of 0.05
    LangEntries entries;
    for (const LangText& t : LangTexts()) {
        const char* text = Text(t, russian);
        std::string value;
        if (text) {
            value = text;
            std::string key = t.key;
            // Only the credits are wrapped here. Other fixed texts keep their own line breaks.
            if (key.rfind("str_credits_", 0) == 0) value = Join(WrapText(info, value, int32_t(kCreditsWrap * kWrapMargin)));
        } else {
            auto it = computed.find(t.key);
            // A key with neither a text nor a computed value stops the build of the data instead
            // of yielding an empty string.
            if (it == computed.end()) throw std::logic_error(std::string("no layout for ") + t.key);
            value = it->second;
        }
        entries.emplace_back(t.key, value);
    }
    return entries;
}

// Collects the raw texts of both languages, before wrapping, in the form GlyphCharacters takes for
// its check. Null texts are skipped, as their values are computed later.
std::vector<std::string> AllLangTexts() {
    std::vector<std::string> texts;
    for (const LangText& t : LangTexts())
        for (const char* s : {t.english, t.russian})
            if (s) texts.push_back(s);
    for (const auto& block : RulesBlocks())
        for (const RulesParagraph& p : block) {
            texts.push_back(p.english);
            texts.push_back(p.russian);
        }
    return texts;
}

// English comes first, then Russian, each as an object of string values; numbers are quoted as
// well.
std::string LangJson(const LangFonts& fonts) {
    std::string json = "{";
    for (bool russian : {false, true}) {
        json += russian ? ",\"Russian\":{" : "\"English\":{";
        bool first = true;
        for (const auto& [key, value] : LanguageEntries(russian, fonts)) {
            if (!first) json += ',';
            first = false;
            JsonString(json, key);
            json += ':';
            JsonString(json, value);
        }
        json += '}';
    }
    json += '}';
    return json;
}

std::string LangDataFile(const LangFonts& fonts) {
    std::string json = LangJson(fonts);
    std::string b64(Base64_EncodedSize(json.size()), '\0');
    Base64_Encode(json.data(), json.size(), b64.data());
    // Cuts the buffer at the first zero byte, so spare room reserved by the size call does not
    // reach the file.
    b64.resize(std::strlen(b64.c_str()));
    std::string out;
    // Each line ends in a newline, the last one too: 100 characters give lines of 76 and 24.
    for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\n";
    return out;
}

}  // namespace swapem
