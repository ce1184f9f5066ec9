/*
 * Keeps names near their home slots so that a failed search can stop early. Insert first lets Grow
 * double a table past its threshold, then probes forward, trading places with entries that sit
 * nearer their own home. Find and Delete both go through FindSlot, and Delete closes the gap it
 * makes, which keeps FindSlot's early stop valid. Key texts are read again by later calls, so they
 * must outlive their entries.
 */
#include "asset/Sprite_NameMap.h"

#include <cstring>
#include <utility>

#include "core/Common_Hash.h"

uint32_t SpriteNameMap::Hash(const char* key) {
    uint32_t h = MurmurHash3_String(key) & 0x7FFFFFFFu;
    // 0 marks an empty slot; a name that hashes to it takes 1 instead.
    return h == 0 ? 1 : h;
}

void SpriteNameMap::Reset(int32_t capacity) {
    capacity_ = capacity;
    mask_ = capacity - 1;
    count_ = 0;
    // With 128 slots the threshold is 102, so the first insert that finds 103 names doubles the
    // table.
    threshold_ = static_cast<int32_t>(static_cast<float>(capacity) * 0.8f);
    slots_.assign(static_cast<size_t>(capacity), Slot{nullptr, 0, 0});
}

// Adding the capacity handles wrap-around: of 128 slots, home 126 and slot 1 give (1 + 128 - 126)
// & 127 = 3.
int32_t SpriteNameMap::Distance(int32_t slot, uint32_t hash) const {
    return (slot + capacity_ - static_cast<int32_t>(hash & static_cast<uint32_t>(mask_))) & mask_;
}

void SpriteNameMap::Grow() {
    std::vector<Slot> old = std::move(slots_);
    Reset(capacity_ * 2);
    for (const Slot& s : old)
        if (s.hash != 0) Insert(s.key, s.value);
}

void SpriteNameMap::Insert(const char* key, int32_t value) {
    if (key == nullptr) return;
    if (count_ > threshold_) Grow();
    Slot carried{key, value, Hash(key)};
    int32_t at = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(mask_));
    int32_t distance = 0;
    ++count_;
    while (slots_[static_cast<size_t>(at)].hash != 0) {
        Slot& resident = slots_[static_cast<size_t>(at)];
        const int32_t residentDistance = Distance(at, resident.hash);
        if (residentDistance < distance) {
            std::swap(carried, resident);
            distance = residentDistance;
        } else if (residentDistance == distance && resident.hash == carried.hash &&
                   std::strcmp(resident.key, carried.key) == 0) {
            resident.key = carried.key;
            resident.value = carried.value;
            --count_;
            return;
        }
        at = (at + 1) & mask_;
        ++distance;
    }
    slots_[static_cast<size_t>(at)] = carried;
}

int32_t SpriteNameMap::FindSlot(const char* key) const {
    if (key == nullptr) return -1;
    const uint32_t hash = Hash(key);
    int32_t at = static_cast<int32_t>(hash & static_cast<uint32_t>(mask_));
    for (int32_t distance = 0; distance < capacity_; ++distance, at = (at + 1) & mask_) {
        const Slot& s = slots_[static_cast<size_t>(at)];
        // Insert would have displaced an entry nearer its home than this probe, so the name cannot
        // lie further on.
        if (s.hash == 0 || Distance(at, s.hash) < distance) return -1;
        if (s.hash == hash && std::strcmp(s.key, key) == 0) return at;
    }
    return -1;
}

int32_t SpriteNameMap::Find(const char* key) const {
    const int32_t at = FindSlot(key);
    return at < 0 ? -1 : slots_[static_cast<size_t>(at)].value;
}

bool SpriteNameMap::Delete(const char* key) {
    int32_t at = FindSlot(key);
    if (at < 0) return false;
    // Followers move back one slot until a gap or an entry already at home, which must not move
    // before its home.
    for (;;) {
        const int32_t next = (at + 1) & mask_;
        const Slot& n = slots_[static_cast<size_t>(next)];
        if (n.hash == 0 || Distance(next, n.hash) == 0) break;
        slots_[static_cast<size_t>(at)] = n;
        at = next;
    }
    slots_[static_cast<size_t>(at)] = Slot{nullptr, 0, 0};
    --count_;
    return true;
}
