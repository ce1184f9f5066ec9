// lang.data: the game's texts as one JSON object {"English": {...}, "Russian": {...}}, encoded in
// Base64 and broken into lines. Layout numbers are written as texts holding whole or decimal numbers
// (the game reads them with real), computed from the generated fonts so that every language's rules
// pictures stand beside their own lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gamedata/writer/GameData.h"

namespace swapem {

using LangEntries = std::vector<std::pair<std::string, std::string>>;  // key, value in file order

// The fonts the layout measures with: font_info (rules, credits, statistics) and font_menu (captions).
struct LangFonts {
    const gamedata::Font* info = nullptr;
    const gamedata::Font* menu = nullptr;
};

// Every entry of one language.
LangEntries LanguageEntries(bool russian, const LangFonts& fonts);
// Every text either language shows (for the fonts' glyph sets).
std::vector<std::string> AllLangTexts();
// The file's text: Base64 of the UTF-8 JSON, 76 characters a line, "\n" line ends.
std::string LangDataFile(const LangFonts& fonts);
// The JSON text itself (what the Base64 decodes to).
std::string LangJson(const LangFonts& fonts);

// Width of a line in a font (sum of the advances; characters the font lacks count 0).
int32_t LineWidth(const gamedata::Font& font, const std::string& utf8);
// Greedy word wrap at `width` pixels; existing newlines are kept. Answers the lines.
std::vector<std::string> WrapText(const gamedata::Font& font, const std::string& utf8, int32_t width);

}  // namespace swapem
