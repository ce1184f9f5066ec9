/*
 * Keeps the runtime's fonts in three parallel arrays (font, name, named flag) indexed by the same
 * slot number, and owns the fonts through raw pointers. Font_LoadChunk rebuilds the arrays from a
 * FONT chunk. The Add functions make a font and append a slot, while the Replace functions make
 * one and swap it into an existing slot. Deleting empties a slot without moving the others, so
 * indices held elsewhere keep their meaning. Font_Init has to run before fonts are made and
 * Font_Free ends the cycle.
 */
#include "asset/Font_Main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset/Sprite_Main.h"
#include "core/Common_Utf8.h"
#include "core/Console.h"
#include "core/Container_View.h"
#include "core/Core_Settings.h"

namespace {

// Owning pointers; null marks an empty slot. A change to the length of one array must be made to
// all three.
std::vector<CFontKS*> g_Fonts;
std::vector<std::string> g_Names;  // parallel to g_Fonts; empty for an empty slot
// Tells a slot with an empty name from a slot with no name, which the strings alone cannot.
std::vector<bool> g_Named;
// Borrowed, not copied: the chunk's memory must outlive every call of Font_MapCharacter.
const uint8_t* g_CharacterMap = nullptr;  // last 512 bytes of the FONT chunk

// Leaves g_CharacterMap alone, so a caller that drops the chunk as well must reset it itself.
void DeleteAll() {
    for (CFontKS* font : g_Fonts) delete font;
    g_Fonts.clear();
    g_Names.clear();
    g_Named.clear();
}

// A new slot at the end named "__newfont<index>" holding the font.
int32_t Append(CFontKS* font) {
    // Taken before the push, so it is the new slot's number. Empty slots left by deletion are not
    // reused.
    const auto index = static_cast<int32_t>(g_Fonts.size());
    // The arrays grow by five slots at a time, as the table always has.
    if (g_Fonts.size() == g_Fonts.capacity()) {
        g_Fonts.reserve(g_Fonts.size() + 5);
        g_Names.reserve(g_Names.size() + 5);
    }
    g_Fonts.push_back(font);
    g_Names.push_back("__newfont" + std::to_string(index));
    g_Named.push_back(true);
    return index;
}

// Up to count characters of code points start, start + 1, ... as UTF-8,
// each mapped through the character map when mapped is set.
std::string SpriteCharacters(int32_t sprite, int32_t first, bool mapped) {
    const CSprite* s = Sprite_Data(sprite);
    std::string text;
    // No sprite gives an empty string, and the font is still made from it.
    if (s == nullptr) return text;
    for (int32_t i = 0; i < s->frameCount; ++i) {
        // Widened first, so a start near the top of int32_t cannot overflow as frames are added.
        const int64_t code = static_cast<int64_t>(first) + i;
        // Past the 256 entries of the map, or outside 16 bits: the question mark.
        uint32_t c = '?';
        // With first = 254 and three frames, the mapped form takes entries 254 and 255 and then a
        // question mark. The unmapped form gives code points 254, 255 and 256 as they are.
        if (mapped) {
            if (code >= 0 && code < 256) c = Font_MapCharacter(static_cast<int32_t>(code));
        } else if (code > 0 && code <= 0xFFFF) {
            c = static_cast<uint32_t>(code);
        }
        // c fits 16 bits, which UTF-8 writes in at most three bytes.
        char bytes[4];
        char* cursor = bytes;
        Utf8_EncodeNext(&cursor, c);
        text.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return text;
}

// The new font belongs to the caller, which hands it on to Append or PutInSlot.
CFontKS* SpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    auto* font = new CFontKS();
    font->CreateFromSprite(sprite, characters, proportional, separation);
    return font;
}

CFontKS* FileFont(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    auto* font = new CFontKS();
    font->CreateFromFile(file, size, bold, italic, first, last);
    return font;
}

bool InTable(int32_t index) { return index >= 0 && index < static_cast<int32_t>(g_Fonts.size()); }

// Takes ownership of the font in either outcome: an index outside the table deletes it. The name
// and named flag stay as they are, so a font put into a deleted slot exists but remains
// "<undefined>" and cannot be found by name.
bool PutInSlot(int32_t index, CFontKS* font) {
    if (!InTable(index)) {
        delete font;
        return false;
    }
    delete g_Fonts[static_cast<size_t>(index)];
    g_Fonts[static_cast<size_t>(index)] = font;
    return true;
}

}  // namespace

void Font_Init() {
    Font_StartFreeType();
    DeleteAll();
    g_CharacterMap = nullptr;
}

bool Font_Load(const uint8_t* body, uint32_t size, const ChunkContext& context) {
    return Font_LoadChunk(body, size, context.base, g_GameDataSize);
}

// The old table goes first, so a failed load leaves an empty table and no character map rather
// than the previous fonts.
bool Font_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* base, uint64_t containerSize) {
    DeleteAll();
    g_CharacterMap = nullptr;
    SContainerView view{base, containerSize};
    uint64_t at = 0;
    // The smallest chunk is 516 bytes: the count and the map, with no entries. The subtraction
    // below relies on this test.
    if (!view.ChunkOffset(body, size, &at) || size < 4 + 512) {
        dbg_csol->Output("FONT: the chunk of %u bytes is too short for its table and character map\n", size);
        return false;
    }
    const uint32_t count = view.U32(at);
    // Dividing the room avoids multiplying count by four, which could wrap in 32 bits. A chunk of
    // 524 bytes has room for (524 - 516) / 4 = 2 offsets, so a count of 3 is refused.
    if (count > (size - 4 - 512) / 4) {
        dbg_csol->Output("FONT: %u entries do not fit in %u bytes\n", count, size);
        return false;
    }
    // One bad entry discards the whole table, including the fonts already loaded before it.
    auto refuse = [](uint32_t index, const char* why) {
        dbg_csol->Output("FONT: font %u refused: %s\n", index, why);
        DeleteAll();
        g_CharacterMap = nullptr;
        return false;
    };
    g_CharacterMap = body + size - 512;
    // Every slot exists from the start, so a zero offset keeps its index as an empty slot and
    // later fonts do not shift down.
    g_Fonts.assign(count, nullptr);
    g_Names.assign(count, std::string());
    g_Named.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = view.U32(at + 4 + 4 * static_cast<uint64_t>(i));
        if (offset == 0) continue;
        // This text is reported when the offset itself is out of range, since LoadFromChunk is
        // then not called; otherwise LoadFromChunk has the buffer for its own reason.
        char why[160] = "the entry lies outside the container";
        // Held here until the name has been read too, so a refusal frees the font without it ever
        // entering the table.
        std::unique_ptr<CFontKS> font(new CFontKS());
        if (offset >= containerSize || !font->LoadFromChunk(base + offset, base, base + containerSize, why, sizeof why))
            return refuse(i, why);
        // The asset name: a container string.
        const char* name = view.Text(view.U32(offset));
        // Must be tested before the name is used. A null name with the flag clear is accepted as
        // an empty name, and the slot still counts as named.
        if (view.bad) return refuse(i, "its name lies outside the container");
        g_Names[i] = name != nullptr ? name : "";
        g_Named[i] = true;
        g_Fonts[i] = font.release();
    }
    return true;
}

int32_t Font_Count() { return static_cast<int32_t>(g_Fonts.size()); }

bool Font_Exists(int32_t index) { return Font_Data(index) != nullptr; }

CFontKS* Font_Data(int32_t index) { return InTable(index) ? g_Fonts[static_cast<size_t>(index)] : nullptr; }

// The pointer belongs to the slot's string: it must not be kept across a deletion, an added font
// or a reload.
const char* Font_Name(int32_t index) {
    if (!Font_Exists(index) || !g_Named[static_cast<size_t>(index)]) return "<undefined>";
    return g_Names[static_cast<size_t>(index)].c_str();
}

int32_t Font_Find(const char* name) {
    if (name == nullptr) return -1;
    // The named flag matters when a deleted slot was refilled: its string is empty, and without
    // the flag a search for "" would return it.
    for (size_t i = 0; i < g_Fonts.size(); ++i)
        if (g_Fonts[i] != nullptr && g_Named[i] && g_Names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Font_Add(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append(FileFont(file, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::string characters = SpriteCharacters(sprite, first, true);
    return Append(SpriteFont(sprite, characters.c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return Append(SpriteFont(sprite, characters, proportional, separation));
}

// The slot is checked before the file is opened, so a bad index costs no loading. An empty slot
// inside the table is accepted.
bool Font_Replace(int32_t index, const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    if (!InTable(index)) return false;
    return PutInSlot(index, FileFont(file, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (!InTable(index)) return false;
    // Unlike Font_AddSprite, the code points are used directly and bypass the character map.
    const std::string characters = SpriteCharacters(sprite, first, false);
    return PutInSlot(index, SpriteFont(sprite, characters.c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (!InTable(index)) return false;
    return PutInSlot(index, SpriteFont(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    const auto slot = static_cast<size_t>(index);
    delete g_Fonts[slot];
    g_Fonts[slot] = nullptr;
    g_Names[slot].clear();
    g_Named[slot] = false;
    return true;
}

// Covers the table only; the default font lives outside it.
void Font_InitTextures() {
    for (CFontKS* font : g_Fonts)
        if (font != nullptr) font->CreateTexture();
}

void Font_FreeTextures() {
    for (CFontKS* font : g_Fonts)
        if (font != nullptr) font->FreeTexture();
}

// The order matters: textures are freed while their fonts still exist, and FreeType stops last,
// after the table's fonts and the default font are gone.
void Font_Free() {
    Font_FreeTextures();
    DeleteAll();
    g_Fonts.shrink_to_fit();
    g_Names.shrink_to_fit();
    g_CharacterMap = nullptr;
    Font_FreeDefault();
    Font_StopFreeType();
}

// Without a chunk's map, 0 to 127 map to themselves and 128 to 255 to a question mark.
uint16_t Font_MapCharacter(int32_t index) {
    if (index < 0 || index > 255) return '?';
    if (g_CharacterMap == nullptr) return index < 128 ? static_cast<uint16_t>(index) : '?';
    uint16_t c;
    // Copied bytewise because the map may start at an odd address. Index 65 reads bytes 130 and
    // 131.
    std::memcpy(&c, g_CharacterMap + 2 * index, 2);
    return c;
}
