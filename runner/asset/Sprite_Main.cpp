/*
 * Keeps the table of sprites, in which a sprite's index is its slot, and fills it from the
 * container's chunk, from files, from downloads or by copying other sprites. Three structures move
 * together: the sprites, their name texts and the map from name to index, whose keys point into
 * those texts. A map entry must therefore go before its text is freed. Loading and assigning can
 * overwrite a record's index and name, so most paths set both again afterwards. Deleting empties a
 * slot but keeps it, so the other indices stay valid.
 */
#include "asset/Sprite_Main.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/Sprite_NameMap.h"
#include "core/Console.h"
#include "data/File_Area.h"

namespace {

// Owns the sprites. A null element is an empty slot, left by a deletion or by a zero offset in the
// chunk, so loops must test for it.
std::vector<CSprite*> g_Sprites;
// One name per slot; the record's and the map's pointers point into these.
std::vector<std::unique_ptr<char[]>> g_Names;
SpriteNameMap g_NameMap;

// Takes an explicit length and adds the terminator itself, so the source need not end in a zero
// byte.
char* CopyName(const char* text, size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Grows both arrays by one slot named "__newsprite<index>" holding `sprite`.
int32_t AppendNamed(CSprite* sprite) {
    const int32_t index = static_cast<int32_t>(g_Sprites.size());
    const std::string name = "__newsprite" + std::to_string(index);
    g_Names.emplace_back(CopyName(name.c_str(), name.size()));
    g_Sprites.push_back(sprite);
    sprite->index = index;
    // Safe to keep while the list grows: the vector moves only the owning pointers, and the text
    // stays where it was allocated. The third sprite added to an empty table is named
    // "__newsprite2".
    sprite->name = g_Names.back().get();
    g_NameMap.Insert(sprite->name, index);
    return index;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    // Copied byte by byte because the position in the data may not be aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) {
    // Null stands both for an index outside the table and for an empty slot, so callers need a
    // single test.
    if (index < 0 || index >= static_cast<int32_t>(g_Sprites.size())) return nullptr;
    return g_Sprites[static_cast<std::size_t>(index)];
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_Sprites.size()); }

const char* Sprite_Name(int32_t index) {
    if (!Sprite_Exists(index) || g_Names[static_cast<size_t>(index)] == nullptr) return "<undefined>";
    return g_Names[static_cast<size_t>(index)].get();
}

int32_t Sprite_Find(const char* name) { return g_NameMap.Find(name); }

// The table takes ownership: the sprite must come from new, as it is later freed with delete.
int32_t Sprite_Add(CSprite* sprite) { return AppendNamed(sprite); }

int32_t Sprite_AddEmpty() {
    CSprite* sprite = new CSprite();
    sprite->Clear();
    return AppendNamed(sprite);
}

bool Sprite_Delete(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    const size_t slot = static_cast<size_t>(index);
    // Two slots can carry the same name, so the map entry is removed only if it leads to this
    // index. This has to happen before the name text is freed below.
    if (g_Names[slot] != nullptr && g_NameMap.Find(g_Names[slot].get()) == index) g_NameMap.Delete(g_Names[slot].get());
    delete sprite;
    g_Sprites[slot] = nullptr;
    g_Names[slot].reset();
    return true;
}

void Sprite_Init() {
    for (CSprite* sprite : g_Sprites) delete sprite;
    g_Sprites.clear();
    g_Names.clear();
    g_NameMap.Clear();
}

void Sprite_FreeAll() { Sprite_Init(); }

int32_t Sprite_NameMapCapacity() { return g_NameMap.Capacity(); }

bool Sprite_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    const uint8_t* base = context.base;
    const size_t containerSize = context.size;
    const bool newerLayout = context.newerLayout;
    // The old table is dropped before anything is checked, so a refused chunk leaves no sprites at
    // all.
    Sprite_Init();
    if (size < 4) return false;
    const uint32_t count = ReadU32(body);
    // Dividing the size avoids the overflow that 4 * count could have; the test above keeps size -
    // 4 from wrapping. A body of 12 bytes has room for 2 entries.
    if (count > (size - 4) / 4) {
        dbg_csol->Output("SPRT: %u entries do not fit in %u bytes\n", count, size);
        return false;
    }
    const uint8_t* end = base + containerSize;
    // Sized in full at the start, so that an entry with offset 0 leaves a null slot and the later
    // sprites keep their numbers.
    g_Sprites.assign(count, nullptr);
    g_Names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        char why[128];
        std::unique_ptr<CSprite> sprite(new CSprite());
        // The offset is compared first, so an entry outside the container is never parsed; its
        // reason is then written on the next line.
        if (offset >= containerSize || !sprite->LoadFromChunk(base + offset, base, end, newerLayout, why, sizeof why)) {
            if (offset >= containerSize) std::snprintf(why, sizeof why, "the entry lies outside the container");
            dbg_csol->Output("SPRT: sprite %u refused: %s\n", i, why);
            // One bad entry refuses the whole chunk, and the sprites already loaded are freed too.
            Sprite_Init();
            return false;
        }
        const uint32_t nameOffset = ReadU32(base + offset);
        const char* text = nameOffset != 0 ? reinterpret_cast<const char*>(base + nameOffset) : "";
        // The name's length is stored in the 4 bytes just before its text; offset 0 stands for an
        // empty name.
        const size_t length = nameOffset != 0 ? ReadU32(base + nameOffset - 4) : 0;
        g_Names[i].reset(CopyName(text, length));
        sprite->index = static_cast<int32_t>(i);
        sprite->name = g_Names[i].get();
        g_NameMap.Insert(sprite->name, static_cast<int32_t>(i));
        // Until here the unique_ptr frees the sprite on failure; now the table takes it over.
        g_Sprites[i] = sprite.release();
    }
    return true;
}

namespace {

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool FileExists(const char* name) { return SaveFile_Exists(name) || BundleFile_Exists(name); }

// Drops the last slot again (a failed add).
void DropLast() {
    // Meant to follow directly on an append. The map entry goes first, since its key points into
    // the text that pop_back frees.
    const size_t last = g_Sprites.size() - 1;
    if (g_Names[last] != nullptr && g_NameMap.Find(g_Names[last].get()) == int32_t(last))
        g_NameMap.Delete(g_Names[last].get());
    delete g_Sprites[last];
    g_Sprites.pop_back();
    g_Names.pop_back();
}

// True when the name ends in the extension (any case).
bool HasExtension(const char* file, const char* extension) {
    // Only the file's letters are lowered, so the extension must be passed in lower case: "A.QBS"
    // matches ".qbs".
    const size_t n = std::strlen(file), e = std::strlen(extension);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(file[n - e + i])) != extension[i]) return false;
    return true;
}

int32_t AddLoaded(const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                  int32_t xorig, int32_t yorig, bool keepAlpha, bool vectorFiles = false) {
    // Refused before a slot is made, so a missing file leaves the table untouched.
    if (file == nullptr || IsUrl(file) || !FileExists(file)) return -1;
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = g_Sprites[size_t(index)];
    // The name text belongs to g_Names, so this pointer outlasts the load and can be put back
    // after it.
    const char* name = sprite->name;
    const bool loaded = vectorFiles && HasExtension(file, ".qbs")
                            ? sprite->LoadVectorFile(file, xorig, yorig)
                            : sprite->LoadFromFile(file, frames, precise, removeBackground, smooth, preload, xorig,
                                                   yorig, keepAlpha);
    if (!loaded) {
        // The new slot is taken away again, so a failed load does not use up an index.
        DropLast();
        return -1;
    }
    sprite->name = name;
    sprite->index = index;
    return index;
}

// An empty slot gets a new empty sprite (and its name when it has none).
void FillEmptySlot(size_t slot) {
    if (g_Sprites[slot] != nullptr) return;
    g_Sprites[slot] = new CSprite();
    g_Sprites[slot]->Clear();
    // Only the text is made here; both callers enter the name in the map themselves.
    if (g_Names[slot] == nullptr) {
        const std::string name = "__newsprite" + std::to_string(slot);
        g_Names[slot].reset(CopyName(name.c_str(), name.size()));
    }
}

bool ReplaceLoaded(int32_t index, const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xorig, int32_t yorig, bool keepAlpha) {
    if (index < 0 || index >= Sprite_Count() || file == nullptr || IsUrl(file) || !FileExists(file)) return false;
    const size_t slot = size_t(index);
    FillEmptySlot(slot);
    CSprite* sprite = g_Sprites[slot];
    const bool ok = sprite->LoadFromFile(file, frames, precise, removeBackground, smooth, preload, xorig, yorig, keepAlpha);
    // Done whether or not the load worked: on failure the sprite stays in its slot under the same
    // index and name.
    sprite->index = index;
    sprite->name = g_Names[slot].get();
    g_NameMap.Insert(sprite->name, index);
    return ok;
}

}  // namespace

int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig) {
    if (file != nullptr && IsUrl(file)) {
        const int32_t index = Sprite_AddEmpty();
        Sprite_StartDownload(index, file, frames, precise, removeBackground, smooth, preload, xorig, yorig);
        // The index is valid at once, but the sprite stays empty until the download has been
        // decoded.
        return index;
    }
    return AddLoaded(file, frames, precise, removeBackground, smooth, preload, xorig, yorig, !removeBackground, true);
}

bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig) {
    if (file != nullptr && IsUrl(file) && index >= 0 && index < Sprite_Count()) {
        FillEmptySlot(size_t(index));
        CSprite* sprite = g_Sprites[size_t(index)];
        sprite->index = index;
        sprite->name = g_Names[size_t(index)].get();
        g_NameMap.Insert(sprite->name, index);
        Sprite_StartDownload(index, file, frames, precise, removeBackground, smooth, preload, xorig, yorig);
        // False says only that nothing is replaced yet; the download has been started and fills
        // the sprite later.
        return false;
    }
    return ReplaceLoaded(index, file, frames, precise, removeBackground, smooth, preload, xorig, yorig,
                         !removeBackground);
}

int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool precise, bool preload, int32_t xorig, int32_t yorig) {
    // Background removal and kept alpha are both on here, whereas Sprite_Add passes them as
    // opposites.
    return AddLoaded(file, frames, precise, true, false, preload, xorig, yorig, true);
}

bool Sprite_ReplaceAlpha(int32_t index, const char* file, int32_t frames, bool precise, bool preload, int32_t xorig,
                         int32_t yorig) {
    return ReplaceLoaded(index, file, frames, precise, true, false, preload, xorig, yorig, true);
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    // This may move the table's elements, but the sprites themselves stay where they are.
    const int32_t copy = Sprite_AddEmpty();
    CSprite* sprite = g_Sprites[size_t(copy)];
    sprite->Assign(*g_Sprites[size_t(index)]);
    // A copy of container frames reads them back so that it owns its pixels;
    // when the pages cannot be read it keeps sharing the container's frames.
    if (sprite->frameBitmaps.empty()) sprite->ExtractFrames();
    return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    // The destination may be an empty slot, which is filled below, but the source must hold a
    // sprite.
    if (destination < 0 || destination >= Sprite_Count() || Sprite_Data(source) == nullptr) return false;
    const size_t slot = size_t(destination);
    if (g_Sprites[slot] == nullptr) {
        g_Sprites[slot] = new CSprite();
        g_Sprites[slot]->Clear();
        if (g_Names[slot] == nullptr) {
            const std::string name = "__newsprite" + std::to_string(destination);
            g_Names[slot].reset(CopyName(name.c_str(), name.size()));
            g_NameMap.Insert(g_Names[slot].get(), destination);
        }
    }
    g_Sprites[slot]->Assign(*g_Sprites[size_t(source)]);
    // Set again after the copy, so that the destination keeps its own identity instead of the
    // source's.
    g_Sprites[slot]->index = destination;
    g_Sprites[slot]->name = g_Names[slot].get();
    return true;
}

void Sprite_InitTextures() {
    for (CSprite* sprite : g_Sprites) {
        // Frames that live in the container are skipped; only sprites with frames of their own
        // need textures and entries made here.
        if (sprite == nullptr || sprite->HasContainerFrames()) continue;
        sprite->CreateTextures();
        sprite->CreateTexturePageEntries();
    }
}
