/*
 * Joins the binding lists of the board pieces into one table that the caller sees as a single
 * span.
 */
#include <vector>

#include "game/board_pieces/Pieces_Bindings.h"

namespace game {

std::span<const Binding> BoardPiecesBindings() {
    // Built on the first call and kept from then on; the returned span points into this vector, so
    // it must stay static and unchanged.
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {ArrowBindings(), BlackArrowPieceBindings(), StoneBlockBindings(),
                                              TopMetalBlockBindings(), BonusTileBindings(), BallCreatorBindings(),
                                              StandardTileBindings(), BallBindings(), BallStepBindings(),
                                              BlockedBallBindings(), EndMoveFlashBindings(), PowerBonusBindings(),
                                              TeleportPieceBindings(), LookAndFlareBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
