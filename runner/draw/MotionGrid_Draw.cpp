/*
 * Draws each cell rectangle that MotionGrid_CellRects gives for a grid, with one colour at all
 * four corners. InitMotionGridDrawFunctions puts the built-in into the function table.
 */
#include "draw/MotionGrid_Draw.h"

#include "core/Function.h"
#include "draw/Draw_Primitives.h"
#include "world/MotionGrid_Main.h"

namespace {

BUILTIN_DEFINITION(mp_grid_draw) { MotionGrid_Draw(QBGetInt32(args, 0)); }

}  // namespace

void MotionGrid_Draw(int32_t index) {
    for (const MotionGridCellRect& r : MotionGrid_CellRects(index))
        DrawRectangleColourDirect(r.x1, r.y1, r.x2, r.y2, r.colour, r.colour, r.colour, r.colour, false);
}

void InitMotionGridDrawFunctions() {
    static constexpr BuiltinFill kFills[] = {
        {"mp_grid_draw", F_mp_grid_draw},
    };
    Function_ReplaceTable(kFills);
}
