#include "core/Code_Tables.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/Container_View.h"

uint32_t g_CodeEntryCount = 0;
const uint8_t* g_CodeEntryOffsets = nullptr;
GameStringTable g_GameStrings;
DebugFileTables g_DebugFile;

namespace {

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Entry `id` of a debug chunk's table {u32 count, count u32 offsets}: the
// offset it holds, 0 for none or an id outside the table.
uint32_t DebugTableEntry(const uint8_t* body, uint32_t size, int32_t id) {
    if (body == nullptr || size < 4 || id < 0) return 0;
    const uint32_t count = std::min(Load32(body), (size - 4) / 4);
    if (static_cast<uint32_t>(id) >= count) return 0;
    return Load32(body + 4 + 4 * static_cast<size_t>(id));
}

}  // namespace

const char* Code_GameString(int32_t index) {
    const GameStringTable& table = g_GameStrings;
    if (index < 0 || static_cast<uint32_t>(index) >= table.count || table.offsets == nullptr) return nullptr;
    SContainerView view{table.base, table.size};
    // The table points at each string's length; its bytes and a zero follow.
    const uint64_t at = Load32(table.offsets + 4 * index);
    const uint32_t length = view.U32(at);
    if (view.bad || table.size - at - 4 <= length || table.base[at + 4 + length] != 0) return nullptr;
    return reinterpret_cast<const char*>(table.base + at + 4);
}

CodeDebugInfo DebugInfo_ForCode(int32_t id) {
    CodeDebugInfo info;
    const DebugFileTables& file = g_DebugFile;
    if (file.form == nullptr) return info;
    SContainerView view{file.form, file.formSize};
    const uint32_t lines = DebugTableEntry(file.lines, file.linesSize, id);
    if (lines != 0) {
        // {u32 count, count words}: the words must lie wholly inside the file.
        const uint32_t count = view.U32(lines);
        const uint64_t words = static_cast<uint64_t>(lines) + 4;
        if (!view.bad && words <= file.formSize && (file.formSize - words) / 4 >= count) {
            info.lineWords = file.form + words;
            info.lineWordCount = count;
        } else {
            dbg_csol->Output("DBGI: the line table of code %d lies outside the debug file\n", id);
        }
    }
    view.bad = false;
    const uint32_t source = DebugTableEntry(file.sources, file.sourcesSize, id);
    if (source != 0) {
        info.source = view.Text(source);
        if (info.source == nullptr) dbg_csol->Output("SCPT: the source of code %d lies outside the debug file\n", id);
    }
    return info;
}
