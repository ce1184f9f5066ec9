// The computer opponent's busiest thinking step, through the game's harness: a FULL tournament board
// dealt to round 3, RED on turn holding a stored power (so every step builds two ghost copies of the
// board's arrows, black arrows and bonus tiles and runs two simulations). Each step's scoring of one
// creator is timed alone, and so is the extra cost of the frame that follows it (the runner removes
// the destroyed ghosts before drawing), against a frame without thinking. The figures are stated in
// microseconds and as a share of the 16.7 ms frame at 60 steps a second.
//
//   bench_game_cpu_think [seeds]      (20 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/TypedValue.h"
#include "game/BoardDeal.h"
#include "game/GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

constexpr double kFrameMicros = 1e6 / 60;

}  // namespace

int main(int argc, char** argv) {
    const uint32_t seeds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 20;
    game_test::GameHarness game;
    if (!game.Start()) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    game.Step();

    double worstThink = 0, sumThink = 0, worstFrame = 0, sumFrameExtra = 0, sumPlainFrame = 0;  // microseconds
    double partCreate = 0, partLogic = 0, partDestroy = 0;
    long steps = 0, ghostsPerCopy = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        game.Seed(seed);
        game_test::StartMatch(game, {false, true});
        game_test::DealFirstBoard(game);
        game_test::DealNextRound(game, 2);
        game_test::DealNextRound(game, 3);
        CInstance* controller = game.Instance("obj_main_control");
        // RED's turn against the computer, with a stored power and every GREEN creator standing.
        game.SetGlobal("current_turn", "RED");
        game.SetGlobal("game_opponent", "CPU");
        game.SetGlobal("powerbonus_red", 1);
        game.SetGlobal("cpu_stupidity_factor", 0.25);
        ksl::Value exists;
        for (int32_t i = 29; i >= 0; --i) TypedValue_SetIndexed(exists.v, ksl::Value(1).v, i);
        game.SetGlobal("creator_exist_num_green", exists);
        game.Call("instance_deactivate_object", {ksl::obj_ball_creator_blue});
        ghostsPerCopy = game.InstanceCount("obj_arrow") + game.InstanceCount("obj_arrow_black") +
                        game.InstanceCount("obj_bonus_1") + game.InstanceCount("obj_bonus_2") +
                        game.InstanceCount("obj_bonus_3") + game.InstanceCount("obj_bonus_4") +
                        game.InstanceCount("obj_bonus_5");

        // Where the time goes: one copy, one simulation, one removal, for the first RED creator.
        {
            auto t = Clock::now();
            game.CallScript("script_ai_ghosts_create", controller);
            partCreate += Micros(t);
            t = Clock::now();
            game.CallScript("script_cpu_ai_logic", game.Instance("obj_ball_creator_red"), {1});
            partLogic += Micros(t);
            t = Clock::now();
            game.CallScript("script_ai_ghosts_destroy", controller);
            partDestroy += Micros(t);
            g_RunRoom->RemoveDeleted();
        }
        game.CallScript("script_cpu_ai_init", controller);
        const int32_t creators = static_cast<int32_t>(game.Global("ai_creator_number").Real());
        for (int32_t c = 0; c < creators; ++c) {
            // The same step three times (the board is left as it was): the best of them is the
            // step's own cost, without what the shared machine adds now and then.
            double bestThink = 1e300, bestStep = 1e300;
            for (int repeat = 0; repeat < 3; ++repeat) {
                game.SetGlobal("ai_i", c);
                auto start = Clock::now();
                game.CallScript("script_cpu_ai", controller);
                const double think = Micros(start);
                // The frame's removal of the ghosts destroyed in it, as the step does it before drawing.
                start = Clock::now();
                g_RunRoom->RemoveDeleted();
                const double removal = Micros(start);
                bestThink = std::min(bestThink, think);
                bestStep = std::min(bestStep, think + removal);
            }
            auto start = Clock::now();
            game.Step();
            sumPlainFrame += Micros(start);
            worstThink = std::max(worstThink, bestThink);
            worstFrame = std::max(worstFrame, bestStep);
            sumThink += bestThink;
            sumFrameExtra += bestStep - bestThink;
            ++steps;
        }
    }
    const double meanThink = sumThink / double(steps), meanExtra = sumFrameExtra / double(steps);
    std::printf("computer thinking on a FULL round-3 board with the stored power (%u seeds, %ld steps, %ld pieces "
                "copied per ghost copy)\n",
                seeds, steps, ghostsPerCopy);
    std::printf("  one step's scoring (2 ghost copies, 2 simulations): mean %.1f us, worst %.1f us = %.2f%% of the "
                "16.7 ms frame\n",
                meanThink, worstThink, 100 * worstThink / kFrameMicros);
    std::printf("  with the removal of its ghosts before drawing: mean %.1f us, worst %.1f us = %.2f%% of the frame "
                "(target: at most 10%%)\n",
                meanThink + meanExtra, worstFrame, 100 * worstFrame / kFrameMicros);
    std::printf("  (for scale: a whole headless frame of the harness, drawing included: mean %.1f us)\n",
                sumPlainFrame / double(steps));
    std::printf("  its parts, once each on a cold board: a ghost copy %.1f us, a simulation %.1f us, destroying the ghosts %.1f us\n",
                partCreate / seeds, partLogic / seeds, partDestroy / seeds);
    return worstFrame <= 0.1 * kFrameMicros ? 0 : 1;
}
