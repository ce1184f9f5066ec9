// Containers damaged on purpose: a 32-bit little-endian value written over the
// bytes of a written file, for tests that check how a reader takes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace byte_edit {

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

}  // namespace byte_edit
