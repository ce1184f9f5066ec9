/*
 * Joins the five binding lists, the selector's first and the computer logic's last, into one
 * vector built on the first call, and returns a view of it.
 */
#include <vector>

#include "game/players/Players_Code.h"

namespace game {

std::span<const Binding> PlayersBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {SelectorBindings(), TouchBindings(), PlayerFigureBindings(),
                                              CpuTurnBindings(), CpuLogicBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
