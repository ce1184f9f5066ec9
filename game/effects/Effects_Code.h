// The effect scripts and objects: particle families, the sound and music scripts, and the objects
// that circle, burst and spray with them. One binding list per file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "game/GameCode_Rows.h"
#include "game/ksl/Ksl_World.h"

// The parameters of a script written here (self, other, result, argument count, arguments).
#define EFFECT_SCRIPT_ARGS \
    CInstance *self, CInstance *other, TypedValue *, [[maybe_unused]] int32_t argc, [[maybe_unused]] TypedValue **args

namespace game {

std::span<const Binding> ParticleWinnerExplodeBindings();
std::span<const Binding> ParticleBoardBindings();
std::span<const Binding> ParticleMegaRunningBindings();
std::span<const Binding> SoundScriptBindings();
std::span<const Binding> EffectObjectBindings();
std::span<const Binding> BoardMarkBindings();
std::span<const Binding> ScorePopupBindings();

namespace effects {

// The frame factor and the room-speed factor as the particle scripts read them.
double Delta(ksl::Frame& f);
double Rsm(ksl::Frame& f);

// A particle built-in called with handles and numbers.
inline ksl::Value Part(ksl::Frame& f, ksl::Fn function, std::initializer_list<ksl::Value> arguments) {
    return f.Call(function, arguments);
}
// The handle held in a global or in one of self's variables.
inline ksl::Value Held(ksl::Frame& f, ksl::G global) { return ksl::Value::Of(f.Global(global)); }
inline ksl::Value Held(ksl::Frame& f, ksl::I variable) { return ksl::Value::Of(f.Self(variable)); }

// part_type_sprite with a sprite that is neither animated, stretched nor given a random frame.
void StillSprite(ksl::Frame& f, const ksl::Value& type, double sprite);

// One setting of a particle type: a part_type_ built-in and the values it takes after the type.
struct TypeSetting {
    ksl::Fn call;
    std::initializer_list<ksl::Value> values;
};
// A particle type's definition: its still sprite, then its settings, one call each in the order
// of the rows.
void DefineType(ksl::Frame& f, const ksl::Value& type, double sprite, std::initializer_list<TypeSetting> settings);

// The destroy kind of the emitter objects: once the system holds no particle the instance goes,
// otherwise alarm 0 tries again at the next step.
void DestroyWhenEmpty(ksl::Frame& f, const ksl::Value& system);

// The cleaner kind: the types, then the system.
void FreeTypesAndSystem(ksl::Frame& f, std::initializer_list<ksl::Value> types, const ksl::Value& system);

}  // namespace effects
}  // namespace game
