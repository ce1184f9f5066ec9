#include "vm/VM_Locals.h"

namespace vm {

namespace {

// Slots of one ordinary chunk (64 KiB): a few hundred calls of a script with a dozen locals.
constexpr size_t CHUNK_SLOTS = 4096;

}  // namespace

LocalsPool g_LocalsPool;

VMLocals LocalsPool::TakeFromNextChunk(uint32_t count) {
    const size_t next = chunks_.empty() ? 0 : current_ + 1;
    const size_t below = chunks_.empty() ? 0 : below_ + chunks_[current_].size;  // slots under the next chunk
    if (below + count > MAX_SLOTS) return VMLocals{};
    if (!chunks_.empty()) chunks_[current_].savedTop = top_;
    if (next == chunks_.size() || chunks_[next].size < count) {
        const size_t size = count > CHUNK_SLOTS ? count : CHUNK_SLOTS;
        // A chunk too small for this call is above every slot in use: replaced.
        // Its slots start unset, as every free slot is.
        Chunk chunk{std::unique_ptr<TypedValue[]>(new TypedValue[size]), size, nullptr};
        for (size_t i = 0; i < size; ++i) {
            chunk.slots[i].i64 = 0;
            chunk.slots[i].flags = 0;
            chunk.slots[i].kind = VALUE_UNSET;
        }
        if (next == chunks_.size())
            chunks_.push_back(std::move(chunk));
        else
            chunks_[next] = std::move(chunk);
    }
    current_ = next;
    below_ = below;
    Chunk& chunk = chunks_[current_];
    base_ = chunk.slots.get();
    limit_ = base_ + chunk.size;
    top_ = base_;
    return Take(count);
}

void LocalsPool::BackToPreviousChunk() {
    if (current_ == 0) return;
    --current_;
    Chunk& chunk = chunks_[current_];
    below_ -= chunk.size;
    base_ = chunk.slots.get();
    limit_ = base_ + chunk.size;
    top_ = chunk.savedTop;
}

void LocalsPool::Trim() {
    if (current_ != 0 || top_ != base_ || chunks_.empty()) return;
    if (chunks_[0].size > CHUNK_SLOTS) {
        chunks_.clear();  // the first chunk was made for one large call
        base_ = top_ = limit_ = nullptr;
        below_ = 0;
        return;
    }
    chunks_.resize(1);
}

}  // namespace vm
