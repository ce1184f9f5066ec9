// The "retired" lifetime, one mechanism for every kind that uses it (layers and
// their elements, skeleton states and data, timelines and their moments,
// sockets and servers): a record given up while something may still hold it
// (a pass walking it, a pose event, a timeline moment, a socket poll running
// game code) is unlinked by its owner at once, so that nothing finds it again,
// and kept here until the last holder lets go; given up while nothing holds
// it, it is freed at once. docs/Lifetimes.md says which kinds are retired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many holders are in progress (nested passes, events inside events).
class RetireHolders {
public:
    void Hold() { ++depth_; }
    // True when this was the last holder: the caller then frees what was kept.
    bool Release() { return depth_ > 0 && --depth_ == 0; }
    bool Held() const { return depth_ > 0; }

private:
    int32_t depth_ = 0;
};

// Records of one kind given up while held, and how a record is freed.
template <typename T>
class RetiredList {
public:
    using FreeFn = void (*)(T*);
    explicit constexpr RetiredList(FreeFn free) : free_(free) {}
    RetiredList(const RetiredList&) = delete;
    RetiredList& operator=(const RetiredList&) = delete;

    // Freed now, or kept while `held`.
    void Retire(T* record, bool held) {
        if (record == nullptr) return;
        if (held) kept_.push_back(record);
        else free_(record);
    }
    // Frees what was kept, and what freeing it gives up of this kind meanwhile;
    // true when there was any.
    bool FreeKept() {
        bool any = false;
        while (!kept_.empty()) {
            std::vector<T*> now;
            now.swap(kept_);
            for (T* record : now) free_(record);
            any = true;
        }
        return any;
    }
    size_t Count() const { return kept_.size(); }

private:
    FreeFn free_;
    std::vector<T*> kept_;
};
