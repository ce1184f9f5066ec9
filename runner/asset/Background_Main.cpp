/*
 * Holds the table of backgrounds as slots addressed by index and carries out the operations on
 * them. Background_Load fills it from a chunk; later additions append a slot, and a deleted slot
 * stays in place empty, so the other indexes do not shift. File operations read the bytes and
 * decode them at once, while web addresses go to Background_StartDownload and change the slot
 * later. Background_Data is the checked way from an index to its background.
 */
#include "asset/Background_Main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/File_Area.h"

namespace {

// These three vectors run in parallel and have to be resized together; a null pointer marks an
// empty slot.
std::vector<std::unique_ptr<CBackground>> g_Backgrounds;
std::vector<std::string> g_BackgroundNames;
// Tells a slot without a name from one whose name is the empty string, as a loaded entry with name
// offset 0 has.
std::vector<bool> g_HasName;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool FileExists(const char* name) { return SaveFile_Exists(name) || BundleFile_Exists(name); }

// Appends and does not reuse deleted slots: with 3 slots present the new index is 3 and the name
// "__newbackground3".
int32_t NewSlot() {
    const int32_t index = int32_t(g_Backgrounds.size());
    g_Backgrounds.push_back(std::make_unique<CBackground>());
    g_BackgroundNames.push_back("__newbackground" + std::to_string(index));
    g_HasName.push_back(true);
    return index;
}

// Always true: bytes that do not decode leave the background as it was.
bool LoadFile(CBackground* background, const char* file, bool removeBackground, bool smooth, bool preload,
              bool keepAlpha) {
    int32_t size = 0;
    // A file in the save area takes precedence over one of the same name in the program area.
    uint8_t* bytes = SaveFile_Exists(file) ? SaveFile_ReadFile(file, &size) : BundleFile_ReadFile(file, &size);
    if (bytes == nullptr) return true;
    background->FreeTexture();
    if (!background->LoadFromData(bytes, uint32_t(size), removeBackground, smooth, preload, keepAlpha))
        dbg_csol->Output("Failed to decode background data in %s\n", file);
    MemoryManager::Free(bytes);
    return true;
}

bool ReplaceFile(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    // The refusals come before the slot is touched, so a missing file leaves the background alone.
    if (index < 0 || index >= Background_Count() || file == nullptr || IsUrl(file) || !FileExists(file)) return false;
    auto& slot = g_Backgrounds[size_t(index)];
    if (slot == nullptr) slot = std::make_unique<CBackground>();
    return LoadFile(slot.get(), file, removeBackground, smooth, preload, keepAlpha);
}

int32_t AddFile(const char* file, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    // Checked before NewSlot, so a missing file does not use up an index.
    if (file == nullptr || IsUrl(file) || !FileExists(file)) return -1;
    const int32_t index = NewSlot();
    LoadFile(g_Backgrounds[size_t(index)].get(), file, removeBackground, smooth, preload, keepAlpha);
    return index;
}

}  // namespace

void Background_Init() {
    // Destroying each background runs its Clear, which also frees its own texture page.
    g_Backgrounds.clear();
    g_BackgroundNames.clear();
    g_HasName.clear();
}

void Background_Free() { Background_Init(); }

bool Background_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    const size_t containerSize = context.size;
    const bool newerLayout = context.newerLayout;
    Background_Init();
    if (size < 4) return false;
    const uint32_t count = ReadU32(body);
    // Dividing the room left avoids an overflow in 4 * count: a body of 20 bytes holds at most 4
    // offsets after the count.
    if (count > (size - 4) / 4) {
        dbg_csol->Output("BGND: %u entries do not fit in %u bytes\n", count, size);
        return false;
    }
    g_Backgrounds.resize(count);
    g_BackgroundNames.resize(count);
    g_HasName.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * size_t(i));
        // The slot stays null, and the entries after it keep their indexes.
        if (offset == 0) continue;
        const char* why = "the entry lies outside the container";
        auto background = std::make_unique<CBackground>();
        // Offsets count from the start of the container, not of the chunk. When the offset itself
        // is outside, LoadFromChunk is not called and the default reason stands.
        bool ok = offset < containerSize &&
                  background->LoadFromChunk(base + offset, base, base + containerSize, newerLayout, &why);
        // The name is a container string: u32 length before its bytes, a terminator after them.
        std::string name;
        if (ok) {
            // LoadFromChunk has already checked that 20 bytes lie here, so the first word can be
            // read.
            const uint32_t nameOffset = ReadU32(base + offset);
            if (nameOffset != 0) {
                uint32_t length = 0;
                // The order matters: at least 4 leaves room for the length word, and the upper
                // limit keeps the subtraction from wrapping. In a container of 1000 bytes a name
                // at 990 may be at most 9 long, which puts its terminator on the last byte, 999.
                if (nameOffset < 4 || nameOffset > containerSize ||
                    (length = ReadU32(base + nameOffset - 4)) >= containerSize - nameOffset ||
                    base[nameOffset + length] != 0) {
                    ok = false;
                    why = "its name lies outside the container";
                } else {
                    name.assign(reinterpret_cast<const char*>(base + nameOffset), length);
                }
            }
        }
        if (!ok) {
            dbg_csol->Output("BGND: background %u refused: %s\n", i, why);
            // Drops the entries already read too, so a refused chunk does not leave a half-filled
            // table.
            Background_Init();
            return false;
        }
        g_Backgrounds[i] = std::move(background);
        g_BackgroundNames[i] = std::move(name);
        g_HasName[i] = true;
    }
    return true;
}

void Background_InitTextures() {
    for (auto& background : g_Backgrounds)
        if (background != nullptr) background->CreateTexture();
}

int32_t Background_Count() { return int32_t(g_Backgrounds.size()); }

bool Background_Exists(int32_t index) { return Background_Data(index) != nullptr; }

// Null stands for an index out of range and for an empty slot alike. The table keeps ownership, so
// the pointer ends with the slot's deletion or a replaced table, but adding slots does not move
// the background.
CBackground* Background_Data(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    return g_Backgrounds[size_t(index)].get();
}

// The returned text belongs to the table: deleting the slot or adding another can invalidate the
// pointer, so copy it to keep it.
const char* Background_Name(int32_t index) {
    if (!Background_Exists(index) || !g_HasName[size_t(index)]) return "<undefined>";
    return g_BackgroundNames[size_t(index)].c_str();
}

int32_t Background_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Backgrounds.size(); ++i)
        if (g_Backgrounds[i] != nullptr && g_HasName[i] && g_BackgroundNames[i] == name) return int32_t(i);
    return -1;
}

int32_t Background_AddEmpty() { return NewSlot(); }

int32_t Background_Add(const char* file, bool removeBackground, bool smooth, bool preload) {
    if (file != nullptr && IsUrl(file)) {
        const int32_t index = NewSlot();
        Background_StartDownload(index, file, removeBackground, smooth, preload);
        return index;
    }
    // Alpha from the file is kept unless the background colour is to be removed.
    return AddFile(file, removeBackground, smooth, preload, !removeBackground);
}

bool Background_Replace(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload) {
    if (file != nullptr && IsUrl(file) && index >= 0 && index < Background_Count()) {
        auto& slot = g_Backgrounds[size_t(index)];
        if (slot == nullptr) slot = std::make_unique<CBackground>();
        Background_StartDownload(index, file, removeBackground, smooth, preload);
        // False here does not mean that nothing happens: the download is under way and fills the
        // slot when it completes.
        return false;
    }
    return ReplaceFile(index, file, removeBackground, smooth, preload, !removeBackground);
}

// Sets both the transparent flag and keep alpha, which Background_Add does not combine. A web
// address gives -1 here, since AddFile refuses it.
int32_t Background_AddAlpha(const char* file, bool preload) { return AddFile(file, true, false, preload, true); }

bool Background_ReplaceAlpha(int32_t index, const char* file, bool preload) {
    return ReplaceFile(index, file, true, false, preload, true);
}

bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    // The slot is emptied, not erased, because erasing would shift each later index.
    g_Backgrounds[size_t(index)].reset();
    g_BackgroundNames[size_t(index)].clear();
    g_HasName[size_t(index)] = false;
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    if (!Background_Exists(index)) return -1;
    const int32_t copy = NewSlot();
    CBackground* target = g_Backgrounds[size_t(copy)].get();
    // The source is looked up after NewSlot, since growing the table can move its elements.
    target->Assign(*g_Backgrounds[size_t(index)]);
    // Assign shares the container entry; this turns it into pixels of the copy's own. It answers
    // false when Assign already copied a bitmap, which needs no further work, so the result is not
    // tested.
    target->ExtractBitmap();
    return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= Background_Count() || !Background_Exists(source)) return false;
    auto& slot = g_Backgrounds[size_t(destination)];
    // An empty destination is filled anew, whereas an empty source is refused above. The
    // destination's name is not changed.
    if (slot == nullptr) slot = std::make_unique<CBackground>();
    slot->Assign(*g_Backgrounds[size_t(source)]);
    return true;
}
