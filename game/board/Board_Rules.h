// What the board scripts share: the cell size, the deploy area's draws, the piece tests by cell
// offset, the twenty four-cell line shapes that arrows and black arrows may not complete, and the
// bound on tries that a crowded board can no longer satisfy.
#pragma once

#include <cstdint>

#include "game/ksl/Ksl_Assets.h"
#include "game/ksl/Ksl_World.h"

namespace game::board {

constexpr double kCell = 56;

// A call of a scatter gives up after this many tries in a row that its cell tests refused: on a
// board with room for its pieces that never happens (each try has at least a 1/420 chance), and
// on a board without room the call would otherwise never end.
constexpr int32_t kRefusedTriesLimit = 20000;

// An offset in cells: columns to the right, rows downward.
struct Offset {
    int32_t dc, dr;
};

// A piece test: an instance of the object (or of a descendant) on the cell (dc, dr) cells from the
// cell whose corner is (x, y). The caller is the match controller, whose mask is one cell.
inline bool PieceAt(ksl::Frame& f, double x, double y, Offset offset, int32_t object) {
    return ksl::PlaceMeeting(f, x + kCell * offset.dc, y + kCell * offset.dr, object);
}

// Whether three arrows stand where, with a new piece at (x, y), they would make one of the
// twenty line shapes (columns and diagonals of four, zigzags over four columns).
bool CompletesLineShape(ksl::Frame& f, double x, double y);

// A cell of the deploy area, drawn column first: its corner.
struct Cell {
    double x, y;
};
Cell DrawDeployCell(ksl::Frame& f, double columnRange, double lineRange, double columnBase = 0);

// The value of a global as a number.
double Global(ksl::Frame& f, ksl::G global);

}  // namespace game::board
