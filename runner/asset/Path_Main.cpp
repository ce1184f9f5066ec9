/*
 * Keeps the paths in one vector whose indices serve as their handles. Loading fills it from the
 * chunk, additions append, and deletion empties a slot without moving the others. Lookups
 * therefore have to allow for empty slots, and Path_Count counts these too. The table owns its
 * paths: Path_Data lends out plain pointers that end with deletion, a reload or Path_FreeAll, but
 * survive growth of the table.
 */
#include "asset/Path_Main.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Container_View.h"
#include "core/Error_Report.h"

namespace {
struct Slot {
    std::unique_ptr<CPath> path;
    std::string name;
};
std::vector<Slot> g_Paths;

bool InTable(int32_t index) { return index >= 0 && index < static_cast<int32_t>(g_Paths.size()); }

// Copied with memcpy because an offset taken from the data need not be aligned.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float ReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A string offset points at the text, preceded by its u32 length.
std::string ReadName(uint32_t offset, const uint8_t* base, size_t baseSize) {
    // The length sits in the 4 bytes before the text, so a smaller offset leaves no room for it.
    // The check after it subtracts instead of adding, which cannot wrap round.
    if (offset < 4 || offset > baseSize) return {};
    const uint32_t len = ReadU32(base + offset - 4);
    if (len > baseSize - offset) return {};
    return std::string(reinterpret_cast<const char*>(base + offset), len);
}

int32_t Append(std::unique_ptr<CPath> path) {
    const int32_t index = static_cast<int32_t>(g_Paths.size());
    g_Paths.push_back({std::move(path), "__newpath" + std::to_string(index)});
    return index;
}
}  // namespace

void Path_Init() { g_Paths.clear(); }
void Path_FreeAll() { g_Paths.clear(); }

bool Path_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    g_Paths.clear();
    if (size < 4) return true;
    // Entries lie within the container; the chunk's end bounds what is read.
    const size_t limit = static_cast<size_t>(body - base) + size;
    const size_t nameLimit = Container_NameLimit(base, limit);
    const uint32_t count = ReadU32(body);
    // Bounds both the resize and the reads of the offset list: a chunk of 12 bytes has room for 2
    // offsets.
    if (count > (size - 4) / 4) {
        Error_Report("PATH chunk: the path count does not fit in the chunk", false);
        return true;
    }
    // The slots are all made first, so an entry skipped below leaves an empty slot and later paths
    // keep their indices.
    g_Paths.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        if (offset > limit || limit - offset < 20) continue;
        const uint8_t* entry = base + offset;
        const uint32_t points = ReadU32(entry + 16);
        // An entry is 20 bytes (name offset, kind, closed, precision, point count) and 12 for each
        // point. Dividing avoids an overflow in points * 12: with 44 bytes up to the limit, 2
        // points fit.
        if (points > (limit - offset - 20) / 12) continue;
        auto path = std::make_unique<CPath>();
        path->kind = static_cast<int32_t>(ReadU32(entry + 4));
        path->closed = ReadU32(entry + 8) != 0;
        // Held to the range the setter allows: every step of precision doubles
        // the points of a smooth path (64 would never end).
        path->SetPrecision(static_cast<int32_t>(ReadU32(entry + 12)));
        for (uint32_t p = 0; p < points; ++p) {
            const uint8_t* at = entry + 20 + 12 * p;
            path->AddPoint(ReadF32(at), ReadF32(at + 4), ReadF32(at + 8));
        }
        g_Paths[i].name = ReadName(ReadU32(entry), base, nameLimit);
        g_Paths[i].path = std::move(path);
    }
    return true;
}

int32_t Path_Count() { return static_cast<int32_t>(g_Paths.size()); }

bool Path_Exists(int32_t index) { return Path_Data(index) != nullptr; }

// The text belongs to the slot, so the pointer is good only until the table next changes.
const char* Path_Name(int32_t index) {
    if (!Path_Exists(index)) return "<undefined>";
    return g_Paths[static_cast<size_t>(index)].name.c_str();
}

int32_t Path_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Paths.size(); ++i)
        if (g_Paths[i].path && g_Paths[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

CPath* Path_Data(int32_t index) {
    if (!InTable(index)) return nullptr;
    return g_Paths[static_cast<size_t>(index)].path.get();
}

int32_t Path_Add() { return Append(std::make_unique<CPath>()); }

// The path must come from new, since the table's unique_ptr deletes it.
int32_t Path_Add(CPath* path) { return Append(std::unique_ptr<CPath>(path)); }

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    g_Paths[static_cast<size_t>(index)] = Slot{};
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    const CPath* source = Path_Data(index);
    if (source == nullptr) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*source);
    // The copy is named after its own new index, not after its source.
    return Append(std::move(copy));
}

// The source has to exist, while the destination need only lie in the table: a deleted slot is
// given a new path. The slot's name is left as it was.
bool Path_Assign(int32_t destination, int32_t source) {
    if (!Path_Exists(source) || !InTable(destination)) return false;
    if (destination == source) {
        Error_Report("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    Slot& slot = g_Paths[static_cast<size_t>(destination)];
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*Path_Data(source));
    return true;
}
