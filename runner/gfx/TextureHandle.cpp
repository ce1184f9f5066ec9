#include "gfx/TextureHandle.h"

#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// The live handles both ways: a game asks for the same frames' handles every
// step and hands them back as often, so both directions are hash look-ups.
// Only live entries are held: the table does not grow with the handles that
// have been forgotten.
std::unordered_map<int64_t, const TexturePageEntry*> g_EntryOfNumber;
std::unordered_map<const TexturePageEntry*, int64_t> g_NumberOfEntry;
int64_t g_NextEntryNumber = 0;
// Handles travel through 32-bit integers (a real argument is read as one).
constexpr int64_t kEntryNumbers = int64_t{std::numeric_limits<int32_t>::max()} - kTextureHandleEntryBase;

}  // namespace

double TextureHandle_FromPage(int32_t page) { return page < kTextureHandleEntryBase ? page : -1; }

double TextureHandle_FromEntry(const TexturePageEntry* entry) {
    if (entry == nullptr) return -1;
    const auto known = g_NumberOfEntry.find(entry);
    if (known != g_NumberOfEntry.end()) return static_cast<double>(kTextureHandleEntryBase + known->second);
    if (g_NextEntryNumber >= kEntryNumbers) return -1;
    const int64_t number = g_NextEntryNumber++;
    g_NumberOfEntry.emplace(entry, number);
    g_EntryOfNumber.emplace(number, entry);
    return static_cast<double>(kTextureHandleEntryBase + number);
}

bool TextureHandle_Resolve(double handle, TextureHandleTarget* target) {
    *target = TextureHandleTarget{};
    if (!(handle >= 0) || handle >= static_cast<double>(kTextureHandleEntryBase + kEntryNumbers)) return false;
    const auto n = static_cast<int64_t>(handle);
    if (n < kTextureHandleEntryBase) {
        if (!TexturePage_Exists(static_cast<int32_t>(n))) return false;
        target->page = static_cast<int32_t>(n);
        return true;
    }
    const auto live = g_EntryOfNumber.find(n - kTextureHandleEntryBase);
    if (live == g_EntryOfNumber.end()) return false;
    TexturePageEntry copy;
    std::memcpy(&copy, live->second, sizeof copy);  // container entries lie unaligned
    if (!TexturePage_Exists(copy.page)) return false;
    target->page = copy.page;
    target->isEntry = true;
    target->entry = copy;
    return true;
}

void TextureHandle_Forget(const TexturePageEntry* entry) {
    const auto known = g_NumberOfEntry.find(entry);
    if (known == g_NumberOfEntry.end()) return;
    g_EntryOfNumber.erase(known->second);
    g_NumberOfEntry.erase(known);
}

void TextureHandle_Clear() {
    g_EntryOfNumber.clear();
    g_NumberOfEntry.clear();
    g_NextEntryNumber = 0;
}

size_t TextureHandle_LiveCount() { return g_EntryOfNumber.size(); }

void OwnedTextureEntries::Clear() {
    // Handles are given only to entries the game asked about; the map look-up
    // answers "none" for the rest.
    if (!g_NumberOfEntry.empty())
        for (const TexturePageEntry& e : entries_) TextureHandle_Forget(&e);
    entries_.clear();
}

void OwnedTextureEntries::Reset(size_t count) {
    Clear();
    entries_.assign(count, TexturePageEntry{});
}
