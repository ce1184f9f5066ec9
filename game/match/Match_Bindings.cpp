/*
 * Joins the row lists of the match flow into one table. The first call copies the rows together,
 * and later calls return a view of the same vector.
 */
#include "game/match/Match_Bindings.h"

#include <vector>

namespace game {

std::span<const Binding> MatchBindings() {
    // Static, because the returned span only points into it; a local vector would leave callers
    // with dangling rows.
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {ColourSetBindings(), LanguageFileBindings(), GlobalStartBindings(),
                                              StartUpBindings(), DeltaControlBindings(), ClickControlBindings(),
                                              MouseBindings(), BoardGeometryBindings(), SideBindings(),
                                              SetUpBindings(), MainControlBindings(), BallScoringBindings(),
                                              DisplayObjectBindings(), AdsObjectBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
