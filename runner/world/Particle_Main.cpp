/*
 * Keeps the particle types and the particle systems with their emitters, and advances the
 * particles step by step. A handle is a slot number in one of two tables; setters ignore a handle
 * whose slot is empty or out of range. An update ages particles and lets them spawn others, moves
 * the survivors, refreshes size, colour and alpha, and last lets the streaming emitters add new
 * ones. Particles name their type by number and look it up at each step, so changing or destroying
 * a type reaches the living ones. Under the newer layout a system also has an element on a room
 * layer, which must be replaced when its depth changes.
 */
#include "world/Particle_Main.h"

#include <cmath>
#include <memory>

#include "core/Common_Random.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Number_Checked.h"
#include "core/Profiler.h"
#include "world/Particle_Effects.h"
#include "world/Room_Layers.h"
#include "core/Game_Header.h"
#include "world/RunState.h"
#include "gfx/Colour_Convert.h"

namespace {

// An empty slot marks a destroyed type, and its number is given out again. The unique_ptr keeps
// each object at its address while the vector grows, so a pointer or reference to one survives the
// creation of others.
std::vector<std::unique_ptr<CParticleType>> g_Types;
std::vector<std::unique_ptr<CParticleSystem>> g_Systems;

// Single precision pi, as every angle of the module uses it.
constexpr double kPartPi = static_cast<double>(3.1415927f);
constexpr double kPartDegToRad = kPartPi / 180.0;
constexpr float kOneSixth = 1.0f / 6.0f;

double PartFraction() { return Random_Fraction(1.0); }

// Fills the lowest empty slot before growing the table: with 0 and 2 in use the answer is 1. A
// handle kept after its object was destroyed can therefore come to name a newer one.
template <typename T>
int32_t PartFirstFree(std::vector<std::unique_ptr<T>>& table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) {
            table[i] = std::make_unique<T>();
            return static_cast<int32_t>(i);
        }
    table.push_back(std::make_unique<T>());
    return static_cast<int32_t>(table.size() - 1);
}

template <typename T>
T* PartSlot(std::vector<std::unique_ptr<T>>& table, int32_t handle) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (handle < 0 || static_cast<size_t>(handle) >= table.size()) return nullptr;
    // Still null when the slot was emptied, so callers have one test for both cases.
    return table[static_cast<size_t>(handle)].get();
}

// A negative count is a chance of one in -n for one particle.
int32_t PartChance(int32_t n) {
    if (n >= 0) return n;
    // For -4 the fraction is scaled to 0..4 and truncated, which gives 0 for a quarter of the
    // draws. Negating as a double avoids overflow at the lowest integer.
    return static_cast<int32_t>(PartFraction() * -static_cast<double>(n)) == 0 ? 1 : 0;
}

// Triangle wave over `period` steps, -1 up to 1 and back.
float PartWave(int32_t phase, int32_t period) {
    // With a period of 20, phase 0 gives -1, 5 gives 0, 10 gives 1 and 15 is folded back from 3 to
    // 1, giving 0 again.
    float w = static_cast<float>(phase) / (static_cast<float>(period) / 4.0f);
    if (w > 2.0f) w = 4.0f - w;
    return w - 1.0f;
}

int32_t PartChannel(float min, float max) {
    // Truncated and then cut to the low byte, so limits beyond 255 wrap: 256 becomes 0 and 300
    // becomes 44.
    return static_cast<int32_t>(Particle_RandomValue(min, max, kDistrLinear)) & 0xFF;
}

// Runs once at birth, with age 0, and then at every step. From age 1 on only the two and three
// colour modes change anything; in the other modes the colour chosen at birth, or set by
// Particle_CreateColour, stays. The test of life also guards the divisions.
void PartUpdateColour(SParticle& p, const CParticleType& t) {
    if (p.age > 0 && p.life > 0) {
        if (t.colourMode == kColourTwo) {
            float f = static_cast<float>(p.age) / static_cast<float>(p.life);
            if (f > 1.0f) f = 1.0f;
            p.colour = static_cast<int32_t>(Colour_Merge(uint32_t(t.colour[0]), uint32_t(t.colour[1]), f));
        } else if (t.colourMode == kColourThree) {
            // Runs from 0 to 2 over the life, each whole unit being one blend. With a life of 40,
            // age 10 gives 0.5, halfway from the first colour to the second, and age 30 gives 1.5,
            // halfway from the second to the third.
            float f = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
            if (f > 2.0f) f = 2.0f;
            p.colour = static_cast<int32_t>(f < 1.0f ? Colour_Merge(uint32_t(t.colour[0]), uint32_t(t.colour[1]), f)
                                                     : Colour_Merge(uint32_t(t.colour[1]), uint32_t(t.colour[2]), f - 1.0f));
        }
        return;
    }
    // Choice at birth. The two and three colour modes fall to the default and start at their first
    // colour.
    switch (t.colourMode) {
    case kColourRGB: {
        const int32_t r = PartChannel(float(t.colour[0]), float(t.colour[1]));
        const int32_t g = PartChannel(float(t.colour[2]), float(t.colour[3]));
        const int32_t b = PartChannel(float(t.colour[4]), float(t.colour[5]));
        // Red sits in the lowest byte: pure red is 255, pure green 65280.
        p.colour = r + 256 * g + 65536 * b;
        break;
    }
    case kColourHSV: {
        uint8_t hsv[3];
        hsv[0] = uint8_t(PartChannel(float(t.colour[0]), float(t.colour[1])));
        hsv[1] = uint8_t(PartChannel(float(t.colour[2]), float(t.colour[3])));
        hsv[2] = uint8_t(PartChannel(float(t.colour[4]), float(t.colour[5])));
        p.colour = static_cast<int32_t>(Colour_MakeHSV(hsv));
        break;
    }
    case kColourMix:
        // One random point between the two colours, drawn once and kept for life.
        p.colour = static_cast<int32_t>(
            Colour_Merge(uint32_t(t.colour[0]), uint32_t(t.colour[1]), static_cast<float>(PartFraction())));
        break;
    default: p.colour = t.colour[0]; break;
    }
}

// Draws the particle's own values from the ranges of its type. Later changes to those ranges do
// not touch it, while increases, wiggles, gravity and alphas are read from the type at each step.
void PartSetup(SParticle& p, float x, float y, int32_t type, const CParticleType& t) {
    p.alive = true;
    p.type = type;
    p.x = p.previousX = x;
    p.y = p.previousY = y;
    p.speed = Particle_RandomValue(t.speedMin, t.speedMax, kDistrLinear);
    p.direction = Particle_RandomValue(t.directionMin, t.directionMax, kDistrLinear);
    p.angle = Particle_RandomValue(t.orientationMin, t.orientationMax, kDistrLinear);
    // The fraction is cut off, so a range of 10 to 12 gives 10 or 11 in nearly every draw.
    p.life = static_cast<int32_t>(Particle_RandomValue(float(t.lifeMin), float(t.lifeMax), kDistrLinear));
    p.age = 0;
    // Needs age 0, set just above, to take the branch that picks a first colour.
    PartUpdateColour(p, t);
    p.alpha = t.alpha1;
    p.size = Particle_RandomValue(t.sizeMin, t.sizeMax, kDistrLinear);
    p.frameOffset = t.randomFrame ? static_cast<int32_t>(Random_Int(10000)) : 0;
    // Shifts the wiggle waves in PartMove, so that particles born together do not sway together.
    // Below 100000 its multiples there stay well within 32 bits.
    p.seed = static_cast<int32_t>(Random_Int(100000));
}

// Appends up to `number` particles; answers how many were made.
int32_t PartCreate(int32_t ps, float x, float y, int32_t type, int32_t number) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) {
        dbg_csol->Output("part_particles_create :: particle system does not exist!\n");
        return 0;
    }
    const CParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        dbg_csol->Output("part_particles_create :: particle type does not exist!\n");
        return 0;
    }
    if (number <= 0) return 0;
    // Within this module only this function appends particles and it stops at the maximum, so the
    // subtraction does not wrap below zero.
    const size_t room = static_cast<size_t>(kParticleSystemMaxParticles) - s->particles.size();
    if (static_cast<size_t>(number) > room) {
        if (!s->reportedFull)
            dbg_csol->Output("part_particles_create :: particle system %d holds %d particles, the most it may: no "
                             "more are made\n",
                             ps, kParticleSystemMaxParticles);
        // Set once per system so that a steady stream does not fill the console;
        // ParticleSystem_Clear starts it afresh.
        s->reportedFull = true;
        // Makes what still fits instead of refusing the whole request: with room for 3, a request
        // for 10 gives 3.
        number = static_cast<int32_t>(room);
    }
    for (int32_t i = 0; i < number; ++i) {
        // May move the whole array, so no reference to a particle may be used after a call to
        // PartCreate. The type pointer is unaffected.
        s->particles.emplace_back();
        PartSetup(s->particles.back(), x, y, type, *t);
    }
    return number;
}

// Turns a velocity back into speed and direction. Screen y grows downwards while directions run
// anticlockwise with 90 up, hence the flipped sign: (1, -1) has an angle of -45 and becomes 45,
// and (1, 1) becomes 315. With both parts zero the old direction is kept and the speed is 0.
void PartSetMotionFromVector(SParticle& p, double vx, double vy) {
    double direction = p.direction;
    if (vx != 0.0) {
        const double a = std::atan2(vy, vx) * 180.0 / kPartPi;
        direction = a <= 0.0 ? -a : 360.0 - a;
    } else if (vy > 0.0) {
        direction = 270.0;
    } else if (vy < 0.0) {
        direction = 90.0;
    }
    // Rounding down brings negative directions into range too: -30 gives a floor of -1 and becomes
    // 330.
    direction -= std::floor(direction / 360.0) * 360.0;
    float stored = static_cast<float>(direction);
    if (stored >= 360.0f) stored = 0.0f;  // a hair below 360 rounds up in single precision
    p.direction = stored;
    p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
}

// Ageing and spawning. Particles appended by deaths and steps are visited in
// the same pass; each remembers how many spawns lie between it and a particle
// that was there when the pass began. A chain longer than there are types
// must go round a loop of types (a death or step type that leads back to
// itself with short lives) that would spawn without end: it is cut there,
// and reported once for the system.
void PartAgeAndSpawn(int32_t ps, CParticleSystem& s) {
    // Particles below this index were there at the start and count as generation 0; generations[k]
    // belongs to the particle at start + k.
    const size_t start = s.particles.size();
    std::vector<uint32_t> generations;
    const uint32_t limit = static_cast<uint32_t>(g_Types.size());
    auto spawn = [&](size_t i, float x, float y, int32_t type, int32_t n) {
        // With two type slots, an old particle makes generation 1 and that makes generation 2,
        // which may spawn no more.
        const uint32_t generation = i < start ? 0 : generations[i - start];
        if (generation >= limit) {
            if (!s.reportedSpawnLoop) {
                s.reportedSpawnLoop = true;
                Error_Report("Error: particle types spawn one another without end; the spawning is stopped", false);
            }
            return;
        }
        PartCreate(ps, x, y, type, n);
        // Fills in only the entries just added, leaving earlier ones as they were. If the system
        // was full nothing was added and nothing changes.
        if (s.particles.size() > start) generations.resize(s.particles.size() - start, generation + 1);
    };
    // The size is read again on each turn, which is how particles appended on the way get their
    // visit.
    for (size_t i = 0; i < s.particles.size(); ++i) {
        // This reference dies when spawn grows the array. Position and type are copied out below
        // for that reason, and nothing may read p after a spawn.
        SParticle& p = s.particles[i];
        ++p.age;
        const CParticleType* t = ParticleType_Get(p.type);
        const float x = p.x, y = p.y;
        const int32_t own = p.type;
        if (p.age >= p.life) {
            // Only marked here: erasing now would shift the indices that generations depends on.
            p.alive = false;
            if (t != nullptr) {
                const int32_t n = PartChance(t->deathNumber);
                if (n > 0) spawn(i, x, y, t->deathType, n);
            }
            continue;
        }
        // A particle whose type was destroyed still ages and dies, but spawns nothing.
        if (t == nullptr) continue;
        const int32_t n = PartChance(t->stepNumber);
        if (n < 1) continue;
        // Steps that spawn their own type are refused outright, with one report per type until
        // ParticleType_Step sets it anew. A death may spawn its own type and is held only by the
        // generation limit.
        if (t->stepType == own) {
            CParticleType* mutableType = ParticleType_Get(own);
            if (!mutableType->reportedSelfSpawn) {
                mutableType->reportedSelfSpawn = true;
                Error_Report("Error: a particle cannot spawn another of the same type", false);
            }
            continue;
        }
        spawn(i, x, y, t->stepType, n);
    }
    // Closes the gaps in place and keeps the order, so the oldest particles stay first.
    size_t kept = 0;
    for (size_t i = 0; i < s.particles.size(); ++i)
        if (s.particles[i].alive) {
            if (kept != i) s.particles[kept] = s.particles[i];
            ++kept;
        }
    s.particles.resize(kept);
}

// Applies the increases, then gravity, then the wiggle, and moves the particle last, so a change
// of speed counts in the same step.
void PartMove(CParticleSystem& s) {
    for (SParticle& p : s.particles) {
        const CParticleType* t = ParticleType_Get(p.type);
        // Particles whose type is gone stay where they are until their life ends.
        if (t == nullptr) continue;
        p.previousX = p.x;
        p.previousY = p.y;
        p.speed = static_cast<float>(static_cast<double>(p.speed) + t->speedIncrease);
        // Slowing down ends in a standstill, not in moving backwards.
        if (p.speed < 0.0f) p.speed = 0.0f;
        p.direction = static_cast<float>(static_cast<double>(p.direction) + t->directionIncrease);
        p.angle = static_cast<float>(static_cast<double>(p.angle) + t->orientationIncrease);
        if (t->gravityAmount != 0.0f) {
            const double s0 = p.speed, d = p.direction * kPartDegToRad, g = t->gravityAmount,
                         gd = t->gravityDirection * kPartDegToRad;
            // Gravity is added as a vector with y pointing down. Speed 3 to the right with gravity
            // 4 towards 270 gives (3, 4), that is speed 5 in a direction of about 307.
            PartSetMotionFromVector(p, s0 * std::cos(d) + g * std::cos(gd), -s0 * std::sin(d) - g * std::sin(gd));
        }
        // The wiggle goes into s1 and d1 for this step only; storing it in the particle would let
        // it add up from step to step. The seed picks one of 5 starting points in the speed wave
        // and one of 8 in the direction wave.
        const float speedWave = PartWave((p.age + 4 * p.seed) % 20, 20);
        const float directionWave = PartWave((p.age + 3 * p.seed) % 24, 24);
        const double s1 = static_cast<double>(p.speed) + static_cast<double>(t->speedWiggle) * speedWave;
        const double d1 =
            (static_cast<double>(p.direction) + static_cast<double>(t->directionWiggle) * directionWave) * kPartDegToRad;
        p.x = static_cast<float>(p.x + s1 * std::cos(d1));
        p.y = static_cast<float>(p.y - s1 * std::sin(d1));
    }
}

// Runs after dead particles were removed, so ages here lie below the life and f below 2.
void PartUpdateAppearance(CParticleSystem& s) {
    for (SParticle& p : s.particles) {
        const CParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.size = static_cast<float>(static_cast<double>(p.size) + t->sizeIncrease);
        if (p.size < 0.0f) p.size = 0.0f;
        PartUpdateColour(p, *t);
        if (p.life <= 0) {
            p.alpha = t->alpha2;
        } else {
            // With a life of 20, age 5 gives 0.5, halfway between the first two alphas; age 10 is
            // exactly the second, and from there it runs towards the third.
            const double f = 2.0 * p.age / p.life;
            p.alpha = static_cast<float>(f < 1.0 ? (1.0 - f) * t->alpha1 + f * t->alpha2
                                                 : (2.0 - f) * t->alpha2 + (f - 1.0) * t->alpha3);
        }
    }
}

// Resets a type but carries over its blending and the last three colour entries; everything else
// returns to the defaults.
void PartSetDefaults(CParticleType& t) {
    const bool additive = t.additive;
    const int32_t c3 = t.colour[3], c4 = t.colour[4], c5 = t.colour[5];
    t = CParticleType{};
    t.additive = additive;
    t.colour[3] = c3;
    t.colour[4] = c4;
    t.colour[5] = c5;
}

}  // namespace

// ---- Types -------------------------------------------------------------------

int32_t ParticleType_Create() { return PartFirstFree(g_Types); }

// Empties the slot without shrinking the table, so other handles hold. Living particles of the
// type freeze, and if the number is given out again they follow the new type.
void ParticleType_Destroy(int32_t type) {
    if (ParticleType_Get(type) != nullptr) g_Types[static_cast<size_t>(type)].reset();
}

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }

void ParticleType_Clear(int32_t type) {
    if (CParticleType* t = ParticleType_Get(type)) PartSetDefaults(*t);
}

// The effects keep handles into this table and must be told, or they would go on using numbers
// that later belong to other types.
void ParticleType_DestroyAll() {
    g_Types.clear();
    Effect_ForgetTypes();
}

CParticleType* ParticleType_Get(int32_t type) { return PartSlot(g_Types, type); }
// Counts slots, empty ones included: a bound for loops over handles, not the number of types.
int32_t ParticleType_SlotCount() { return static_cast<int32_t>(g_Types.size()); }

// Clearing the sprite makes the last call decide between shape and sprite.
void ParticleType_Shape(int32_t type, int32_t shape) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->shape = shape;
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = random;
    }
}

void ParticleType_Size(int32_t type, float min, float max, float increase, float wiggle) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncrease = increase;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int32_t type, float xscale, float yscale) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}

// Counted in steps and drawn at birth, so particles already alive keep the life they have.
void ParticleType_Life(int32_t type, int32_t min, int32_t max) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

// A positive number is spawned by each particle at every step; a negative one is a chance, -5
// meaning one particle in about every fifth step.
void ParticleType_Step(int32_t type, int32_t number, int32_t stepType) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->stepNumber = number;
        t->stepType = stepType;
        // With new settings a type that spawns itself is worth reporting again.
        t->reportedSelfSpawn = false;
    }
}

void ParticleType_Death(int32_t type, int32_t number, int32_t deathType) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->deathNumber = number;
        t->deathType = deathType;
    }
}

// The range serves particles born later, but increase and wiggle act on living ones from the next
// step.
void ParticleType_Speed(int32_t type, float min, float max, float increase, float wiggle) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncrease = increase;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int32_t type, float min, float max, float increase, float wiggle) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->directionMin = min;
        t->directionMax = max;
        t->directionIncrease = increase;
        t->directionWiggle = wiggle;
    }
}

void ParticleType_Orientation(int32_t type, float min, float max, float increase, float wiggle, bool relative) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->orientationMin = min;
        t->orientationMax = max;
        t->orientationIncrease = increase;
        t->orientationWiggle = wiggle;
        t->orientationRelative = relative;
    }
}

void ParticleType_Gravity(int32_t type, float amount, float direction) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->gravityAmount = amount;
        t->gravityDirection = direction;
    }
}

namespace {
// Writes only as many entries as the mode uses and leaves the rest as they were. PartUpdateColour
// reads them by position, so the order of the values must match the mode.
void PartSetColours(int32_t type, int32_t mode, std::initializer_list<int32_t> values) {
    CParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    t->colourMode = mode;
    int i = 0;
    for (int32_t v : values) t->colour[i++] = v;
}
}  // namespace

void ParticleType_Colour1(int32_t type, int32_t c) { PartSetColours(type, kColourOne, {c}); }
void ParticleType_Colour2(int32_t type, int32_t c1, int32_t c2) { PartSetColours(type, kColourTwo, {c1, c2}); }
void ParticleType_Colour3(int32_t type, int32_t c1, int32_t c2, int32_t c3) {
    PartSetColours(type, kColourThree, {c1, c2, c3});
}
void ParticleType_ColourMix(int32_t type, int32_t c1, int32_t c2) { PartSetColours(type, kColourMix, {c1, c2}); }
void ParticleType_ColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax) {
    // Pairs of lowest and highest per channel, as PartUpdateColour reads them: entries 0 and 1 for
    // red, 2 and 3 for green, 4 and 5 for blue.
    PartSetColours(type, kColourRGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_ColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax) {
    PartSetColours(type, kColourHSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_Alpha1(int32_t type, float a) { ParticleType_Alpha3(type, a, a, a); }
void ParticleType_Alpha2(int32_t type, float a1, float a2) {
    // The halfway value makes the fade even over the life: 0.8 and 0.2 store 0.5 in the middle.
    ParticleType_Alpha3(type, a1, static_cast<float>((static_cast<double>(a1) + a2) * 0.5), a2);
}
void ParticleType_Alpha3(int32_t type, float a1, float a2, float a3) {
    if (CParticleType* t = ParticleType_Get(type)) {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}

void ParticleType_Blend(int32_t type, bool additive) {
    if (CParticleType* t = ParticleType_Get(type)) t->additive = additive;
}

// ---- Systems -----------------------------------------------------------------

namespace {

// Newer-layout rooms draw a system through its element on a managed layer of its depth.
void PartPlaceOnLayer(int32_t ps) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    // With the older layout or no running room the system simply has no element;
    // ParticleSystem_AddLayerElements can give it one later.
    if (s == nullptr || !g_NewerLayout || g_RunRoom == nullptr) return;
    auto* e = static_cast<CLayerParticleElement*>(LayerElement_New(kElementParticle));
    // The element holds the handle, not a pointer.
    e->system = ps;
    s->layerElement = Room_AddElementAtDepth(g_RunRoom, Real_ToInteger<int32_t>(s->depth), e, true, true);
}

void PartTakeOffLayer(CParticleSystem* s) {
    // -1 means no element, so a second call does nothing.
    if (s == nullptr || s->layerElement == -1) return;
    // Looks in the running room, so elements have to come off while the room they were added to is
    // still that one.
    Room_DeleteElement(g_RunRoom, s->layerElement, true);
    s->layerElement = -1;
}

}  // namespace

int32_t ParticleSystem_Create() {
    const int32_t ps = PartFirstFree(g_Systems);
    PartPlaceOnLayer(ps);
    return ps;
}

void ParticleSystem_Destroy(int32_t ps) {
    // Has to happen while the system exists, as the element's number is stored in it.
    PartTakeOffLayer(ParticleSystem_Get(ps));
    if (ParticleSystem_Get(ps) != nullptr) g_Systems[static_cast<size_t>(ps)].reset();
}

bool ParticleSystem_Exists(int32_t ps) { return ParticleSystem_Get(ps) != nullptr; }

void ParticleSystem_Clear(int32_t ps) {
    // Before the reset, which would wipe the number of the element and leave it on the layer. The
    // reset also drops particles, emitters and the flags of reports already made.
    PartTakeOffLayer(ParticleSystem_Get(ps));
    if (CParticleSystem* s = ParticleSystem_Get(ps)) *s = CParticleSystem{};
}

// Takes the systems off the room's layers without touching their particles;
// ParticleSystem_AddLayerElements is the other half.
void ParticleSystem_RemoveLayerElements() {
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) PartTakeOffLayer(ParticleSystem_Get(i));
}

void ParticleSystem_AddLayerElements() {
    // Skips systems that already have an element, so a repeated call adds no second one.
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i)
        if (CParticleSystem* s = ParticleSystem_Get(i); s != nullptr && s->layerElement == -1) PartPlaceOnLayer(i);
}

void ParticleSystem_DestroyAll() { g_Systems.clear(); }

CParticleSystem* ParticleSystem_Get(int32_t ps) { return PartSlot(g_Systems, ps); }
int32_t ParticleSystem_SlotCount() { return static_cast<int32_t>(g_Systems.size()); }

void ParticleSystem_DrawOrder(int32_t ps, bool oldToNew) {
    if (CParticleSystem* s = ParticleSystem_Get(ps)) s->oldToNew = oldToNew;
}

void ParticleSystem_Depth(int32_t ps, float depth) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    // Stored first, because PartPlaceOnLayer reads it to find the layer.
    s->depth = depth;
    if (s->layerElement == -1 && !g_NewerLayout) return;
    PartTakeOffLayer(s);
    PartPlaceOnLayer(ps);
}

void ParticleSystem_Position(int32_t ps, float x, float y) {
    if (CParticleSystem* s = ParticleSystem_Get(ps)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_AutomaticUpdate(int32_t ps, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(ps)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int32_t ps, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(ps)) s->automaticDraw = on;
}

// Emitters come last, so their new particles are first seen unmoved at age 0, and those that died
// in this step have already made room.
void ParticleSystem_Update(int32_t ps) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    PartAgeAndSpawn(ps, *s);
    PartMove(*s);
    PartUpdateAppearance(*s);
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        // Stays valid during the burst, which adds particles but no emitters.
        const SEmitter& emitter = s->emitters[e];
        // A negative number streams too, as a chance taken at each step.
        if (emitter.exists && emitter.streamNumber != 0)
            Emitter_Burst(ps, static_cast<int32_t>(e), emitter.type, emitter.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    ProfileScope section(PROFILE_SECTION_PARTICLE_UPDATE_ALL);
    // Systems with automatic updating off move only when ParticleSystem_Update is called for them.
    for (size_t i = 0; i < g_Systems.size(); ++i)
        if (g_Systems[i] && g_Systems[i]->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
}

// ---- Particles ---------------------------------------------------------------

void Particle_Create(int32_t ps, float x, float y, int32_t type, int32_t number) { PartCreate(ps, x, y, type, number); }

// Colours the new particles after their creation. If the type blends two or three colours, the
// next update replaces this colour with the blend.
void Particle_CreateColour(int32_t ps, float x, float y, int32_t type, int32_t colour, int32_t number) {
    const int32_t made = PartCreate(ps, x, y, type, number);
    if (made <= 0) return;
    std::vector<SParticle>& particles = ParticleSystem_Get(ps)->particles;
    // New particles sit at the end: with 50 in the array and 20 made, these are entries 30 to 49.
    for (size_t i = particles.size() - static_cast<size_t>(made); i < particles.size(); ++i) particles[i].colour = colour;
}

void Particle_ClearAll(int32_t ps) {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    if (CParticleSystem* s = ParticleSystem_Get(ps)) std::vector<SParticle>().swap(s->particles);
}

int32_t Particle_Count(int32_t ps) {
    const CParticleSystem* s = ParticleSystem_Get(ps);
    return s != nullptr ? static_cast<int32_t>(s->particles.size()) : 0;
}

// ---- Emitters ----------------------------------------------------------------

namespace {
// Also finds destroyed emitters, whose slots remain; PartLiveEmitter leaves those out. The pointer
// is good only until the emitter array grows.
SEmitter* PartEmitter(int32_t ps, int32_t e) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || e < 0 || static_cast<size_t>(e) >= s->emitters.size()) return nullptr;
    return &s->emitters[static_cast<size_t>(e)];
}

SEmitter* PartLiveEmitter(int32_t ps, int32_t e) {
    SEmitter* emitter = PartEmitter(ps, e);
    return emitter != nullptr && emitter->exists ? emitter : nullptr;
}
}  // namespace

int32_t Emitter_Create(int32_t ps) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return -1;
    // Takes over the first destroyed emitter's number before adding one. The slot is then reset,
    // so no region or stream of the old emitter lives on.
    size_t e = 0;
    while (e < s->emitters.size() && s->emitters[e].exists) ++e;
    if (e == s->emitters.size()) s->emitters.emplace_back();
    s->emitters[e] = SEmitter{};
    s->emitters[e].exists = true;
    return static_cast<int32_t>(e);
}

void Emitter_Destroy(int32_t ps, int32_t e) {
    // The slot stays in place, since removing it would renumber the emitters after it.
    if (SEmitter* emitter = PartLiveEmitter(ps, e)) emitter->exists = false;
}

void Emitter_DestroyAll(int32_t ps) {
    if (CParticleSystem* s = ParticleSystem_Get(ps)) std::vector<SEmitter>().swap(s->emitters);
}

bool Emitter_Exists(int32_t ps, int32_t e) { return PartLiveEmitter(ps, e) != nullptr; }

void Emitter_Clear(int32_t ps, int32_t e) {
    if (SEmitter* emitter = PartLiveEmitter(ps, e)) {
        *emitter = SEmitter{};
        // The reset covers this flag too, so it is set again to keep the emitter alive under its
        // number.
        emitter->exists = true;
    }
}

void Emitter_Region(int32_t ps, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                    int32_t distribution) {
    if (SEmitter* emitter = PartLiveEmitter(ps, e)) {
        emitter->xmin = xmin;
        emitter->xmax = xmax;
        emitter->ymin = ymin;
        emitter->ymax = ymax;
        emitter->shape = shape;
        emitter->distribution = distribution;
    }
}

void Emitter_Burst(int32_t ps, int32_t e, int32_t type, int32_t number) {
    const SEmitter* found = PartLiveEmitter(ps, e);
    if (found == nullptr) return;
    const SEmitter emitter = *found;  // the particle array may move while emitting
    if (number < 0) {
        // A count of -4 goes on only when the draw is 0 and then emits a single particle.
        if (Random_Int(-number) != 0) return;
        number = 1;
    }
    CParticleSystem* s = ParticleSystem_Get(ps);
    const size_t wanted = s->particles.size() + static_cast<size_t>(number);
    // Grows the array once for the whole burst. Beyond the maximum nothing is reserved, as
    // PartCreate turns the surplus away.
    if (wanted <= static_cast<size_t>(kParticleSystemMaxParticles) && s->particles.capacity() <= wanted)
        s->particles.reserve(wanted);
    const double w = static_cast<double>(emitter.xmax) - emitter.xmin, h = static_cast<double>(emitter.ymax) - emitter.ymin;
    // The counter moves only when a point is accepted, so rejected points are drawn again and do
    // not lower the count.
    for (int32_t i = 0; i < number;) {
        float fx = Particle_RandomValue(0.0f, 1.0f, emitter.distribution);
        float fy = Particle_RandomValue(0.0f, 1.0f, emitter.distribution);
        // With both fractions near 0 or 1 the points would crowd into the corners. Drawing one of
        // them evenly spreads them along the edges instead. A line uses fx alone and needs no such
        // step.
        if (emitter.distribution == kDistrInvGaussian && emitter.shape != kEmitterLine) {
            if (PartFraction() < 0.5)
                fx = static_cast<float>(PartFraction());
            else
                fy = static_cast<float>(PartFraction());
        }
        const double dx = fx - 0.5, dy = fy - 0.5;
        // A circle of radius 0.5 in the unit square, which width and height stretch to an ellipse.
        // The point (0.9, 0.9) gives 0.16 + 0.16 = 0.32 and is drawn again.
        if (emitter.shape == kEmitterEllipse && dx * dx + dy * dy > 0.25) continue;
        // The diamond touches the middle of each side: (0.8, 0.8) gives 0.3 + 0.3 = 0.6 and falls
        // outside.
        if (emitter.shape == kEmitterDiamond && std::fabs(dx) + std::fabs(dy) > 0.5) continue;
        const float x = static_cast<float>(emitter.xmin + w * fx);
        // Using fx for both axes keeps the points of a line on the diagonal from (xmin, ymin) to
        // (xmax, ymax).
        const float y = static_cast<float>(emitter.ymin + h * (emitter.shape == kEmitterLine ? fx : fy));
        PartCreate(ps, x, y, type, 1);
        ++i;
    }
}

// Only stores the request; particles come with each later ParticleSystem_Update, and a number of 0
// stops the stream.
void Emitter_Stream(int32_t ps, int32_t e, int32_t type, int32_t number) {
    CParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) {
        dbg_csol->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    SEmitter* emitter = PartEmitter(ps, e);
    if (emitter == nullptr) {
        dbg_csol->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    emitter->type = type;
    emitter->streamNumber = number;
}

// ---- Module ------------------------------------------------------------------

void Particle_Init() {
    g_Systems.clear();
    g_Types.clear();
    // Both tables are empty now, so the handles held by the effects would soon name other objects.
    Effect_Reset();
}

float Particle_RandomValue(float min, float max, int32_t distribution) {
    const float d = max - min;
    // Answers min for an empty or reversed range, and written this way the test also catches a NaN
    // difference.
    if (!(d > 0.0f)) return min;
    if (distribution == kDistrGaussian || distribution == kDistrInvGaussian) {
        float x, e;
        double r;
        // Draws x between -3 and 3 and keeps it with a likelihood of exp(-x * x / 2), which gives
        // a bell curve cut off at both ends.
        do {
            x = static_cast<float>((PartFraction() - 0.5) * 6.0);
            e = static_cast<float>(std::exp(static_cast<float>(-0.5f * static_cast<float>(x * x))));
            r = PartFraction();
        } while (!(e > r));
        // Shifts the curve onto the range: x = 0 gives 0.5, the middle, and x = -3 gives min.
        if (distribution == kDistrGaussian)
            return static_cast<float>(min + static_cast<double>(static_cast<float>((x + 3.0f) * kOneSixth)) * d);
        // Moves the left half of the bell to the far end, so values gather at both limits: 0.6
        // gives 0.1 and -0.6 becomes 5.4, giving 0.9.
        if (x < 0.0f) x += 6.0f;
        return static_cast<float>(min + static_cast<double>(static_cast<float>(x * kOneSixth)) * d);
    }
    // Any other distribution number is treated as linear.
    return static_cast<float>(min + PartFraction() * d);
}
