// Deals boards of room_game through the harness the way the match controller does: the first
// board of a match (quick or tournament, HALF or FULL) and the boards of rounds two and three after
// a played round, then checks what every dealt board must keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameHarness.h"

namespace game_test {

struct DealMode {
    bool quick;
    bool full;
};

// Enters room_game afresh with the mode's globals and the match's own start values.
void StartMatch(GameHarness& game, DealMode mode);
// The first round's board, in the controller's order; answers the first id that a pattern arrow
// can have (the arrows of the figures come before it).
int32_t DealFirstBoard(GameHarness& game);
// Plays a round roughly (some arrows and black arrows go, some leaving grill cells, the stone
// blocks and creators go) and deals the board of round `level` (2 or 3); answers the first id a
// pattern arrow of the new board can have.
int32_t DealNextRound(GameHarness& game, int32_t level);

// The broken invariants of the board standing now, one line each ("" when it holds them all).
// Arrows with an id from patternFirstId on were laid by the pattern scripts.
std::string BoardFaults(const GameHarness& game, int32_t patternFirstId);

}  // namespace game_test
