// The entries the runner holds for the container's texture-page records. A
// record's page field is 16 bits; the entry's is as wide as a page id, so a
// record bound to a page past 32767 (a container with that many textures)
// still names its page, and nothing ever reads a page number back out of the
// 16-bit field but the first reading of a record not yet bound.
#include "gfx/TexturePage.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx/TextureHandle.h"

namespace {

struct HeldRecord {
    std::unique_ptr<TexturePageEntry> entry;
    // The record's bytes when the entry was read from it: a record whose bytes have changed since
    // (a container freed and another read at the same address) is read into a new entry.
    uint8_t bytes[TEXTURE_PAGE_RECORD_SIZE];
};

// The bytes before the page field: the rectangle and sizes.
constexpr size_t kRectangleBytes = 20;

std::unordered_map<const uint8_t*, HeldRecord> g_Records;
// Entries whose record was read again into a new one: still held by whatever took them.
std::vector<std::unique_ptr<TexturePageEntry>> g_Superseded;

TexturePageEntry ReadRecord(const uint8_t* record) {
    uint16_t fields[10];
    std::memcpy(fields, record, sizeof fields);
    int16_t page;
    std::memcpy(&page, record + sizeof fields, sizeof page);
    return TexturePageEntry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                            fields[6], fields[7], fields[8], fields[9], page};
}

}  // namespace

TexturePageEntry* TexturePageEntry_FromRecord(const uint8_t* record) {
    if (record == nullptr) return nullptr;
    auto [at, made] = g_Records.try_emplace(record);
    HeldRecord& held = at->second;
    if (!made && std::memcmp(held.bytes, record, TEXTURE_PAGE_RECORD_SIZE) == 0) return held.entry.get();
    if (held.entry != nullptr) g_Superseded.push_back(std::move(held.entry));
    held.entry = std::make_unique<TexturePageEntry>(ReadRecord(record));
    std::memcpy(held.bytes, record, TEXTURE_PAGE_RECORD_SIZE);
    return held.entry.get();
}

void TexturePageEntry_BindRecord(const uint8_t* record, int32_t page) {
    if (record == nullptr) return;
    // The record's page field may have been rewritten in place just before: that is its binding,
    // not another record, so the entry already read from it is kept when its rectangle is the same.
    const auto at = g_Records.find(record);
    const bool same = at != g_Records.end() && std::memcmp(at->second.bytes, record, kRectangleBytes) == 0;
    TexturePageEntry* entry = same ? at->second.entry.get() : TexturePageEntry_FromRecord(record);
    entry->page = page;
    std::memcpy(g_Records[record].bytes, record, TEXTURE_PAGE_RECORD_SIZE);
}

void TexturePageEntry_ForgetRecords() {
    for (const auto& [record, held] : g_Records) TextureHandle_Forget(held.entry.get());
    for (const auto& entry : g_Superseded) TextureHandle_Forget(entry.get());
    g_Records.clear();
    g_Superseded.clear();
}
