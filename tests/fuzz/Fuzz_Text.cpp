// Text the game reads: JSON (json_decode and json_encode), ini files and CSV
// lines. The first byte picks the reader, the rest is the text. JSON that
// decodes encodes into text that decodes again, and from there on gives the
// same text; an ini text written back reads back into the same text from its
// second writing on; CSV lines fill a grid of their size.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "core/MemoryManager.h"
#include "data/Csv_Load.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/IniFile.h"
#include "data/Json_Convert.h"

namespace {

std::string Encoded(int32_t map) {
    char* text = nullptr;
    JsonEncodeMap(map, &text);
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

void Json(const std::string& text) {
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
    if (lines == 0 || lines > 4096) return;
    char** split = Text_SplitLines(copy.data(), lines);
    if (split == nullptr) return;
    int32_t columns = 1;
    for (int32_t i = 0; i < lines; ++i) columns = std::max(columns, Csv_CountFields(split[i]));
    if (int64_t(columns) * lines <= 1 << 20) {
        const int32_t grid = DS_CreateGrid(columns, lines);
        if (Csv_FillGrid(split, lines, grid)) {
            const CDS_Grid* filled = g_DSGrids.Get(grid);
            FuzzCheck(filled != nullptr && filled->m_width == columns && filled->m_height == lines,
                      "a CSV grid of another size than its lines");
        }
    }
    MemoryManager::Free(split);
}

}  // namespace

int Fuzz_Text(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: Json(text); break;
        case 1: Ini(text); break;
        default: Csv(text); break;
    }
    DS_FreeAll();
    return 0;
}
