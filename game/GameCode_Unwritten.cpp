// The rows of the script table whose code is still to be written, as ranges of code ids. Each runs a
// stand-in that logs its frame name once and does nothing else (an unwritten script leaves its
// caller's result unchanged). Writing a row means binding its function in its folder's list and
// taking it out of here; the table refuses a row that is in both or in neither.
//
// Every row of the game is written: the list is empty.
#include "game/GameCode_Rows.h"

namespace game {

std::span<const UnwrittenRange> UnwrittenRows() { return {}; }

}  // namespace game
