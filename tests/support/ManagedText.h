// Texts and blocks the runner hands over from its memory manager, taken into a
// std::string and freed, for tests that compare what a call made.
#pragma once

#include <cstdint>
#include <string>

#include "core/MemoryManager.h"

namespace managed_text {

// A zero-ended text ("<null>" for none).
inline std::string Take(char* text) {
    std::string out = text ? text : "<null>";
    if (text) MemoryManager::Free(text);
    return out;
}

// A block of `size` bytes ("<null>" for none). The size is read by reference, once the block is
// here: in Take(ReadFile(name, &size), size) the call that sets it may run after the argument is read.
inline std::string Take(uint8_t* block, const int32_t& size) {
    if (!block) return "<null>";
    std::string out(reinterpret_cast<char*>(block), size_t(size));
    MemoryManager::Free(block);
    return out;
}

}  // namespace managed_text
