// Particle types, particle systems and their emitters: the tables behind the
// part_* built-ins, one update of a system (ageing and spawning, motion,
// appearance, streams) and the step's pass over every system. Drawing (and
// the shape textures, made and freed with the graphics device) is
// draw/Particle_Draw.h, the ready-made effects world/Particle_Effects.h.
//
// Types and systems live in tables of their own: a new one takes the first
// empty slot, else the table grows by one; the handle is the slot index.
// Every operation ignores a handle out of range or of an empty slot.
#pragma once

#include <cstdint>
#include <vector>

// Shapes of particles drawn without a sprite (pt_shape_pixel .. pt_shape_snow).
constexpr int32_t kParticleShapeCount = 14;
// Emitter shapes and distributions (ps_shape_*, ps_distr_*).
enum : int32_t { kEmitterRectangle = 0, kEmitterEllipse = 1, kEmitterDiamond = 2, kEmitterLine = 3 };
enum : int32_t { kDistrLinear = 0, kDistrGaussian = 1, kDistrInvGaussian = 2 };
// Colour modes of a type.
enum : int32_t { kColourOne = 0, kColourTwo = 1, kColourThree = 2, kColourRGB = 3, kColourHSV = 4, kColourMix = 5 };
// The most particles one system holds: a spawning rule that doubles them
// every few steps stops here instead of taking all memory.
constexpr int32_t kParticleSystemMaxParticles = 1000000;

struct CParticleType {
    int32_t sprite = -1;
    bool animate = true, stretch = false, randomFrame = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncrease = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrease = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrease = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrease = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t colourMode = kColourOne;
    int32_t colour[6] = {16777215, 16777215, 16777215, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
    // Set once its spawning of its own kind has been reported.
    bool reportedSelfSpawn = false;
};

struct SParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float previousX, previousY;
    float speed;
    float direction;
    float angle;
    int32_t colour;
    float alpha;
    float size;
    int32_t frameOffset;
    int32_t seed;
};

struct SEmitter {
    bool exists = false;
    int32_t streamNumber = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t type = 0;
};

struct CParticleSystem {
    // The live particles, oldest first. Records are held by value: a
    // compaction moves survivors down and the oldest stays at index 0.
    std::vector<SParticle> particles;
    std::vector<SEmitter> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t layerElement = -1;
    bool reportedFull = false;
    bool reportedSpawnLoop = false;
};

// ---- Types -------------------------------------------------------------------

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
void ParticleType_Clear(int32_t type);
void ParticleType_DestroyAll();
// The record, or null for a handle that names none.
CParticleType* ParticleType_Get(int32_t type);
int32_t ParticleType_SlotCount();
void ParticleType_Shape(int32_t type, int32_t shape);
void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_Scale(int32_t type, float xscale, float yscale);
void ParticleType_Life(int32_t type, int32_t min, int32_t max);
void ParticleType_Step(int32_t type, int32_t number, int32_t stepType);
void ParticleType_Death(int32_t type, int32_t number, int32_t deathType);
void ParticleType_Speed(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_Direction(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_Orientation(int32_t type, float min, float max, float increase, float wiggle, bool relative);
void ParticleType_Gravity(int32_t type, float amount, float direction);
void ParticleType_Colour1(int32_t type, int32_t c);
void ParticleType_Colour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_ColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);
void ParticleType_ColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);
void ParticleType_Alpha1(int32_t type, float a);
void ParticleType_Alpha2(int32_t type, float a1, float a2);
void ParticleType_Alpha3(int32_t type, float a1, float a2, float a3);
void ParticleType_Blend(int32_t type, bool additive);

// ---- Systems -----------------------------------------------------------------

int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t ps);
bool ParticleSystem_Exists(int32_t ps);
void ParticleSystem_Clear(int32_t ps);
void ParticleSystem_DestroyAll();
// Newer-layout rooms: every system's layer element leaves the room that ends,
// and systems without one get one in the room that starts.
// The running room ends: every system loses its layer element; it starts: every system gets one
// back (the room's layers, world/Room_Layers.cpp).
void ParticleSystem_RemoveLayerElements();
void ParticleSystem_AddLayerElements();
CParticleSystem* ParticleSystem_Get(int32_t ps);
int32_t ParticleSystem_SlotCount();
void ParticleSystem_DrawOrder(int32_t ps, bool oldToNew);
void ParticleSystem_Depth(int32_t ps, float depth);
void ParticleSystem_Position(int32_t ps, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t ps, bool on);
void ParticleSystem_AutomaticDraw(int32_t ps, bool on);
// One update: ageing and spawning, motion, appearance, then the streams.
void ParticleSystem_Update(int32_t ps);
// The step's particle stage: every system with automatic update, in handle order.
void ParticleSystem_UpdateAll();

// ---- Particles ---------------------------------------------------------------

void Particle_Create(int32_t ps, float x, float y, int32_t type, int32_t number);
void Particle_CreateColour(int32_t ps, float x, float y, int32_t type, int32_t colour, int32_t number);
void Particle_ClearAll(int32_t ps);
int32_t Particle_Count(int32_t ps);

// ---- Emitters ----------------------------------------------------------------

int32_t Emitter_Create(int32_t ps);
void Emitter_Destroy(int32_t ps, int32_t e);
void Emitter_DestroyAll(int32_t ps);
bool Emitter_Exists(int32_t ps, int32_t e);
void Emitter_Clear(int32_t ps, int32_t e);
void Emitter_Region(int32_t ps, int32_t e, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                    int32_t distribution);
void Emitter_Burst(int32_t ps, int32_t e, int32_t type, int32_t number);
void Emitter_Stream(int32_t ps, int32_t e, int32_t type, int32_t number);

// ---- Module ------------------------------------------------------------------

// Empties both tables (start-up, and tests).
void Particle_Init();
// A value in [min, max) by the distribution; a range with max <= min is min
// and draws nothing.
float Particle_RandomValue(float min, float max, int32_t distribution);
