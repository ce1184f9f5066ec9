// Dealing boards of the game through its harness: every kind of game (quick or tournament, HALF or
// FULL) for a thousand seeds, rounds one to three, each board checked for its invariants; then the
// time of one FULL tournament first board and the share of it spent in the collision queries
// (place_meeting, position_empty, instance_nearest) that the board scripts ask.
//
//   bench_game_board_deal [seeds] [timed boards] [plain]
//
// seeds 1000 and timed boards 200 by default; "plain" makes the collision walks walk the lists
// themselves instead of their dense runs (the walks as they were), for comparing in one binary.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Function.h"
#include "world/Collision_Boxes.h"
#include "game/BoardDeal.h"
#include "game/GameHarness.h"

namespace {

using Clock = std::chrono::steady_clock;
double g_QuerySeconds = 0;
long g_Queries = 0;

// Each timed query hands the call on to the runner's own built-in of the same name.
template <const char* Name>
void Timed(TypedValue& result, CInstance* self, CInstance* other, int argc, TypedValue* args) {
    static TBuiltinFunction own = nullptr;
    if (own == nullptr)
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const char* name = nullptr;
            TBuiltinFunction function = nullptr;
            Function_GetInfo(i, &name, &function, nullptr, nullptr);
            if (name != nullptr && std::strcmp(name, Name) == 0 && function != &Timed<Name>) own = function;
        }
    const auto start = Clock::now();
    own(result, self, other, argc, args);
    g_QuerySeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_Queries;
}

constexpr char kPlaceMeeting[] = "place_meeting";
constexpr char kPositionEmpty[] = "position_empty";
constexpr char kInstanceNearest[] = "instance_nearest";

}  // namespace

int main(int argc, char** argv) {
    const uint32_t seeds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1000;
    const uint32_t timedDeals = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 200;
    const bool plain = argc > 3 && std::strcmp(argv[3], "plain") == 0;
    CollisionBoxes_SetEnabled(!plain);
    // The timed queries stand in front of the runner's own in the registry.
    Function_Add(kPlaceMeeting, Timed<kPlaceMeeting>, 3, 0);
    Function_Add(kPositionEmpty, Timed<kPositionEmpty>, 2, 0);
    Function_Add(kInstanceNearest, Timed<kInstanceNearest>, 3, 0);

    game_test::GameHarness game;
    if (!game.Start()) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    game.Step();

    const game_test::DealMode modes[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    long faultyBoards = 0;
    const auto sampleStart = Clock::now();
    for (const game_test::DealMode& mode : modes)
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            game.Seed(seed);
            game_test::StartMatch(game, mode);
            int32_t first = game_test::DealFirstBoard(game);
            std::string faults = game_test::BoardFaults(game, first);
            for (int32_t level : {2, 3}) {
                first = game_test::DealNextRound(game, level);
                faults += game_test::BoardFaults(game, first);
            }
            if (!faults.empty()) {
                ++faultyBoards;
                std::printf("%s %s seed %u:\n%s", mode.quick ? "quick" : "tournament", mode.full ? "FULL" : "HALF", seed,
                            faults.c_str());
            }
        }
    const double sampleSeconds = std::chrono::duration<double>(Clock::now() - sampleStart).count();
    std::printf("invariants: %u seeds x 4 kinds of game x 3 rounds = %u boards, %ld matches with a fault (%.1f s)\n",
                seeds, seeds * 12, faultyBoards, sampleSeconds);

    // One FULL tournament first board, timed alone (room entry and checks outside the timing).
    double dealSeconds = 0, querySeconds = 0;
    long queries = 0;
    for (uint32_t seed = 1; seed <= timedDeals; ++seed) {
        game.Seed(seed);
        game_test::StartMatch(game, {false, true});
        g_QuerySeconds = 0;
        g_Queries = 0;
        const auto start = Clock::now();
        game_test::DealFirstBoard(game);
        dealSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        querySeconds += g_QuerySeconds;
        queries += g_Queries;
    }
    std::printf("one FULL tournament board%s: %.2f ms (mean of %u seeds), %ld collision queries, %.0f%% of the time "
                "in them (%.3f us a query)\n",
                plain ? " (plain walks)" : "", 1000 * dealSeconds / timedDeals, timedDeals, queries / timedDeals,
                100 * querySeconds / dealSeconds, 1e6 * querySeconds / static_cast<double>(queries));
    return faultyBoards == 0 ? 0 : 1;
}
