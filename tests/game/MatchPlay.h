// A match of room_game played headless through the game's own code: the harness is the person at the
// keys for each side a person plays (it moves the cursor with Left or Right and chooses with Space
// once the side's controls are on), and it watches what the match does: the balls released by each
// side, the stone blocks taken at the end of a round and the balls let go again there.
//
// Each step samples `game_status` after the frame; the person's keys for the next frame are set
// from what that frame left.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameHarness.h"

namespace game_test {

struct MatchMode {
    std::string length = "SHORT";    // game_mode
    std::string balls = "HALF";      // game_balls_mode
    bool quick = false;
    bool againstComputer = false;
    double difficulty = 25;          // ai_opponent_cfg against the computer
};

class MatchPlay {
public:
    // Enters room_game with the mode's settings.
    MatchPlay(GameHarness& game, const MatchMode& mode, uint32_t seed = 1);
    MatchPlay(const MatchPlay&) = delete;
    MatchPlay& operator=(const MatchPlay&) = delete;

    // One frame, then what the person and the watcher do after it. Returns the state sampled after
    // the frame.
    std::string Step();
    // Steps until `done` holds or `limit` steps have passed; false on the limit.
    template <class Done>
    bool StepUntil(Done done, int32_t limit) {
        for (int32_t i = 0; i < limit; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    CInstance* Controller() const;

    // Every sampled state, one per step, and its runs (state, length).
    const std::vector<std::string>& Trace() const { return trace_; }
    std::vector<std::pair<std::string, int32_t>> Runs() const;

    // What happened at the end of rounds: stone blocks gone (step, column, row) and balls let go
    // again (step, column, row).
    struct Cell {
        int32_t step, column, row;
    };
    std::vector<Cell> blocksArmed, ballsReleased;
    int32_t ballsActiveAtOnce = 0;  // the most balls falling at the same time at the end of a round
    // The side of each released ball, and "GREEN cannot" or "RED cannot" for a side whose turn
    // passed without a move, in order.
    std::vector<std::string> movers;
    // The creators the computer weighed in each of its turns (ai_creator_number once it is done).
    std::vector<int32_t> cpuCreators;
    // Called once before the frame in which the match ends would run GAME_OVER_BEGIN (drawing on).
    bool drawBeforeGameOver = true;

private:
    void Person();
    void Watch();

    GameHarness& game_;
    std::mt19937 random_;
    std::vector<std::string> trace_;
    // The person at the keys: the key held down for the next frame (0 none), the cursor moves
    // still to make before choosing, and their direction.
    int32_t held_ = 0;
    int32_t moves_ = -1;
    int32_t direction_ = 37;
    bool drawing_ = false;
    std::set<int32_t> ballsSeen_;
    std::set<int32_t> fallingBalls_;
    std::map<int32_t, std::pair<int32_t, int32_t>> blocks_;  // id to (column, row)
};

// The runs of a trace that have a state of this name, by length.
std::vector<int32_t> RunLengths(const std::vector<std::pair<std::string, int32_t>>& runs, const std::string& state);

}  // namespace game_test
