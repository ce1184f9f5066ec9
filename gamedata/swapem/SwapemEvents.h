// Event lists of the object table in parsed form.
#pragma once

#include <cstdint>
#include <vector>

namespace swapem {

struct EventRef {
    int32_t type = 0;
    int32_t number = 0;
};

// Parses "type:number" pairs separated by spaces and sorts them by type, then number (the order of
// an object's event lists). Throws std::invalid_argument on a malformed pair.
std::vector<EventRef> ParseEvents(const char* text);

}  // namespace swapem
