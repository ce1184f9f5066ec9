/*
 * Turns one effect request into particles. EffectCreate first has EffectSystemsEnsure make or
 * repair the two systems and the table of types, then rewrites the type for the wanted kind and
 * size and spawns from it in the caller's colour. Particles hold their type by number, so a later
 * effect that rewrites the same type also changes those still alive. Speeds and lives pass through
 * Effect_SpeedFactor, which is read afresh at each call. The handles are kept in file-level
 * variables, and the particle module resets or forgets them when it empties its tables.
 */
#include "world/Particle_Effects.h"

#include <cmath>

#include "core/Common_Random.h"
#include "core/FrameTimer.h"
#include "core/Game_Header.h"
#include "world/Particle_Main.h"
#include "world/Room_Class.h"
#include "world/RunState.h"

namespace {

// -1 is no valid slot, so ParticleSystem_Exists fails on it and the first effect makes both
// systems.
int32_t g_EffectBelow = -1, g_EffectAbove = -1;
// Handles from ParticleType_Create, which need not be consecutive because freed slots are filled
// first. The zeros mean nothing until g_EffectTypesMade is set, as 0 could be a type of the game's
// own.
int32_t g_EffectTypes[kEffectTypeCount] = {};
bool g_EffectTypesMade = false;

// First type of each kind in the table (explosion: outer and core per size).
enum : int32_t {
    // A recipe adds the size index to its first number: a large ring is 6 + 2 = 8, just below the
    // first ellipse at 9. An explosion takes two per size (0 to 5), while rain and snow have one
    // type for all sizes.
    kFirstExplosion = 0, kFirstRing = 6, kFirstEllipse = 9, kFirstFirework = 12, kFirstSmoke = 15,
    kFirstSmokeUp = 18, kFirstStar = 21, kFirstSpark = 24, kFirstFlare = 27, kFirstCloud = 30, kRainType = 33,
    kSnowType = 34,
};

// Each recipe sets only what it lists; the rest keeps what the type held.
struct EffectType {
    // Points at the type itself, which the type table holds by unique_ptr, so it stays valid when
    // the table grows but not when the type is destroyed.
    CParticleType* t;
    float f;
    // Dropping the sprite matters because the game can reach these type numbers and may have given
    // one a sprite.
    EffectType& Shape(int32_t shape) {
        t->shape = shape;
        t->sprite = -1;
        return *this;
    }
    // Only the increase is per step and so takes the factor; the starting sizes are the same at
    // any speed.
    EffectType& Size(float min, float max, float increase) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncrease = increase * f;
        return *this;
    }
    EffectType& Scale(float x, float y) {
        t->xscale = x;
        t->yscale = y;
        return *this;
    }
    EffectType& Orientation(float min, float max) {
        t->orientationMin = min;
        t->orientationMax = max;
        return *this;
    }
    EffectType& Direction(float min, float max) {
        t->directionMin = min;
        t->directionMax = max;
        return *this;
    }
    EffectType& Speed(float min, float max, float increase) {
        t->speedMin = min * f;
        t->speedMax = max * f;
        t->speedIncrease = increase * f;
        return *this;
    }
    // The middle value is the mean, so the two-part fade becomes one straight line: Alpha(0.6, 0)
    // stores 0.6, 0.3 and 0.
    EffectType& Alpha(float a, float b) {
        t->alpha1 = a;
        t->alpha2 = static_cast<float>((static_cast<double>(a) + b) * 0.5);
        t->alpha3 = b;
        return *this;
    }
    EffectType& Alpha(float a) { return Alpha3(a, a, a); }
    EffectType& Alpha3(float a, float b, float c) {
        t->alpha1 = a;
        t->alpha2 = b;
        t->alpha3 = c;
        return *this;
    }
    // Lives in steps at 30 frames per second, stretched by the factor.
    EffectType& Life(float min, float max) {
        // Dividing makes up for the smaller steps: 10 steps at factor 0.5 become 20. The factor is
        // above 0 and at most 1, so this cannot divide by zero.
        t->lifeMin = static_cast<int32_t>(std::lround(min / f));
        t->lifeMax = static_cast<int32_t>(std::lround(max / f));
        return *this;
    }
};

// Anything but 0 and 2 counts as medium, so the answer stays within the three-entry tables of the
// recipes; 7 and -1 both give 1.
int32_t EffectSizeIndex(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// Without a running room both measures are 0, which gives rain and snow a life of 0 steps.
float EffectRoomWidth() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->width) : 0.0f; }
float EffectRoomHeight() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->height) : 0.0f; }

}  // namespace

// Both rates must be above 30, otherwise the factor is 1 and slow games are not speeded up. With r
// and m at 60 the ratio is 1, below 1.2, and the answer is 30 / 60 = 0.5. With r at 60 but m at 40
// the ratio is 1.5, so m decides: 30 / 40 = 0.75.
float Effect_SpeedFactor() {
    double r = g_NewerLayout ? static_cast<double>(static_cast<int32_t>(g_GameSpeedTimer.GetFps()))
                             : (g_RunRoom != nullptr ? g_RunRoom->speed : 0);
    const double m = g_FramesPerSecond;
    if (r > 30.0 && m > 30.0) return static_cast<float>(r / m < 1.2 ? 30.0 / r : 30.0 / m);
    return 1.0f;
}

int32_t Effect_BelowSystem() { return g_EffectBelow; }
int32_t Effect_AboveSystem() { return g_EffectAbove; }
int32_t Effect_Type(int32_t index) {
    // The flag is tested as well as the range, because stale handles stay in the array after
    // Effect_ForgetTypes.
    return g_EffectTypesMade && index >= 0 && index < kEffectTypeCount ? g_EffectTypes[index] : -1;
}
// Destroys nothing: the flag alone makes the next EffectSystemsEnsure fill the array with new
// handles.
void Effect_ForgetTypes() { g_EffectTypesMade = false; }
void Effect_Reset() {
    g_EffectBelow = g_EffectAbove = -1;
    g_EffectTypesMade = false;
}

void EffectSystemsEnsure() {
    // Asks the particle module instead of trusting the handle, since the game can destroy these
    // systems by number.
    if (!ParticleSystem_Exists(g_EffectBelow)) {
        g_EffectBelow = ParticleSystem_Create();
        ParticleSystem_Depth(g_EffectBelow, g_NewerLayout ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(g_EffectAbove)) {
        g_EffectAbove = ParticleSystem_Create();
        ParticleSystem_Depth(g_EffectAbove, -100000.0f);
    }
    if (!g_EffectTypesMade) {
        for (int32_t& type : g_EffectTypes) type = ParticleType_Create();
        g_EffectTypesMade = true;
    }
    // The types are the game's numbers too: one it destroyed (part_type_destroy of that number) is
    // made again, so no recipe meets a type that is gone.
    for (int32_t& type : g_EffectTypes)
        if (!ParticleType_Exists(type)) type = ParticleType_Create();
}

// Before the first effect both handles are -1, which Particle_ClearAll ignores. The systems and
// types stay for the next effect.
void EffectClear() {
    Particle_ClearAll(g_EffectBelow);
    Particle_ClearAll(g_EffectAbove);
}

void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    // Has to come first: the recipes use what ParticleType_Get returns without testing it for
    // null.
    EffectSystemsEnsure();
    const int32_t ps = below ? g_EffectBelow : g_EffectAbove;
    const int32_t s = EffectSizeIndex(size);
    const float f = Effect_SpeedFactor();
    auto type = [&](int32_t index) { return EffectType{ParticleType_Get(g_EffectTypes[index]), f}; };
    auto make = [&](int32_t index, float px, float py, int32_t c, int32_t n) {
        Particle_CreateColour(ps, px, py, g_EffectTypes[index], c, n);
    };
    switch (kind) {
    case kEffectExplosion: {
        static constexpr float S[] = {0.1f, 0.3f, 0.4f}, a[] = {0.05f, 0.1f, 0.2f}, b[] = {0.1f, 0.2f, 0.4f},
                               v[] = {2, 4, 7}, d[] = {0.1f, 0.18f, 0.2f}, L1[] = {10, 12, 15}, L2[] = {15, 17, 20};
        const int32_t outer = kFirstExplosion + 2 * s, core = outer + 1;
        // The negative increase slows the burst: at factor 1 a large one starts at speed 7 and
        // loses 0.2 a step, so it is down to 3 after 20 steps.
        type(outer).Shape(10).Size(S[s], S[s], a[s]).Orientation(0, 360).Direction(0, 360).Speed(v[s], v[s], -d[s])
            .Alpha(0.6f, 0.0f).Life(L1[s], L2[s]);
        make(outer, x, y, colour, 20);
        // One black particle in the middle, growing twice as fast as the outer ones. Both ends of
        // its life are L2, so it lasts at least as long as they do.
        type(core).Shape(10).Size(S[s], S[s], b[s]).Orientation(0, 360).Alpha(0.8f, 0.0f).Life(L2[s], L2[s]);
        make(core, x, y, 0, 1);
        break;
    }
    case kEffectRing:
    case kEffectEllipse: {
        static constexpr float ringA[] = {0.15f, 0.25f, 0.4f}, ellipseA[] = {0.2f, 0.35f, 0.6f},
                               L1[] = {10, 13, 18}, L2[] = {12, 15, 20};
        const bool ring = kind == kEffectRing;
        const int32_t index = (ring ? kFirstRing : kFirstEllipse) + s;
        EffectType t = type(index);
        // Starts at size 0 and only grows: a large ring at factor 1 gains 0.4 a step and is about
        // 7 across its size scale after 18 steps.
        t.Shape(6).Size(0, 0, ring ? ringA[s] : ellipseA[s]).Alpha(1.0f, 0.0f).Life(L1[s], L2[s]);
        if (!ring) t.Scale(1.0f, 0.5f);
        make(index, x, y, colour, 1);
        break;
    }
    case kEffectFirework: {
        static constexpr float M[] = {3, 6, 8}, g[] = {0.1f, 0.15f, 0.17f}, L1[] = {15, 20, 30}, L2[] = {25, 30, 40};
        static constexpr int32_t N[] = {75, 150, 250};
        const int32_t index = kFirstFirework + 1;  // every size uses the second firework type
        EffectType t = type(index);
        t.Shape(8).Size(0.1f, 0.2f, 0).Direction(0, 360).Alpha(1.0f, 0.4f).Life(L1[s], L2[s]);
        // Written directly, as Speed would also overwrite speedIncrease.
        t.t->speedMin = 0.5f * f;
        t.t->speedMax = M[s] * f;
        t.t->gravityAmount = g[s] * f;
        // 270 is down the screen, since PartMove subtracts the sine from y.
        t.t->gravityDirection = 270;
        make(index, x, y, colour, N[s]);
        break;
    }
    case kEffectSmoke:
    case kEffectSmokeUp: {
        static constexpr float S1[] = {0.2f, 0.4f, 0.4f}, S2[] = {0.4f, 0.7f, 1.0f}, L[] = {25, 30, 50},
                               V1[] = {3, 5, 6}, V2[] = {4, 6, 7};
        static constexpr int32_t N[] = {6, 11, 16}, h[] = {5, 15, 30};
        const bool up = kind == kEffectSmokeUp;
        const int32_t index = (up ? kFirstSmokeUp : kFirstSmoke) + s;
        EffectType t = type(index);
        t.Shape(10).Size(S1[s], S2[s], -0.01f).Alpha(0.4f, 0.0f).Life(L[s], L[s]);
        if (up) {
            t.Direction(90, 90);
            t.t->speedMin = V1[s] * f;
            t.t->speedMax = V2[s] * f;
        }
        for (int32_t n = 0; n < N[s]; ++n) {
            // Each puff lies within h of the given point on both axes, h being 5 for the small
            // size. The vertical offset is drawn first; swapping the draws changes the picture a
            // given random sequence yields.
            const int32_t j = static_cast<int32_t>(Random_Int(2 * h[s]));
            const int32_t i = static_cast<int32_t>(Random_Int(2 * h[s]));
            make(index, x - h[s] + i, y - h[s] + j, colour, 1);
        }
        break;
    }
    case kEffectStar:
    case kEffectSpark:
    case kEffectFlare: {
        static constexpr float starS1[] = {0.4f, 0.75f, 1.2f}, starS2[] = {0.3f, 0.75f, 1.2f},
                               S[] = {0.4f, 0.75f, 1.2f}, d[] = {0.02f, 0.03f, 0.04f}, L[] = {20, 25, 30};
        const int32_t first = kind == kEffectStar ? kFirstStar : kind == kEffectSpark ? kFirstSpark : kFirstFlare;
        const int32_t shape = kind == kEffectStar ? 4 : kind == kEffectSpark ? 9 : 8;
        const float min = kind == kEffectStar ? starS1[s] : S[s], max = kind == kEffectStar ? starS2[s] : S[s];
        // Shrinks to nothing just as the life ends: large is 1.2 - 0.04 * 30 = 0, medium 0.75 -
        // 0.03 * 25 = 0. The factor cancels out, as it scales the decrease and divides the life.
        type(first + s).Shape(shape).Size(min, max, -d[s]).Orientation(0, 360).Life(L[s], L[s]);
        make(first + s, x, y, colour, 1);
        break;
    }
    case kEffectCloud: {
        static constexpr float S[] = {2, 4, 8};
        // Alpha 0, 0.3, 0 fades the cloud in for half its life and out for the rest.
        type(kFirstCloud + s).Shape(10).Scale(1.0f, 0.5f).Size(S[s], S[s], 0).Alpha3(0, 0.3f, 0);
        // Set without Life, so a cloud lasts 100 steps whatever the factor is.
        ParticleType_Get(g_EffectTypes[kFirstCloud + s])->lifeMin = 100;
        ParticleType_Get(g_EffectTypes[kFirstCloud + s])->lifeMax = 100;
        make(kFirstCloud + s, x, y, colour, 1);
        break;
    }
    case kEffectRain:
    case kEffectSnow: {
        static constexpr int32_t rainN[] = {2, 5, 9}, snowN[] = {1, 3, 7};
        const bool rain = kind == kEffectRain;
        const int32_t index = rain ? kRainType : kSnowType;
        EffectType t = type(index);
        if (rain) {
            t.Shape(3).Size(0.2f, 0.3f, 0).Direction(260, 260).Alpha(0.4f).Orientation(0, 0);
            t.t->speedMin = t.t->speedMax = 7.0f * f;
            t.t->orientationRelative = true;
        } else {
            t.Shape(13).Size(0.1f, 0.25f, 0).Orientation(0, 360).Direction(240, 300).Alpha(0.6f);
            t.t->speedMin = 2.5f * f;
            t.t->speedMax = 3.0f * f;
            t.t->directionWiggle = 20;
        }
        // Life follows the room height so that a particle can cross it: at height 480 and factor
        // 1, rain lives 96 steps at speed 7, about 670 pixels. The factor leaves that distance
        // unchanged.
        const int32_t life = static_cast<int32_t>(std::lround(EffectRoomHeight() * (rain ? 0.2 : 0.5) / f));
        t.t->lifeMin = t.t->lifeMax = life;
        const int32_t n = rain ? rainN[s] : snowN[s];
        for (int32_t k = 0; k < n; ++k) {
            const double j = Random_Fraction(1.0);
            const double i = Random_Fraction(1.0);
            // Spread over 1.2 room widths, ignoring the caller's x and y. At width 640 rain starts
            // between 0 and 768, as its direction of 260 drifts left, and snow between -60 and
            // 708. The heights, -30 to -10, lie above the room.
            const float px = static_cast<float>(i * 1.2 * EffectRoomWidth() - (rain ? 0.0 : 60.0));
            make(index, px, static_cast<float>(j * 20.0 - 30.0), colour, 1);
        }
        break;
    }
    default: break;
    }
}
