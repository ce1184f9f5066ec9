// Texture handles held by game code. Below 2^30 a handle is a texture-page
// id (pages made while the game runs take any number the table reaches);
// from 2^30 on it is 2^30 + the number of a texture-page entry in the handle
// table. An entry gets its number the first time the game asks for it
// and keeps it for as long as the entry lives; a number is never given to
// another entry, so a handle the game kept past its entry's end names nothing
// rather than whatever was made later. Nothing here hands out an address: a
// look-up answers a copy of the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/TexturePage.h"

constexpr int32_t kTextureHandleEntryBase = int32_t{1} << 30;

// The page's handle; -1 for a page id no handle can hold (none below 2^30 is).
double TextureHandle_FromPage(int32_t page);
// The entry's handle, the same one every time while it lives; -1 once every
// number below 2^31 has been given (a handle must survive a trip through a
// 32-bit integer).
double TextureHandle_FromEntry(const TexturePageEntry* entry);

// What a handle names at the moment of asking.
struct TextureHandleTarget {
    int32_t page = -1;
    bool isEntry = false;
    TexturePageEntry entry{};  // a copy, for entry handles
};
// False for a handle that names nothing: -1, a page id not in use, a number
// never given or given to an entry that is gone, an entry whose page is gone.
bool TextureHandle_Resolve(double handle, TextureHandleTarget* target);
// The entry ends: its handle, if it had one, names nothing from now on.
void TextureHandle_Forget(const TexturePageEntry* entry);
// Every handle forgotten and numbering started again (shut-down: no game is
// left to hold one).
void TextureHandle_Clear();
// Entries that hold a number now (for tests of the table's upkeep).
size_t TextureHandle_LiveCount();

// Entries a record makes while the game runs and owns (the frames of a sprite
// made at run time, a font's entry over its own texture). Whenever they are
// replaced or dropped, their handles are forgotten first, so no handle ever
// reads a freed entry, and one kept from before names nothing.
class OwnedTextureEntries {
public:
    OwnedTextureEntries() = default;
    OwnedTextureEntries(const OwnedTextureEntries&) = delete;
    OwnedTextureEntries& operator=(const OwnedTextureEntries&) = delete;
    ~OwnedTextureEntries() { Clear(); }

    void Clear();
    // Replaces the entries by `count` zeroed ones.
    void Reset(size_t count);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    TexturePageEntry& operator[](size_t i) { return entries_[i]; }
    const TexturePageEntry& operator[](size_t i) const { return entries_[i]; }
    TexturePageEntry* begin() { return entries_.data(); }
    TexturePageEntry* end() { return entries_.data() + entries_.size(); }

private:
    std::vector<TexturePageEntry> entries_;
};
