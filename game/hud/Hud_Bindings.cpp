/*
 * Joins the binding lists of six HUD parts into one vector, built on the first call and kept from
 * then on so the returned span stays valid, and looks up captions in the language map.
 */
#include <vector>

#include "game/hud/Hud_Code.h"

namespace game {

ksl::Value Hud_LangText(ksl::Frame& f, const char* key) {
    return f.Call(ksl::Fn::ds_map_find_value, {ksl::Value::Of(f.Global(ksl::G::lang_ds_map)), key});
}

std::span<const Binding> HudBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {HudDisplayBindings(), PowerBarBindings(), PauseMenuBindings(),
                                              PauseButtonBindings(), GameButtonBindings(), TouchButtonBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
