// Questions about one cell, asked by the board scripts with the match controller as self (its
// one-cell mask makes each place test a test of exactly one cell), by the controller while balls
// fall, and by the cell-sized pieces for their shadow.
#include "game/board/Board_Code.h"
#include "game/board/Board_Rules.h"

namespace game {

namespace {
constinit ksl::Code kCellEmpty{"ksl_Script_script_check_if_cell_empty"};
constinit ksl::Code kColumnForObject{"ksl_Script_script_check_column_for_object"};
constinit ksl::Code kUnblocked{"ksl_Script_script_gamespace_unblocked"};
constinit ksl::Code kShadow{"ksl_Script_script_define_shadow_tile_sprite"};

using board::Offset;
using board::PieceAt;
using ksl::V;
}  // namespace

// 1 when the cell may take a piece of an arrow figure: nothing cell-sized on it, no arrow beside
// it in its row, no grill cell on it and no teleport right above it.
void script_check_if_cell_empty(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                                TypedValue** args) {
    ksl::Frame f(kCellEmpty, self, other);
    f.Line(1);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    const bool empty = ksl::PositionEmpty(f, x, y) && !PieceAt(f, x, y, Offset{-1, 0}, ksl::obj_arrow) &&
                       !PieceAt(f, x, y, Offset{+1, 0}, ksl::obj_arrow) &&
                       !PieceAt(f, x, y, Offset{0, 0}, ksl::obj_grill_cell) &&
                       !PieceAt(f, x, y, Offset{0, -1}, ksl::obj_teleport);
    ksl::Set(*result, empty ? 1 : 0);
}

// 1 when an instance of the object stands on any of rows 2 to 15 of the column.
void script_check_column_for_object(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                                    TypedValue** args) {
    ksl::Frame f(kColumnForObject, self, other);
    f.Line(1);
    const double x = 224 + board::kCell * ksl::Argument(argc, args, 0).Real();
    const int32_t object = static_cast<int32_t>(ksl::Argument(argc, args, 1).Real());
    double found = 0;
    f.Line(2);
    for (int32_t k = 0; k <= 13; ++k)  // every pass runs, as the script always makes all fourteen
        if (ksl::PlaceMeeting(f, x, 224 + board::kCell * k, object)) found = 1;
    ksl::Set(*result, found);
}

// 1 when a falling ball may enter the cell: no arrow, stone block or ball on it.
void script_gamespace_unblocked(CInstance* self, CInstance* other, TypedValue* result, int32_t argc,
                                TypedValue** args) {
    ksl::Frame f(kUnblocked, self, other);
    f.Line(1);
    const double x = ksl::Argument(argc, args, 0).Real(), y = ksl::Argument(argc, args, 1).Real();
    double free = 1;
    for (int32_t object : {ksl::obj_arrow, ksl::obj_block, ksl::obj_ball_main})
        if (ksl::PlaceMeeting(f, x, y, object)) {
            free = 0;
            break;
        }
    ksl::Set(*result, free);
}

// The shadow of a cell-sized piece: its own at the left and right edges of the board.
void script_define_shadow_tile_sprite(CInstance* self, CInstance* other, TypedValue* result, int32_t,
                                      TypedValue**) {
    ksl::Frame f(kShadow, self, other);
    f.Line(1);
    const ksl::Value x = f.Get(V::x);
    double sprite = ksl::spr_tile_shadow;
    if (ksl::Equal(x.v, 224)) sprite = ksl::spr_tile_shadow_left;
    else if (ksl::Equal(x.v, 1848)) sprite = ksl::spr_tile_shadow_right;
    ksl::Set(*result, sprite);
}

std::span<const Binding> CellQueryBindings() {
    static const Binding bindings[] = {
        Script(kCellEmpty, script_check_if_cell_empty), Script(kColumnForObject, script_check_column_for_object),
        Script(kUnblocked, script_gamespace_unblocked), Script(kShadow, script_define_shadow_tile_sprite)};
    return bindings;
}

}  // namespace game
