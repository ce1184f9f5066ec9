// The board through the harness: the geometry scripts, the cell queries, and whole deals (first
// boards of every kind of game and the boards of rounds two and three) keeping their invariants
// and repeating for a seed.
#include <gtest/gtest.h>

#include <string>

#include "BoardDeal.h"
#include "GameHarness.h"
#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Commands.h"

namespace {

using game_test::DealMode;
using game_test::GameHarness;
using game_test::Game;
using game_test::Make;

// One game serves the suite (each test enters room_game afresh); it ends with the suite, since
// one game runs at a time in a process.
class Board : public game_test::GameSuite {
protected:
    static void SetUpTestSuite() { StartSuiteGame(); }
};

CInstance* Controller() { return Game().Instance("obj_main_control"); }

double Script(const char* name, std::initializer_list<ksl::Value> arguments = {}) {
    return Game().CallScript(name, Controller(), arguments).Real();
}

TEST_F(Board, PositionsMapToCellsAndCellsToCentres) {
    GameHarness& game = Game();
    game_test::StartMatch(game, {false, true});
    ASSERT_NE(Controller(), nullptr);
    EXPECT_EQ(Script("script_ai_check_row", {140}), 0);
    EXPECT_EQ(Script("script_ai_check_row", {167.9}), 0);
    EXPECT_EQ(Script("script_ai_check_row", {168}), 1);
    EXPECT_EQ(Script("script_ai_check_row", {56.1}), 0);  // truncated toward zero
    EXPECT_EQ(Script("script_ai_check_row", {56}), -1);
    EXPECT_EQ(Script("script_get_row_y", {0}), 140);
    EXPECT_EQ(Script("script_get_column_x", {29}), 1876);
    EXPECT_EQ(Script("script_get_column_x", {0.5}), 280);  // a fractional cell gives a fractional place
    // The row and column of self: a piece at a cell's corner and a ball at its centre agree.
    for (double x : {1903.0, 1904.0, 224.0}) {
        CInstance* piece = Make("obj_flag_pink_arrow", x, 168);
        EXPECT_EQ(game.CallScript("script_check_column", piece).Real(), x == 1904.0 ? 30 : x == 224.0 ? 0 : 29) << x;
        EXPECT_EQ(game.CallScript("script_check_row", piece).Real(), 1);
        Command_DestroyInstance(piece);
    }
}

TEST_F(Board, CellQueriesSeeThePiecesByTheirMasks) {
    GameHarness& game = Game();
    game_test::StartMatch(game, {false, true});
    const double x = 224 + 56 * 5, y = 112 + 56 * 6;
    // A grill cell: the corner is free to position_empty, yet no figure piece may go there.
    CInstance* grill = Make("obj_grill_cell", x, y);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 0);
    EXPECT_EQ(Script("script_gamespace_unblocked", {x, y}), 1);
    Command_DestroyInstance(grill);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 1);
    // A ball alone: the figure test looks for no balls, the falling test does.
    CInstance* ball = Make("obj_ball_blue", x + 28, y + 28);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 1);
    EXPECT_EQ(Script("script_gamespace_unblocked", {x, y}), 0);
    Command_DestroyInstance(ball);
    // A black arrow blocks the figure test through the corner, not the falling ball; an arrow beside
    // the cell or a teleport above it refuses the figure.
    CInstance* black = Make("obj_arrow_black", x, y);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 0);
    EXPECT_EQ(Script("script_gamespace_unblocked", {x, y}), 1);
    Command_DestroyInstance(black);
    CInstance* left = Make("obj_arrow", x - 56, y);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 0);
    Command_DestroyInstance(left);
    CInstance* above = Make("obj_teleport", x, y - 56);
    EXPECT_EQ(Script("script_check_if_cell_empty", {x, y}), 0);
    // The column query sees rows 2 to 15 only.
    EXPECT_EQ(Script("script_check_column_for_object", {5, ksl::obj_teleport}), 1);
    Command_DestroyInstance(above);
    CInstance* low = Make("obj_teleport", x, 112 + 56 * 16);
    EXPECT_EQ(Script("script_check_column_for_object", {5, ksl::obj_teleport}), 0);
    Command_DestroyInstance(low);
    // Shadows by column, through the pieces' own Create events.
    const std::pair<double, double> shadows[] = {{224, ksl::spr_tile_shadow_left},
                                                 {1848, ksl::spr_tile_shadow_right},
                                                 {280, ksl::spr_tile_shadow}};
    for (const auto& [at, sprite] : shadows) {
        CInstance* block = Make("obj_block", at, y);
        EXPECT_EQ(game.Get(block, "var_shadow_sprite").Real(), sprite) << at;
        Command_DestroyInstance(block);
    }
}

TEST_F(Board, ThePieceCountsTheDealReadsComeFromTheCreateEvents) {
    GameHarness& game = Game();
    game_test::StartMatch(game, {false, false});
    game.SetGlobal("half_balls_order", 1);
    Script("script_deploy_ball_creators");
    Script("script_deploy_half_game_top_blocks");
    EXPECT_EQ(game.Global("turns_blue").Real(), 15);
    EXPECT_EQ(game.Global("turns_red").Real(), 15);
    EXPECT_EQ(game.DumpBoard().substr(0, 31), "MRMRMRMRMRMRMRMRMRMRMRMRMRMRMR\n");
    Script("script_deploy_arrows_pattern", {2.5});  // a count that is not whole is rounded up
    EXPECT_EQ(game.Global("total_arrows").Real(), 3);
    EXPECT_EQ(game.InstanceCount("obj_arrow"), 3);
    Script("script_deploy_arrows_pattern", {-4});
    EXPECT_EQ(game.InstanceCount("obj_arrow"), 3);
    Script("script_deploy_bonuses", {20});
    const char* const tiles[] = {"obj_bonus_1", "obj_bonus_2", "obj_bonus_3", "obj_bonus_4", "obj_bonus_5"};
    for (int32_t t = 0; t < 5; ++t)
        for (int32_t n = 0; CInstance* tile = game.Instance(tiles[t], n); ++n) {
            EXPECT_EQ(game.Get(tile, "bonus_value").Real(), 10 * (t + 1));
            EXPECT_EQ(game.Get(tile, "bonus_active").Real(), 1);
        }
    // Two toggles give the order back.
    Script("script_change_half_game_creator_positions");
    EXPECT_EQ(game.Global("half_balls_order").Real(), 0);
    Script("script_change_half_game_creator_positions");
    EXPECT_EQ(game.Global("half_balls_order").Real(), 1);
}

TEST_F(Board, ACrowdedBoardEndsEveryScatter) {
    GameHarness& game = Game();
    game_test::StartMatch(game, {false, true});
    // Every deploy cell taken: no scatter can place anything, and each call still returns.
    for (int32_t c = 0; c < 30; ++c)
        for (int32_t r = 2; r <= 15; ++r) Make("obj_block", 224 + 56 * c, 112 + 56 * r);
    for (const char* script : {"script_deploy_arrows_pattern", "script_deploy_arrows_ext_pattern", "script_deploy_arrows",
                               "script_deploy_arrows_ext", "script_deploy_gray_blocks", "script_deploy_gray_blocks_ext",
                               "script_deploy_teleport", "script_deploy_teleport_ext", "script_deploy_bonuses",
                               "script_deploy_bonuses_ext", "script_deploy_black_arrows",
                               "script_deploy_black_arrows_pattern", "script_deploy_arrows_figure",
                               "script_deploy_arrows_figure_small", "script_deploy_arrows_figure_small_at_bottom"})
        Script(script, {5});
    Script("script_deploy_objects", {ksl::obj_powerbonus, 3});
    Script("script_deploy_objects_ext", {ksl::obj_powerbonus, 3});
    Script("script_arrows_to_pink_ext", {3, 1});  // no arrow at all
    Script("script_arrows_to_pink", {3, 1});
    for (const char* object : {"obj_arrow", "obj_arrow_black", "obj_teleport", "obj_bonus_1", "obj_powerbonus"})
        EXPECT_EQ(game.InstanceCount(object), 0) << object;
    EXPECT_EQ(game.InstanceCount("obj_block"), 420);
}

// A fixed sample of seeds in each kind of game, three rounds each; the bench program deals a
// thousand seeds of each.
TEST_F(Board, DealsKeepTheirInvariantsInEveryKindOfGame) {
    GameHarness& game = Game();
    const DealMode modes[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const DealMode& mode : modes)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            game.Seed(seed);
            game_test::StartMatch(game, mode);
            const std::string where = std::string(mode.quick ? "quick " : "tournament ") + (mode.full ? "FULL" : "HALF") +
                                      ", seed " + std::to_string(seed);
            int32_t first = game_test::DealFirstBoard(game);
            EXPECT_EQ(game_test::BoardFaults(game, first), "") << where << ", round 1\n" << game.DumpBoard();
            EXPECT_GE(game.InstanceCount("obj_teleport"), 5) << where;
            EXPECT_EQ(game.InstanceCount("obj_block"), 20) << where;
            if (seed == 1) {
                // The check itself sees a broken board: an arrow put beside another, and a black
                // arrow at the edge.
                CInstance* arrow = game.Instance("obj_arrow", 0);
                CInstance* extra = Make("obj_arrow", arrow->x + 56, arrow->y);
                CInstance* edge = Make("obj_arrow_black", 224, 112 + 56 * 8);
                const std::string faults = game_test::BoardFaults(game, first);
                EXPECT_NE(faults.find("two arrows side by side"), std::string::npos) << faults;
                EXPECT_NE(faults.find("a black arrow at the edge"), std::string::npos) << faults;
                Command_DestroyInstance(extra);
                Command_DestroyInstance(edge);
            }
            for (int32_t level : {2, 3}) {
                first = game_test::DealNextRound(game, level);
                EXPECT_EQ(game_test::BoardFaults(game, first), "")
                    << where << ", round " << level << "\n" << game.DumpBoard();
            }
        }
}

TEST_F(Board, TheSameSeedDealsTheSameBoard) {
    GameHarness& game = Game();
    std::string boards[2];
    for (std::string& board : boards) {
        game.Seed(77);
        game_test::StartMatch(game, {true, false});
        game_test::DealFirstBoard(game);
        board = game.DumpBoard();
        game_test::DealNextRound(game, 2);
        board += game.DumpBoard();
    }
    EXPECT_EQ(boards[0], boards[1]);
    game.Seed(78);
    game_test::StartMatch(game, {true, false});
    game_test::DealFirstBoard(game);
    EXPECT_NE(game.DumpBoard(), boards[0].substr(0, 17 * 31));
    // A quick game's first board holds pink and black arrows; a tournament's has none.
    EXPECT_NE(boards[0].substr(0, 17 * 31).find('a'), std::string::npos);
    EXPECT_NE(boards[0].substr(0, 17 * 31).find('K'), std::string::npos);
}

}  // namespace
