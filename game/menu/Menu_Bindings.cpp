/*
 * Gathers the binding lists of the menu's buttons and its controller into one static vector on the
 * first call, then returns a span over it.
 */
#include <vector>

#include "game/menu/Menu_Code.h"

namespace game {

std::span<const Binding> MenuBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {TextButtonBindings(), MenuControlBindings(), MenuOptionBindings(),
                                              MenuSettingsExitBindings(), StatsButtonBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
