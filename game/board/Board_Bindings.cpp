/*
 * Joins the binding lists of the board scripts into one table, built on the first call and kept in
 * a static, so the returned span stays valid afterwards.
 */
#include <vector>

#include "game/board/Board_Code.h"

namespace game {

std::span<const Binding> BoardBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list :
             {CellQueryBindings(), TopRowBindings(), ArrowFigureBindings(), ArrowScatterBindings(), BlockBindings(),
              TeleportBindings(), BonusBindings(), PinkArrowBindings(), BlackArrowBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
