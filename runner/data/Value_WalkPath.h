// The containers open on a walk's path, for the walks over nested values that
// keep their own stack (saving, the containers' text forms, JSON): a container
// met again inside itself is told at once, at any depth.
//
// A short path is scanned as it stands; past kScanned entries a hash set
// mirrors it, so entering a level costs the same at the millionth level as at
// the second, and a shallow value pays no hashing at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

class ValueWalkPath {
public:
    // False, nothing entered, when `key` is open already.
    bool Enter(uintptr_t key) {
        if (!hashed_) {
            for (uintptr_t open : open_)
                if (open == key) return false;
            if (open_.size() >= kScanned) {
                set_.insert(open_.begin(), open_.end());
                hashed_ = true;
            }
        }
        if (hashed_ && !set_.insert(key).second) return false;
        open_.push_back(key);
        return true;
    }
    void Leave() {
        if (hashed_) {
            set_.erase(open_.back());
            if (open_.size() <= kScanned) {
                set_.clear();
                hashed_ = false;
            }
        }
        open_.pop_back();
    }
    size_t Depth() const { return open_.size(); }

private:
    static constexpr size_t kScanned = 32;
    std::vector<uintptr_t> open_;
    std::unordered_set<uintptr_t> set_;
    bool hashed_ = false;
};
