/*
 * Joins the binding lists of the effect files into one table and holds the helpers their scripts
 * share. The table is built on the first call of EffectsBindings and kept for the rest of the run,
 * so the returned span stays valid. The helpers keep no state of their own: they work through the
 * frame they are given, on handles the caller has already created.
 */
#include <vector>

#include "game/effects/Effects_Code.h"

namespace game {

std::span<const Binding> EffectsBindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> rows;
        for (std::span<const Binding> list : {ParticleWinnerExplodeBindings(), ParticleBoardBindings(),
                                              ParticleMegaRunningBindings(), SoundScriptBindings(),
                                              EffectObjectBindings(), BoardMarkBindings(), ScorePopupBindings()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return all;
}

namespace effects {

using ksl::Fn;

double Delta(ksl::Frame& f) { return ksl::Real(f.Global(ksl::G::delta)); }
double Rsm(ksl::Frame& f) { return ksl::Real(f.Global(ksl::G::RSM)); }

void StillSprite(ksl::Frame& f, const ksl::Value& type, double sprite) {
    f.Call(Fn::part_type_sprite, {type, sprite, 0, 0, 0});
}

void DefineType(ksl::Frame& f, const ksl::Value& type, double sprite, std::initializer_list<TypeSetting> settings) {
    StillSprite(f, type, sprite);
    std::vector<ksl::Value> arguments;
    for (const TypeSetting& setting : settings) {
        // The buffer is reused from row to row. assign cuts it back to the type alone before the
        // row's values follow, so the four values of a size row cannot trail into the two-value
        // scale call after it.
        arguments.assign(1, type);
        arguments.insert(arguments.end(), setting.values.begin(), setting.values.end());
        f.Call(setting.call, std::span<const ksl::Value>(arguments));
    }
}

void DestroyWhenEmpty(ksl::Frame& f, const ksl::Value& system) {
    if (f.Call(Fn::part_particles_count, {system}).Real() == 0)
        ksl::Destroy(f.self);
    else
        f.Set(ksl::V::alarm, 1, 0);
}

void FreeTypesAndSystem(ksl::Frame& f, std::initializer_list<ksl::Value> types, const ksl::Value& system) {
    for (const ksl::Value& type : types) f.Call(Fn::part_type_destroy, {type});
    f.Call(Fn::part_system_destroy, {system});
}

}  // namespace effects
}  // namespace game
