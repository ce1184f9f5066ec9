/*
 * Deals boards by running the game's own board scripts in a test harness, then checks the finished
 * board piece by piece. StartMatch enters the game room and empties it; DealFirstBoard fills it
 * for an opening round, and DealNextRound acts out a played round on the standing board before
 * dealing the next. Both deals return the lowest id a pattern arrow can have, which BoardFaults
 * needs to tell those arrows from older ones. Settings and counts pass between the steps through
 * the game's global variables, so StartMatch has to come first.
 */
#include "BoardDeal.h"
#include "BoardCells.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "game/ksl/Ksl_Assets.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/Run_Commands.h"
#include "world/RunState.h"

namespace game_test {
namespace {

CInstance* Controller(const GameHarness& game) { return game.Instance("obj_main_control"); }

double G(const GameHarness& game, const char* name) { return game.Global(name).Real(); }

// Runs a script with the controller as the calling instance and drops its result; the deals read
// what it did from globals and instances.
void Script(GameHarness& game, const char* name, std::initializer_list<ksl::Value> arguments = {}) {
    game.CallScript(name, Controller(game), arguments);
}

// The upper bound is included: n = 1 gives 0 or 1, and a list's size less one gives a valid index.
double IRandom(GameHarness& game, double n) { return game.Call("irandom", {n}).Real(); }

// Every live instance of exactly these objects.
std::vector<CInstance*> All(const GameHarness& game, std::initializer_list<const char*> objects) {
    // The list is complete before a caller sees it, so callers can destroy instances while walking
    // it.
    std::vector<CInstance*> found;
    for (const char* object : objects)
        for (int32_t n = 0;; ++n) {
            CInstance* instance = game.Instance(object, n);
            if (instance == nullptr) break;
            found.push_back(instance);
        }
    return found;
}

// Ids grow with every instance made: arrows made from now on have ids above every arrow standing.
int32_t NextId(const GameHarness& game) {
    // With arrows 40 and 57 standing this gives 58; with none it gives 0, and every arrow then
    // counts as made later.
    int32_t next = 0;
    for (CInstance* arrow : All(game, {"obj_arrow"})) next = std::max(next, arrow->id + 1);
    return next;
}

}  // namespace

// The mode goes into the globals before the room is entered, because the controller deals during
// its set-up; the deals and BoardFaults read it back from there.
void StartMatch(GameHarness& game, DealMode mode) {
    game.SetGlobal("quick_game", mode.quick ? 1 : 0);
    game.SetGlobal("game_balls_mode", mode.full ? "FULL" : "HALF");
    game.GotoRoom(ksl::room_game);
    // The controller's set-up dealt a board already: clear the room down to the controller, so
    // that the deal under test starts from an empty board.
    game.Call("instance_activate_all");
    game.Step();  // the activated creators rejoin the room's list
    for (int32_t i = 0; i < g_RunRoom->active.count; ++i) {
        CInstance* instance = InstanceList_At(g_RunRoom->active, i);
        if (instance != Controller(game) && !instance->persistent) Command_DestroyInstance(instance);
    }
    // What the match's reset gives the board scripts.
    game.SetGlobal("half_balls_order", IRandom(game, 1));
    // DealFirstBoard takes total_arrows off its arrow budget, so a count left from the cleared
    // board would make the new one too sparse.
    for (const char* name : {"total_arrows", "turns_blue", "turns_red", "arrows_destroyed", "arrows_destroyed_variable"})
        game.SetGlobal(name, 0);
}

// Black and pink counts stay 0 outside a quick game, and the scripts that place them are then not
// run. The black arrows are drawn early, though placed last, because the pattern budget has to
// leave room for them.
int32_t DealFirstBoard(GameHarness& game) {
    const bool half = game.Global("game_balls_mode").Text() == "HALF";
    const bool quick = G(game, "quick_game") != 0;
    Script(game, "script_deploy_ball_creators");
    if (half) Script(game, "script_deploy_half_game_top_blocks");
    double black = 0, pink = 0;
    if (quick) {
        black = half ? G(game, "num_black_arrows_quickgame_min_half_game") +
                           IRandom(game, G(game, "num_black_arrows_quickgame_rnd_half_game"))
                     : G(game, "num_black_arrows_quickgame_min") + IRandom(game, G(game, "num_black_arrows_quickgame_rnd"));
        pink = G(game, "num_pink_arrows_quickgame_min") + IRandom(game, G(game, "num_pink_arrows_quickgame_rnd"));
    }
    // A draw from 0 to max - min, shifted by min, so both limits can come up: limits 2 and 5 give
    // 2 to 5.
    const double figures = IRandom(game, G(game, "num_arrow_figures_max") - G(game, "num_arrow_figures_min")) +
                           G(game, "num_arrow_figures_min");
    Script(game, "script_deploy_arrows_figure", {figures});
    Script(game, "script_deploy_arrows_figure_small",
           {quick ? G(game, "num_arrow_figures_small") : IRandom(game, G(game, "num_arrow_figures_small"))});
    // Taken between the figures and the patterns: figure arrows fall below this id and are exempt
    // from the line shape check, while pattern arrows fall on or above it.
    const int32_t patternFirst = NextId(game);
    // What is left of num_arrows is shared by two scripts that get the same rounded half. A budget
    // of 60 asks for 30 and 30; 59 rounds 29.5 once, so the two requests together miss the budget
    // by one.
    const double budget = G(game, "num_arrows") - (G(game, "total_arrows") + black);
    const double half_budget = game.Call("round", {budget * 0.5}).Real();
    Script(game, "script_deploy_arrows_ext_pattern", {half_budget});
    Script(game, "script_deploy_arrows_pattern", {half_budget});
    Script(game, "script_deploy_gray_blocks_ext", {G(game, "num_blocks")});
    Script(game, "script_deploy_bonuses_ext", {G(game, "num_bonuses")});
    Script(game, "script_deploy_teleport_ext", {G(game, "num_teleports")});
    if (quick) {
        Script(game, "script_arrows_to_pink_ext", {pink, 1});
        Script(game, "script_arrows_to_pink", {G(game, "num_pink_arrows_quickgame_add"), 1});
        Script(game, "script_deploy_black_arrows_pattern", {black});
    }
    return patternFirst;
}

// Needs a board already dealt. Only levels 2 and 3 change the deal: 2 turns num_pink_arrows arrows
// pink, 3 adds black arrows and asks for as many pink ones as were blown up.
int32_t DealNextRound(GameHarness& game, int32_t level) {
    // The round played: a few arrows and black arrows blown up (a powered ball leaves a grill cell
    // where some stood), then the stone blocks and the top row cleared.
    double destroyed = 0, destroyedPink = 0;
    for (const char* object : {"obj_arrow", "obj_arrow_black"}) {
        std::vector<CInstance*> pieces = All(game, {object});
        // Up to 12 of each kind go, fewer when the board runs out. Each pick leaves the list, so
        // no piece is destroyed or counted twice.
        const double count = IRandom(game, 12);
        for (double k = 0; k < count && !pieces.empty(); ++k) {
            const size_t at = static_cast<size_t>(IRandom(game, double(pieces.size() - 1)));
            CInstance* piece = pieces[at];
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at));
            ++destroyed;
            // Black arrows count towards destroyed but not towards destroyedPink. The variable and
            // the position are read while the piece still exists.
            if (std::string(object) == "obj_arrow" && game.Get(piece, "arrow_variable").Real() == 1) ++destroyedPink;
            if (IRandom(game, 1) == 1) Command_CreateInstance(Object_Find("obj_grill_cell"), piece->x, piece->y);
            Command_DestroyInstance(piece);
        }
    }
    for (CInstance* piece : All(game, {"obj_block", "obj_ball_creator_blue", "obj_ball_creator_red"}))
        Command_DestroyInstance(piece);
    game.SetGlobal("arrows_destroyed", destroyed);
    game.SetGlobal("arrows_destroyed_variable", destroyedPink);
    // BoardFaults compares both counts with the creators of one deal, so they start again from 0.
    game.SetGlobal("turns_blue", 0);
    game.SetGlobal("turns_red", 0);
    // Between rounds of a HALF game the top row's halves change places (the old blocks fade away).
    if (game.Global("game_balls_mode").Text() == "HALF") {
        for (CInstance* block : All(game, {"obj_top_metal_block"})) Command_DestroyInstance(block);
        Script(game, "script_change_half_game_creator_positions");
        Script(game, "script_deploy_half_game_top_blocks");
    }
    // The next board, in the controller's order.
    game.SetGlobal("total_arrows", 0);
    // Surviving arrows keep their ids, so this has to be read after the destruction and before the
    // pattern script adds arrows.
    const int32_t patternFirst = NextId(game);
    // Asks for as many arrows as were blown up, black ones included; the count is cleared only
    // once the script has had it.
    Script(game, "script_deploy_arrows_pattern", {game.Global("arrows_destroyed")});
    game.SetGlobal("arrows_destroyed", 0);
    if (level == 3) Script(game, "script_deploy_black_arrows_pattern", {game.Global("num_black_arrows")});
    Script(game, "script_deploy_gray_blocks_ext", {game.Global("num_blocks")});
    Script(game, "script_change_random_arrow_directions");
    Script(game, "script_deploy_ball_creators");
    if (level == 2) Script(game, "script_arrows_to_pink_ext", {game.Global("num_pink_arrows"), 0});
    if (level == 3) {
        Script(game, "script_arrows_to_pink_ext", {game.Global("arrows_destroyed_variable"), 0});
        game.SetGlobal("arrows_destroyed_variable", 0);
    }
    return patternFirst;
}

// Returns one line for each fault, and an empty string for a sound board. patternFirstId has to be
// the value returned by the deal that made this board.
std::string BoardFaults(const GameHarness& game, int32_t patternFirstId) {
    std::string faults;
    auto fault = [&](const std::string& what, const CInstance* at) {
        faults += what + " at column " + std::to_string(BoardColumn(at)) + ", row " + std::to_string(BoardRow(at)) +
                  "\n";
    };
    // Arrows by cell, with their ids.
    std::map<std::pair<int32_t, int32_t>, int32_t> arrows;
    for (CInstance* arrow : All(game, {"obj_arrow"})) arrows[{BoardColumn(arrow), BoardRow(arrow)}] = arrow->id;
    // Whether an arrow with an id below the given one stands in the cell; cells off the board are
    // simply not found.
    auto arrowAt = [&](int32_t c, int32_t r, int32_t before) {
        auto found = arrows.find({c, r});
        return found != arrows.end() && found->second < before;
    };
    for (const auto& [cell, id] : arrows) {
        // Looking only to the right reports each pair once, at its left arrow. This holds for
        // every arrow, whatever its age.
        if (arrows.count({cell.first + 1, cell.second}))
            faults += "two arrows side by side at column " + std::to_string(cell.first) + ", row " +
                      std::to_string(cell.second) + "\n";
        if (id < patternFirstId) continue;
        // A pattern arrow never completed a line shape of arrows that stood before it.
        static const int32_t kShapes[20][3][2] = {
            {{0, -1}, {0, -2}, {0, -3}},   {{0, -1}, {0, -2}, {0, 1}},    {{0, -1}, {0, 2}, {0, 1}},
            {{0, 1}, {0, 2}, {0, 3}},      {{1, -1}, {2, -2}, {3, -3}},   {{1, -1}, {2, -2}, {-1, 1}},
            {{1, -1}, {-1, 1}, {-2, 2}},   {{-1, 1}, {-2, 2}, {-3, 3}},   {{1, 1}, {2, 2}, {3, 3}},
            {{1, 1}, {2, 2}, {-1, -1}},    {{1, 1}, {-1, -1}, {-2, -2}},  {{-1, -1}, {-2, -2}, {-3, -3}},
            {{1, -1}, {2, 0}, {3, -1}},    {{-1, 1}, {1, 1}, {3, 0}},     {{-2, 0}, {-1, -1}, {1, -1}},
            {{-3, 1}, {-2, 0}, {-1, 1}},   {{1, 1}, {2, 0}, {3, 1}},      {{-1, -1}, {1, -1}, {3, 0}},
            {{-2, 0}, {-1, 1}, {1, 1}},    {{-3, -1}, {-2, 0}, {-1, -1}},
        };
        // Each entry lists the three other cells of a shape, as column and row steps from the
        // arrow. A pattern arrow in row 7 with older ones in rows 6, 5 and 4 of its column is L1.
        // If the one in row 4 is newest instead, L4 reports it from there. The numbers follow the
        // table's order.
        for (int32_t s = 0; s < 20; ++s) {
            bool all = true;
            for (const auto& offset : kShapes[s]) all = all && arrowAt(cell.first + offset[0], cell.second + offset[1], id);
            if (all)
                faults += "line shape L" + std::to_string(s + 1) + " by the arrow at column " +
                          std::to_string(cell.first) + ", row " + std::to_string(cell.second) + "\n";
        }
    }
    std::set<int32_t> teleportColumns;
    for (CInstance* teleport : All(game, {"obj_teleport"})) {
        if (arrows.count({BoardColumn(teleport), BoardRow(teleport) + 1})) fault("an arrow under a teleport", teleport);
        // Teleports outside rows 2 to 15 never enter the set, so they neither count as a first nor
        // as a second.
        if (BoardRow(teleport) >= 2 && BoardRow(teleport) <= 15 &&
            !teleportColumns.insert(BoardColumn(teleport)).second)
            fault("a second teleport in a column", teleport);
    }
    const char* const tiles[] = {"obj_bonus_1", "obj_bonus_2", "obj_bonus_3", "obj_bonus_4", "obj_bonus_5"};
    for (int32_t t = 0; t < 5; ++t)
        for (CInstance* tile : All(game, {tiles[t]})) {
            const int32_t row = BoardRow(tile);
            // Three rows to a band: rows 2 to 4 give 0, 11 to 13 give 3, and every other row gives
            // 4. A tile in row 9 has band 2, so it must be obj_bonus_3 worth 30.
            const int32_t band = row >= 2 && row <= 13 ? (row - 2) / 3 : 4;
            if (band != t || game.Get(tile, "bonus_value").Real() != 10.0 * (t + 1)) fault("a bonus tile of another band", tile);
        }
    for (CInstance* black : All(game, {"obj_arrow_black"}))
        if (BoardColumn(black) < 1 || BoardColumn(black) > 28) fault("a black arrow at the edge", black);
    // The top row: creators of both colours at the centres of their columns, numbered along the row.
    const bool full = game.Global("game_balls_mode").Text() == "FULL";
    const int32_t order = static_cast<int32_t>(game.Global("half_balls_order").Real());
    for (const char* side : {"obj_ball_creator_blue", "obj_ball_creator_red"}) {
        std::vector<CInstance*> creators = All(game, {side});
        if (creators.size() != (full ? 30u : 15u)) faults += std::string(side) + ": " + std::to_string(creators.size()) + "\n";
        std::set<int32_t> columns;
        for (CInstance* creator : creators) {
            // Creators stand on cell centres: 252 is 224 + 28 and 140 is 112 + 28. Rounding finds
            // the nearest column, and the exact comparison below then catches a creator that is
            // slightly off.
            const int32_t c = static_cast<int32_t>(std::lround((creator->x - 252.0) / 56.0));
            columns.insert(c);
            const double number = game.Get(creator, "creator_num").Real();
            // HALF uses every second column, starting at order, and numbers them without gaps:
            // with order 1, column 7 holds number 3. In FULL the number is the column itself.
            const bool placed = creator->y == 140 && creator->x == 252 + 56 * c && (full || c % 2 == order);
            if (!placed || number != (full ? c : (c - order) / 2)) fault(std::string(side) + " misplaced", creator);
        }
        if (columns.size() != creators.size()) faults += std::string(side) + ": two in a column\n";
    }
    if (game.Global("turns_blue").Real() != (full ? 30 : 15) || game.Global("turns_red").Real() != (full ? 30 : 15))
        faults += "turns_blue or turns_red miscounted\n";
    std::vector<CInstance*> metal = All(game, {"obj_top_metal_block"});
    if (metal.size() != (full ? 0u : 15u)) faults += "top metal blocks: " + std::to_string(metal.size()) + "\n";
    // Metal blocks are placed by their corner, hence 112 and not 140, and fill the columns that
    // HALF leaves without creators: the even ones when order is 1.
    for (CInstance* block : metal)
        if (block->y != 112 || BoardColumn(block) % 2 == order)
            fault("a top metal block over a creator's column", block);
    return faults;
}

}  // namespace game_test
