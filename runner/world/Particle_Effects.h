// The ready-made effects (effect_create_below / _above): two particle systems
// and 35 particle types made on first use and set up again at every call.
#pragma once

#include <cstdint>

// Effect kinds (ef_explosion .. ef_snow) and sizes.
enum : int32_t {
    kEffectExplosion = 0, kEffectRing, kEffectEllipse, kEffectFirework, kEffectSmoke, kEffectSmokeUp,
    kEffectStar, kEffectSpark, kEffectFlare, kEffectCloud, kEffectRain, kEffectSnow,
};
constexpr int32_t kEffectTypeCount = 35;

void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes every particle of both systems.
void EffectClear();
// Makes the systems (when missing) and the types (when not made yet).
void EffectSystemsEnsure();
// Speeds, increases and gravities of the effects are multiplied by this so
// that effects run as fast in real time as at 30 frames per second.
float Effect_SpeedFactor();
// The two systems (-1 before the first effect) and the types' handles.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_Type(int32_t index);
// The type table was emptied: the next effect makes its types again.
void Effect_ForgetTypes();
// Back to the state before any effect (start-up, tests).
void Effect_Reset();
