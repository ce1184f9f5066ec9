// A match of room_game played headless, the harness acting for the parts of the game whose code is
// still to be written, leaving behind what that code would leave: the title and delay scripts,
// the ball creators' report at the start of a turn, the creator flare, the person's choice and the
// player figures' walk and push, the computer's thinking and choice, the released ball (a straight
// fall to the first arrow, stone block or ball below; a ball reaching the bottom row wins and
// leaves), the stone blocks' removal and the balls that fall again at the end of a round.
//
// Each step samples `game_status` first and then acts, as those objects' events would run after the
// controller's within the frame. A stand-in steps aside once the game's own code for it is written
// (the script stand-ins are not installed then, and each acting part checks its object's row).
#pragma once

#include <cstdint>
#include <random>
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
    static constexpr int32_t kWalkSteps = 20;    // a figure's walk to the chosen creator
    static constexpr int32_t kFallSteps = 12;    // a ball's fall until it rests
    static constexpr int32_t kThinkCalls = 3;    // script_cpu_ai calls until the computer is done

    // Installs the stand-ins and enters room_game with the mode's settings.
    MatchPlay(GameHarness& game, const MatchMode& mode, uint32_t seed = 1);
    ~MatchPlay();
    MatchPlay(const MatchPlay&) = delete;
    MatchPlay& operator=(const MatchPlay&) = delete;

    // One frame, then what the other objects do in it. Returns the state sampled after the frame.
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
    // One of the side's usable creators, at random.
    CInstance* ChooseCreator(const char* object);

    // Every sampled state, one per step, and its runs (state, length).
    const std::vector<std::string>& Trace() const { return trace_; }
    std::vector<std::pair<std::string, int32_t>> Runs() const;

    // What happened at the end of rounds: stone blocks armed (step, column, row) and balls let go
    // again (step, column, row); balls standing when a bonus scan began (column, row) and the
    // tiles found there once it ended.
    struct Cell {
        int32_t step, column, row;
    };
    std::vector<Cell> blocksArmed, ballsReleased;
    int32_t ballsActiveAtOnce = 0;  // the most balls let go at the same time
    // The side of each released ball, and "GREEN cannot" or "RED cannot" for a side whose turn
    // passed without a move, in order.
    std::vector<std::string> movers;
    // Called once before the frame in which the match ends would run GAME_OVER_BEGIN (drawing on).
    bool drawBeforeGameOver = true;

private:
    void ActForCreators();
    void ActForFlare();
    void ActForPeople();
    void ActForBall();
    void ActForRoundEnd();
    // The cell a ball falling straight down from (column, row) rests in; 16 is the bottom row.
    int32_t RestRow(int32_t column, int32_t row);

    GameHarness& game_;
    std::mt19937 random_;
    std::vector<std::string> trace_;
    int32_t walk_ = -1;          // steps left of a figure's walk, -1 when none walks
    int32_t fall_ = -1;          // steps left of the released ball's fall
    CInstance* falling_ = nullptr;
    bool fallingAgain_ = false;
    bool drawing_ = false;
};

// The runs of a trace that have a state of this name, by length.
std::vector<int32_t> RunLengths(const std::vector<std::pair<std::string, int32_t>>& runs, const std::string& state);

}  // namespace game_test
