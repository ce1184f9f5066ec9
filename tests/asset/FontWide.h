// Zero-terminated UTF-16 text of a literal, as fonts take it.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint16_t> Wide(const char16_t* text) {
    std::vector<uint16_t> out;
    for (; *text; ++text) out.push_back(*text);
    out.push_back(0);
    return out;
}
