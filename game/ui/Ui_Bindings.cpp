/*
 * Joins the folder's eight binding lists into one vector, in the order named, built on the first
 * call and kept from then on, so the returned span stays valid.
 */
#include <vector>

#include "game/ui/Ui_Code.h"

namespace game {

std::span<const Binding> UiBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {SettingsFileBindings(), TitleBindings(), PauseBindings(),
                                              TextOutlineBindings(), FormatBindings(), BlurBindings(),
                                              BannerLayoutSurfaceBindings(), StatisticsBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
