// The game's scripts (their names and order: SwapemScriptNames.h).
// script_remove_gray_blocks, script_convert_balls_to_bonuses and DOC_SOUNDS have empty bodies.
#include <iterator>

#include "gamedata/swapem/SwapemScriptNames.h"
#include "gamedata/swapem/SwapemTables.h"

namespace swapem {

const std::vector<const char*>& Scripts() {
    static const std::vector<const char*> names(std::begin(kScriptNames), std::end(kScriptNames));
    return names;
}

}  // namespace swapem
