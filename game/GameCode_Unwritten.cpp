// The rows of the script table whose code is still to be written, as ranges of code ids. Each runs a
// stand-in that logs its frame name once and does nothing else (an unwritten script leaves its
// caller's result unchanged). Writing a row means binding its function in its folder's list and
// taking it out of here; the table refuses a row that is in both or in neither.
#include "game/GameCode_Rows.h"

namespace game {

namespace {

constexpr UnwrittenRange kUnwritten[] = {
    {200, 206, "obj_text_buttons_parent"},
    {216, 219, "obj_vertical_scroll_parent"},
    {228, 230, "obj_screen_fade"},
    {368, 422, "main menu and its buttons"},
    {487, 521, "rules, credits and statistics screens"},
    {569, 590, "intro, store link and game over"},
};

}  // namespace

std::span<const UnwrittenRange> UnwrittenRows() { return kUnwritten; }

}  // namespace game
