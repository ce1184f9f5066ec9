// The locals of running calls: slots taken and given back in call order
// from chunks that never move. A local keeps its address for the life of its
// call (an array knows the value that owns it by that value's address), and
// a call costs a pointer bump instead of an allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/TypedValue.h"
#include "vm/VM_Stack.h"

namespace vm {

// The locals of one call, read as `locals[i]`.
struct VMLocals {
    TypedValue* slots = nullptr;
    uint32_t count = 0;

    TypedValue& operator[](size_t i) const { return slots[i]; }
    size_t size() const { return count; }
    TypedValue* begin() const { return slots; }
    TypedValue* end() const { return slots + count; }
};

class LocalsPool {
    // What a free slot holds (unset), stored in one piece.
    static constexpr TypedValue kUnsetSlot = [] {
        TypedValue v{};
        v.i64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNSET;
        return v;
    }();

public:
    // Most slots all running calls together may hold.
    static constexpr size_t MAX_SLOTS = (64u << 20) / sizeof(TypedValue);

    // `count` unset slots; null slots (refused) when the pool would pass
    // MAX_SLOTS. No slots for a count of 0.
    VMLocals Take(uint32_t count) {
        if (count == 0) return VMLocals{};
        TypedValue* const slots = TakeInChunk(count);
        return slots != nullptr ? VMLocals{slots, count} : TakeFromNextChunk(count);
    }

    // `count` (> 0) unset slots when the chunk in use has room for them
    // (the common case, inline in the interpreter's call); null otherwise.
    // Free slots are kept unset (a chunk is cleared when made, a slot when
    // given back), so taking them writes nothing.
    TypedValue* TakeInChunk(uint32_t count) {
        TypedValue* const slots = top_;
        if (count > static_cast<size_t>(limit_ - slots)) return nullptr;
        top_ = slots + count;
        return slots;
    }

    // Whether `count` more slots fit in the chunk in use, and taking them
    // when they do (the interpreter's call: no test for a null answer).
    bool FitsInChunk(uint32_t count) const { return count <= static_cast<size_t>(limit_ - top_); }
    TypedValue* TakeFitting(uint32_t count) {
        TypedValue* const slots = top_;
        top_ = slots + count;
        return slots;
    }
    // The same for a size in bytes (a whole number of slots): the loop's
    // call keeps its callee's locals so, which spares a scaling each way.
    bool BytesFitInChunk(uint32_t bytes) const {
        return bytes <= static_cast<size_t>(reinterpret_cast<const char*>(limit_) - reinterpret_cast<const char*>(top_));
    }
    TypedValue* TakeFittingBytes(uint32_t bytes) {
        TypedValue* const slots = top_;
        top_ = reinterpret_cast<TypedValue*>(reinterpret_cast<char*>(slots) + bytes);
        return slots;
    }

    // Gives back every slot from `slots` (the first of the last call's, or
    // the top itself for a call without locals) to the top, as Give does.
    void GiveFrom(TypedValue* slots) {
        for (TypedValue* v = slots, *const end = top_; v < end; ++v) {
            if (TypedValue_IsOwningKind(*v)) TypedValue_Release(*v);
            v->i64 = 0;
            v->flags = 0;
            v->kind = VALUE_UNSET;
        }
        top_ = slots;
        if (slots == base_) BackToPreviousChunk();
    }

    // Whether `slots` start the chunk in use (giving them back goes back to
    // the chunk below: GiveFrom's path).
    bool StartsChunk(const TypedValue* slots) const { return slots == base_; }

    // GiveFrom for slots that hold nothing to release and do not start the
    // chunk in use (StartsChunk), with no call out: false (the top left as
    // it was) at the first slot that holds storage.
    bool GiveFromNumbers(TypedValue* slots) {
        TypedValue* const end = top_;
        // The kinds first, all of them (no branch per slot), then the slots
        // unset in one 16-byte store each; a call's one local (the usual
        // case) without a loop.
        if (end == slots + 1) [[likely]] {
            if (TypedValue_IsOwningKind(*slots)) [[unlikely]] return false;
            std::memcpy(static_cast<void*>(slots), &kUnsetSlot, sizeof kUnsetSlot);
        } else {
            uint32_t owning = 0;
            for (const TypedValue* v = slots; v < end; ++v) owning |= TypedValue_IsOwningKind(*v) ? 1u : 0u;
            if (owning != 0) [[unlikely]] return false;
            for (TypedValue* v = slots; v < end; ++v) std::memcpy(static_cast<void*>(v), &kUnsetSlot, sizeof kUnsetSlot);
        }
        top_ = slots;
        return true;
    }

    // Releases the values of the last slots taken, leaves them unset and
    // gives them back (`locals` then names slots that are no longer its own).
    void Give(const VMLocals& locals) {
        if (locals.count == 0) return;
        for (TypedValue* v = locals.slots, *const end = v + locals.count; v != end; ++v) {
            if (TypedValue_IsOwningKind(*v)) TypedValue_Release(*v);
            // Raw stores: the value was released just above (no copy rule).
            v->i64 = 0;
            v->flags = 0;
            v->kind = VALUE_UNSET;
        }
        top_ = locals.slots;
        if (top_ == base_) BackToPreviousChunk();
    }

    // Frees the chunks above the first one (when no call is running).
    void Trim();

private:
    struct Chunk {
        std::unique_ptr<TypedValue[]> slots;
        size_t size;
        TypedValue* savedTop;  // where the chunk's free slots started when the next chunk was taken
    };

    VMLocals TakeFromNextChunk(uint32_t count);
    void BackToPreviousChunk();

    std::vector<Chunk> chunks_;
    size_t current_ = 0;  // index of the chunk in use (meaningful when chunks_ is not empty)
    size_t below_ = 0;    // slots of the chunks under the one in use
    TypedValue* base_ = nullptr;
    TypedValue* top_ = nullptr;
    TypedValue* limit_ = nullptr;
};

// The one pool of the interpreter (calls of nested runs follow each other in order).
extern LocalsPool g_LocalsPool;

}  // namespace vm
