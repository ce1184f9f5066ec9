/*
 * Looks up texts and numbers in the current language's map, and joins the binding lists of the six
 * front-end screens into one.
 */
#include <vector>

#include "game/screens/Screens_Code.h"

namespace game {

ksl::Value Screens_LangText(ksl::Frame& f, const char* key) {
    return f.Call(ksl::Fn::ds_map_find_value, {ksl::Value::Of(f.Global(ksl::G::lang_ds_map)), key});
}

double Screens_LangNumber(ksl::Frame& f, const char* key) {
    return f.Call(ksl::Fn::real, {Screens_LangText(f, key)}).Real();
}

std::span<const Binding> FrontEndScreenBindings() {
    // Filled on the first call; being static, it keeps the returned span valid.
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {ScrollBaseBindings(), RulesBindings(), CreditsBindings(),
                                              StatsScreenBindings(), IntroBindings(), GameOverBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

}  // namespace game
