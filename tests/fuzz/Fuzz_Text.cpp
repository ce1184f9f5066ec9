// Text the game reads: JSON (json_decode and json_encode), ini files and CSV
// lines, and the text search built-ins. The first byte picks the reader, the
// rest is the text. The JSON reader reads as json-c's tokener does (whole or
// not, where it stops, the value's kind). JSON that decodes encodes into text
// that decodes again,
// and from there on gives the same text; an ini text written back reads back
// into the same text from its second writing on; CSV lines fill a grid of
// their size; string_pos, string_count, string_replace and string_replace_all
// answer as a walk over the characters does, whatever the bytes, and so does
// each width of the scan under string_pos and string_count. The case
// mappings of the search's texts record the length of their C text, and
// texts appended to in place read as the join of their C texts.
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "core/Common_Utf8Scan.h"
#include "core/Function_String.h"
#include "core/MemoryManager.h"
#include "core/TypedValue.h"
#include "core/ValueOperators.h"
#include "data/Csv_Load.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/IniFile.h"
#include "data/Json_Convert.h"
#include "data/Json_Read.h"
#include "data/Json_Tree.h"

namespace {

std::string Encoded(int32_t map) {
    char* text = nullptr;
    JsonEncodeMap(map, &text);
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

// The reader stops where json-c's tokener stops, and reads a whole value
// (and of which kind) exactly when json-c does.
void JsonGrammar(const char* text) {
    const size_t length = std::strlen(text);
    const JsonReadResult ours = Json_Read(text, length, nullptr);
    const JsonParsed theirs = JsonParse(text, length);
    const bool done = theirs.outcome == JsonParsed::Done;
    FuzzCheck(ours.done == done, "the JSON reader and json-c disagree on whether a text is whole");
    FuzzCheck(ours.end == theirs.end, "the JSON reader stops at another byte than json-c");
    if (done && ours.done) {
        const json_type type = theirs.json ? json_object_get_type(theirs.json) : json_type_null;
        const JsonReadResult::Top top = type == json_type_null     ? JsonReadResult::kNull
                                        : type == json_type_object ? JsonReadResult::kObject
                                        : type == json_type_array  ? JsonReadResult::kArray
                                                                   : JsonReadResult::kScalar;
        FuzzCheck(ours.top == top, "the JSON reader reads another kind of value than json-c");
    }
    JsonRelease(theirs.json);
}

void Json(const std::string& text) {
    JsonGrammar(text.c_str());
    const int32_t map = JsonDecodeText(text.c_str(), -1);
    if (map < 0) return;
    std::string written = Encoded(map);
    for (int round = 0; round < 2; ++round) {
        const int32_t again = JsonDecodeText(written.c_str(), -1);
        FuzzCheck(again >= 0, "json_encode wrote text that json_decode refuses");
        if (again < 0) return;
        const std::string next = Encoded(again);
        // Doubles written with six decimals settle after one round.
        if (round == 1) FuzzCheck(next == written, "encoded JSON reads back to another text");
        written = next;
    }
}

std::string Flushed(IniFile& ini) {
    char* text = ini.Flush();
    std::string out = text;
    MemoryManager::Free(text);
    return out;
}

std::string IniRound(const std::string& text) {
    IniFile ini;
    ini.LoadFromString(text.c_str());
    return Flushed(ini);
}

void Ini(const std::string& text) {
    // The first writing normalises (trailing blanks, repeated names); the
    // second reverses the order, the third restores it.
    const std::string first = IniRound(text);
    const std::string second = IniRound(first);
    const std::string third = IniRound(second);
    const std::string fourth = IniRound(third);
    FuzzCheck(fourth == second, "an ini text written back reads back to another text");
}

void Csv(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    int32_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lines;
    }
    if (lines == 0) return;
    char** split = Text_SplitLines(copy.data(), lines);
    if (split == nullptr) return;
    int32_t columns = 1;
    for (int32_t i = 0; i < lines; ++i) columns = std::max(columns, Csv_CountFields(split[i]));
    if (Csv_GridFits(columns, lines, int64_t(text.size()))) {
        const int32_t grid = DS_CreateGrid(columns, lines);
        if (Csv_FillGrid(split, lines, grid)) {
            const CDS_Grid* filled = g_DSGrids.Get(grid);
            FuzzCheck(filled != nullptr && filled->m_width == columns && filled->m_height == lines,
                      "a CSV grid of another size than its lines");
        }
    }
    MemoryManager::Free(split);
}

// ---- Search -----------------------------------------------------------------
// The character model done again on its own: a character is one to three
// bytes by its first byte, continuation bytes taken as they come, a sequence
// cut by the terminator reads as '?'.
uint16_t SearchDecode(const unsigned char*& p) {
    const unsigned b = p[0];
    if (b < 0x80) {
        p += 1;
        return static_cast<uint16_t>(b);
    }
    const bool three = (b & 0x20) != 0;
    if (p[1] == 0 || (three && p[2] == 0)) {
        p += p[1] == 0 ? 1 : 2;
        return '?';
    }
    if (!three) {
        const uint16_t c = static_cast<uint16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        return c;
    }
    const uint16_t c = static_cast<uint16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    p += 3;
    return c;
}

// Whether the needle's characters follow at p (the text's end matches only the needle's end).
bool SearchMatchesAt(const unsigned char* p, const unsigned char* needle) {
    while (*needle != 0) {
        if (*p == 0 || SearchDecode(p) != SearchDecode(needle)) return false;
    }
    return true;
}

// 0-based character index of the first match, -1 when none (or either text is empty).
long SearchPos(const std::string& needle, const std::string& text) {
    if (needle.empty() || text.empty()) return -1;
    const auto* n = reinterpret_cast<const unsigned char*>(needle.c_str());
    long index = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.c_str()); *p != 0; SearchDecode(p), ++index)
        if (SearchMatchesAt(p, n)) return index;
    return -1;
}

long SearchCount(const std::string& needle, const std::string& text) {
    long count = 0;
    const auto* n = reinterpret_cast<const unsigned char*>(needle.c_str());
    for (const auto* p = reinterpret_cast<const unsigned char*>(text.c_str()); *p != 0; SearchDecode(p))
        count += SearchMatchesAt(p, n);
    return count;
}

// The bytes of `text` after its first `characters` characters.
std::string SearchSkip(const std::string& text, long characters) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    for (long i = 0; i < characters && *p != 0; ++i) SearchDecode(p);
    return std::string(reinterpret_cast<const char*>(p));
}

std::string SearchReplace(const std::string& text, const std::string& needle, const std::string& with, bool all) {
    long needleCharacters = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(needle.c_str()); *p != 0; SearchDecode(p))
        ++needleCharacters;
    std::string out, remaining = text;
    while (!remaining.empty()) {
        const long at = SearchPos(needle, remaining);
        if (at < 0) break;
        const std::string after = SearchSkip(remaining, at);
        out += remaining.substr(0, remaining.size() - after.size());
        out += with;
        remaining = SearchSkip(after, needleCharacters);
        if (!all) break;
    }
    return out + remaining;
}

// One built-in called with texts; its answer as a real or a text.
struct SearchCall {
    TypedValue result = TypedValue_Undefined();
    ~SearchCall() { TypedValue_Free(result); }
    const TypedValue& operator()(TBuiltinFunction f, std::initializer_list<const std::string*> texts) {
        TypedValue args[3];
        int n = 0;
        for (const std::string* t : texts) {
            TypedValue_Reset(args[n]);
            TypedValue_MakeString(args[n++], t->c_str());
        }
        TypedValue_Free(result);
        f(result, nullptr, nullptr, n, args);
        for (int i = 0; i < n; ++i) TypedValue_Free(args[i]);
        return result;
    }
};

// Input: one byte (bits 2 to 7 the needle's length; bit 0: its ASCII characters
// written as overlong two-byte forms; bit 1: an overlong NUL after it), the
// needle's bytes, then the text's. Both end at their first byte of 0.
void Search(const std::string& input) {
    if (input.empty()) return;
    const unsigned flags = static_cast<unsigned char>(input[0]);
    const size_t length = std::min<size_t>(flags >> 2, input.size() - 1);
    std::string needle = input.substr(1, length).c_str();
    const std::string text = input.substr(1 + length).c_str();
    if ((flags & 1) != 0) {
        std::string overlong;
        for (char c : needle) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                overlong += static_cast<char>(0xC0 | (b >> 6));
                overlong += static_cast<char>(0x80 | (b & 0x3F));
            } else {
                overlong += c;
            }
        }
        needle = overlong;
    }
    if ((flags & 2) != 0) needle += "\xC0\x80";
    const std::string with = "<>";
    SearchCall call;
    FuzzCheck(call(F_string_pos, {&needle, &text}).real == double(SearchPos(needle, text) + 1),
              "string_pos answers another place than the character walk");
    // An empty needle matches at every character.
    FuzzCheck(call(F_string_count, {&needle, &text}).real == double(SearchCount(needle, text)),
              "string_count answers another count than the character walk");
    // Every scan the processor has, not only the one the built-ins take:
    // where one answers, the walk's answer.
    if (!needle.empty() && !text.empty()) {
        const long pos = SearchPos(needle, text), count = SearchCount(needle, text);
        for (int width = 1; width <= Utf8_ScanWidest(); ++width) {
            const int64_t scannedPos = Utf8_ScanPosOfWidth(width, text.data(), text.size(), needle.data(), needle.size());
            const int64_t scannedCount = Utf8_ScanCountOfWidth(width, text.data(), text.size(), needle.data(), needle.size());
            FuzzCheck(scannedPos == UTF8_SCAN_IRREGULAR || scannedPos == pos,
                      "a scan of one width answers another place than the character walk");
            FuzzCheck(scannedCount == UTF8_SCAN_IRREGULAR || scannedCount == count,
                      "a scan of one width answers another count than the character walk");
        }
    }
    for (bool all : {false, true}) {
        const TypedValue& replaced = call(all ? F_string_replace_all : F_string_replace, {&text, &needle, &with});
        FuzzCheck(replaced.Kind() == VALUE_STRING && replaced.str != nullptr &&
                      std::string(replaced.str->text) == SearchReplace(text, needle, with, all) &&
                      size_t(replaced.str->length) == std::strlen(replaced.str->text),
                  "string_replace answers another text than the character walk");
    }
    // A text a case mapping made is appended to in place by the fused forms
    // of `s = s + t`, which trust the length its holder records: that length
    // must end the text, and the joins read as those of the C texts.
    for (TBuiltinFunction map : {F_string_upper, F_string_lower}) {
        for (const std::string* source : {static_cast<const std::string*>(&needle), &text}) {
            call(map, {source});
            TypedValue mapped = call.result;  // taken over: the only holder of its text
            TypedValue_Reset(call.result);
            const bool held = mapped.Kind() == VALUE_STRING && mapped.str != nullptr && mapped.str->text != nullptr;
            FuzzCheck(held, "a case mapping answers no text");
            if (!held) continue;
            const std::string plain = mapped.str->text;
            FuzzCheck(size_t(mapped.str->length) == plain.size(), "a case mapping records another length than its text's");
            for (int i = 0; i < 3; ++i) TypedValue_AppendText(mapped, "X");
            FuzzCheck(std::string(mapped.str->text) == plain + "XXX" &&
                          size_t(mapped.str->length) == std::strlen(mapped.str->text),
                      "an append in place to a case mapping reads as another text than the join");
            TypedValue_Free(mapped);
        }
    }
}

}  // namespace

int Fuzz_Text(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: Json(text); break;
        case 1: Ini(text); break;
        case 2: Csv(text); break;
        default: Search(text); break;
    }
    DS_FreeAll();
    return 0;
}
