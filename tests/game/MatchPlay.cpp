#include "MatchPlay.h"
#include "BoardCells.h"

#include <algorithm>
#include <cmath>

#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"

namespace game_test {
namespace {

constexpr int32_t kLeft = 37, kRight = 39, kSpace = 32;

double G_(const GameHarness& game, const char* name) { return game.Global(name).Real(); }
bool Is(const GameHarness& game, const char* name, const char* text) { return game.Global(name).Text() == text; }

}  // namespace

MatchPlay::MatchPlay(GameHarness& game, const MatchMode& mode, uint32_t seed) : game_(game), random_(seed) {
    game.ActForParticleSystems();
    game.SetGlobal("game_mode", mode.length);
    game.SetGlobal("game_balls_mode", mode.balls);
    game.SetGlobal("quick_game", mode.quick ? 1 : 0);
    game.SetGlobal("game_opponent", mode.againstComputer ? "CPU" : "HUMAN");
    game.SetGlobal("ai_opponent_cfg", mode.againstComputer ? mode.difficulty : 0);
    game.Seed(seed);
    game.Call("draw_enable_drawevent", {0});
    game.GotoRoom(ksl::room_game);
    trace_.push_back(game.Global("game_status").Text());
    Watch();
}

CInstance* MatchPlay::Controller() const { return game_.Instance("obj_main_control"); }

std::string MatchPlay::Step() {
    // The long waits of a match run without drawing (each drawn frame costs milliseconds); the
    // frames before the game-over screenshot are drawn.
    if (drawBeforeGameOver && trace_.back() == "GAME_OVER_WAITING" && !drawing_) {
        game_.Call("draw_enable_drawevent", {1});
        drawing_ = true;
    }
    game_.Step();
    const std::string previous = trace_.back();
    trace_.push_back(game_.Global("game_status").Text());
    if (trace_.back() != previous && trace_.back() == "TITLE_BLUE_CANNOT") movers.push_back("GREEN cannot");
    if (trace_.back() != previous && trace_.back() == "TITLE_RED_CANNOT") movers.push_back("RED cannot");
    if (previous == "CPU_PLAY" && trace_.back() != "CPU_PLAY")
        cpuCreators.push_back(static_cast<int32_t>(G_(game_, "ai_creator_number")));
    if (game_.Room() != ksl::room_game) return trace_.back();
    Watch();
    Person();
    return trace_.back();
}

std::vector<std::pair<std::string, int32_t>> MatchPlay::Runs() const {
    std::vector<std::pair<std::string, int32_t>> runs;
    for (const std::string& state : trace_) {
        if (runs.empty() || runs.back().first != state) runs.emplace_back(state, 0);
        ++runs.back().second;
    }
    return runs;
}

std::vector<int32_t> RunLengths(const std::vector<std::pair<std::string, int32_t>>& runs, const std::string& state) {
    std::vector<int32_t> lengths;
    for (const auto& [name, length] : runs)
        if (name == state) lengths.push_back(length);
    return lengths;
}

// A person's move: a few taps of Left or Right (each once the cursor's repeat gate is open again),
// then Space. A Space that chose nothing (the cursor stood where a creator was used up, or at an edge
// with no creator beyond) starts a new plan with at least one tap, in a direction drawn again.
void MatchPlay::Person() {
    if (held_ != 0) {
        game_.KeyUp(held_);
        held_ = 0;
        return;
    }
    const bool myMove = Is(game_, "game_status", "PLAY") && Is(game_, "current_player", "HUMAN") &&
                        G_(game_, "kb_selector_active") == 1 && G_(game_, "selector_show") == 1 &&
                        Is(game_, "flare_mode", "OFF") && G_(game_, "chosen_ball") == 0 &&
                        G_(game_, "turn_is_running") == 0 && G_(game_, "end_turn") == 0;
    if (!myMove) {
        if (G_(game_, "chosen_ball") == 1) moves_ = -1;
        return;
    }
    CInstance* selector = game_.Instance("obj_ball_selector");
    if (selector == nullptr) return;
    if (moves_ < 0) {
        moves_ = std::uniform_int_distribution<int32_t>(0, 3)(random_);
        direction_ = std::uniform_int_distribution<int32_t>(0, 1)(random_) == 0 ? kLeft : kRight;
    }
    if (moves_ > 0) {
        if (game_.Get(selector, "kb_buttons_enabled").Real() != 1) return;
        held_ = direction_;
        game_.KeyDown(held_);
        --moves_;
        return;
    }
    held_ = kSpace;
    game_.KeyDown(held_);
    moves_ = -2;  // after this Space: a new plan when nothing was chosen
}

// The balls, blocks and end-of-round releases of the frame just run.
void MatchPlay::Watch() {
    if (moves_ == -2 && held_ == 0) {
        moves_ = std::uniform_int_distribution<int32_t>(1, 3)(random_);
        direction_ = std::uniform_int_distribution<int32_t>(0, 1)(random_) == 0 ? kLeft : kRight;
    }
    const int32_t step = static_cast<int32_t>(trace_.size()) - 1;
    const std::string& state = trace_.back();
    const bool roundEnd = state.rfind("BALLS_FALLING", 0) == 0;
    int32_t falling = 0;
    std::set<int32_t> fallingNow;
    for (const char* object : {"obj_ball_blue", "obj_ball_red"})
        for (int32_t n = 0; CInstance* ball = game_.Instance(object, n); ++n) {
            if (ballsSeen_.insert(ball->id).second && !roundEnd)
                movers.push_back(object == std::string("obj_ball_blue") ? "GREEN" : "RED");
            // Moving: let go (ball_in_game) and its move not yet handed back (ball_end_turn_switch).
            if (game_.Get(ball, "ball_in_game").Real() != 1 || game_.Get(ball, "ball_end_turn_switch").Real() != 0)
                continue;
            fallingNow.insert(ball->id);
            if (!roundEnd) continue;
            ++falling;
            if (fallingBalls_.count(ball->id) == 0) ballsReleased.push_back({step, BoardColumn(ball), BoardRow(ball)});
        }
    fallingBalls_ = std::move(fallingNow);
    ballsActiveAtOnce = std::max(ballsActiveAtOnce, falling);
    // Stone blocks that went while the round's blocks were being removed.
    std::map<int32_t, std::pair<int32_t, int32_t>> blocks;
    for (int32_t n = 0; CInstance* block = game_.Instance("obj_block", n); ++n)
        blocks[block->id] = {BoardColumn(block), BoardRow(block)};
    if (state.rfind("REMOVE_BLOCKS", 0) == 0)
        for (const auto& [id, cell] : blocks_)
            if (blocks.count(id) == 0) blocksArmed.push_back({step, cell.first, cell.second});
    blocks_ = std::move(blocks);
}

}  // namespace game_test
