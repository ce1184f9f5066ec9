/*
 * Reads the locale's name from the environment anew at each call and cuts the language or the
 * region out of it. Both public functions start from LocaleName and keep no state between calls.
 * The language must match an entry of kCodes, while the region is passed on unchecked, in
 * capitals.
 */
#include "platform/system/Platform_Language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// The languages the runner names (its table of 120 entries, duplicates removed).
constexpr std::string_view kCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",
    "fr",  "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",
    "id",  "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",
    "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",
    "nso", "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",
    "bo",  "ti",  "tr",  "tk",  "uk",  "hsb", "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo",
};

// An empty variable counts as unset, so the next one is tried. The pointer leads into the
// environment, so callers copy the text at once.
const char* LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

}  // namespace

std::string Platform_GetLanguage() {
    std::string language(LocaleName());
    // With none of these marks the whole text stays: "de" gives "de", "C.UTF-8" gives "C".
    language = language.substr(0, language.find_first_of("_.@"));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Norwegian Bokmål and Nynorsk share the table's "no".
    if (language == "nb" || language == "nn") language = "no";
    // The table is in lower case, hence the lowering above; "c", "posix" and "" match nothing.
    for (std::string_view code : kCodes)
        if (code == language) return language;
    return "--";
}

std::string Platform_GetRegion() {
    const std::string locale(LocaleName());
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return "";
    std::string region = locale.substr(underscore + 1);
    // Drops encoding and modifier: "RS.UTF-8@latin" gives "RS".
    region = region.substr(0, region.find_first_of(".@"));
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return region;
}
