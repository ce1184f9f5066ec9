// Names to sprite indices: open addressing with Robin Hood displacement over
// a power-of-two number of slots, keyed by MurmurHash3 of the name (top bit
// cleared, 0 marks an empty slot). A hash match is confirmed by comparing the
// names. The map does not own the texts it points at.
#pragma once

#include <cstdint>
#include <vector>

class SpriteNameMap {
public:
    explicit SpriteNameMap(int32_t capacity = 128) { Reset(capacity); }
    // Empties every slot, keeping the capacity.
    void Clear() { Reset(capacity_); }
    // Maps the name to the value (a name already present takes the new value).
    void Insert(const char* key, int32_t value);
    // The value stored for the name, or -1.
    int32_t Find(const char* key) const;
    // Removes the name; false when absent.
    bool Delete(const char* key);
    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }

private:
    struct Slot {
        const char* key;
        int32_t value;
        uint32_t hash;
    };
    static uint32_t Hash(const char* key);
    void Reset(int32_t capacity);
    int32_t Distance(int32_t slot, uint32_t hash) const;
    int32_t FindSlot(const char* key) const;
    void Grow();

    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t mask_ = 0;
    int32_t threshold_ = 0;
    std::vector<Slot> slots_;
};
