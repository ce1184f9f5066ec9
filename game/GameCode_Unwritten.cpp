// The rows of the script table whose code is still to be written, as ranges of code ids. Each runs a
// stand-in that logs its frame name once and does nothing else (an unwritten script leaves its
// caller's result unchanged). Writing a row means binding its function in its folder's list and
// taking it out of here; the table refuses a row that is in both or in neither.
#include "game/GameCode_Rows.h"

namespace game {

namespace {

constexpr UnwrittenRange kUnwritten[] = {
    {220, 220, "obj_shadows_control"},
    {225, 227, "obj_black_bars_fix"},
    {231, 237, "obj_surface_control"},
    {248, 251, "obj_final_arrows"},
    {357, 361, "dark and grill cells"},
    {363, 367, "light cells"},
    {479, 486, "pop-ups"},
    {557, 568, "advertising objects"},
};

}  // namespace

std::span<const UnwrittenRange> UnwrittenRows() { return kUnwritten; }

}  // namespace game
