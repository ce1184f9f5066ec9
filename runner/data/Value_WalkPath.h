// The containers open on a walk's path, for the walks over nested values that
// keep their own stack (saving, the containers' text forms, JSON): a container
// met again inside itself is told at once, at any depth.
//
// A short path is scanned as it stands; past kScanned entries a hash set
// mirrors it, so entering a level costs the same at the millionth level as at
// the second, and a shallow value pays no hashing at all. The set is one flat
// table (open addressing, linear probing): a node-based set took a block of
// memory for every level entered, which a walk of a value nested a hundred
// thousand deep paid on every save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ValueWalkPath {
public:
    // False, nothing entered, when `key` is open already.
    bool Enter(uintptr_t key) {
        if (!hashed_) {
            for (uintptr_t open : open_)
                if (open == key) return false;
            if (open_.size() >= kScanned) {
                for (uintptr_t open : open_) Insert(open);
                hashed_ = true;
            }
        }
        if (hashed_ && !Insert(key)) return false;
        open_.push_back(key);
        return true;
    }
    void Leave() {
        if (hashed_) {
            Erase(open_.back());
            // Back to scanning: the few keys left leave the table one by one, so a walk going
            // up and down across the threshold does not clear the whole table each time.
            if (open_.size() <= kScanned) {
                for (size_t i = 0; i + 1 < open_.size(); ++i) Erase(open_[i]);
                hashed_ = false;
            }
        }
        open_.pop_back();
    }
    size_t Depth() const { return open_.size(); }

private:
    static constexpr size_t kScanned = 32;
    // Slot contents: a key, or kEmpty. A key equal to kEmpty is kept beside the table.
    static constexpr uintptr_t kEmpty = 0;

    size_t Home(uintptr_t key) const {
        return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    // False when the key is in the set already.
    bool Insert(uintptr_t key) {
        if (key == kEmpty) {
            if (emptyKeyIn_) return false;
            emptyKeyIn_ = true;
            return true;
        }
        if ((count_ + 1) * 2 > table_.size()) Grow();
        const size_t mask = table_.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            if (table_[i] == key) return false;
            if (table_[i] == kEmpty) {
                table_[i] = key;
                ++count_;
                return true;
            }
        }
    }
    // Takes the key out, moving back the entries of its run that probed past it.
    void Erase(uintptr_t key) {
        if (key == kEmpty) {
            emptyKeyIn_ = false;
            return;
        }
        if (table_.empty()) return;
        const size_t mask = table_.size() - 1;
        size_t hole = Home(key);
        while (table_[hole] != key) {
            if (table_[hole] == kEmpty) return;
            hole = (hole + 1) & mask;
        }
        table_[hole] = kEmpty;
        --count_;
        for (size_t next = (hole + 1) & mask; table_[next] != kEmpty; next = (next + 1) & mask) {
            const size_t home = Home(table_[next]);
            // The entry stays when its home lies cyclically in (hole, next].
            const bool stays = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (stays) continue;
            table_[hole] = table_[next];
            table_[next] = kEmpty;
            hole = next;
        }
    }
    void Grow() {
        std::vector<uintptr_t> old;
        old.swap(table_);
        const size_t size = old.empty() ? 128 : old.size() * 2;
        table_.assign(size, kEmpty);
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
        for (uintptr_t key : old)
            if (key != kEmpty) Insert(key);
    }

    std::vector<uintptr_t> open_;
    std::vector<uintptr_t> table_;
    size_t count_ = 0;
    unsigned shift_ = 64;
    bool emptyKeyIn_ = false;
    bool hashed_ = false;
};
