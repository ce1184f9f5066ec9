// The board's cells as the game lays them out: 56-pixel squares from (224, 112).
// The cell of a piece is the one its corner (its position) lies in.
#pragma once

#include <cmath>
#include <cstdint>

#include "world/Instance_Class.h"

namespace game_test {

inline int32_t BoardColumn(const CInstance* piece) {
    return static_cast<int32_t>(std::floor((piece->x - 224.0) / 56.0));
}
inline int32_t BoardRow(const CInstance* piece) { return static_cast<int32_t>(std::floor((piece->y - 112.0) / 56.0)); }

}  // namespace game_test
