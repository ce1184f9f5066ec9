// mp_grid_draw: the world's motion grids drawn cell by cell, each a filled rectangle in the cell's
// colour. The world's table holds its place in the "Game.." group's order; it is filled in here.
#pragma once

#include <cstdint>

void MotionGrid_Draw(int32_t index);
void InitMotionGridDrawFunctions();
